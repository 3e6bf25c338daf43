#include "ScreenFit.h"

#include <QStyle>
#include <QWidget>

QMargins frameMargins(const QWidget* w) {
    const QRect g = w->geometry(), f = w->frameGeometry();
    const QMargins known(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                         f.bottom() - g.bottom());
    if (!known.isNull()) return known;
    const int title = w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QMargins(4, title + 4, 4, 4);
}

QSize fittedClientSize(QSize natural, QMargins frame, QRect available, int scrollBarExtent) {
    const QSize room = available.size().shrunkBy(frame);
    if (natural.width() <= room.width() && natural.height() <= room.height()) return natural;
    QSize size = natural.boundedTo(room);
    // One side scrolls: its scroll bar takes room across the other side, which grows by it where it can.
    if (natural.height() > room.height())
        size.rwidth() = qMin(natural.width() + scrollBarExtent, room.width());
    if (natural.width() > room.width())
        size.rheight() = qMin(natural.height() + scrollBarExtent, room.height());
    return size;
}

QPoint keepInside(QPoint wanted, QSize frameSize, QRect available) {
    const int x = qMax(available.left(), qMin(wanted.x(), available.right() + 1 - frameSize.width()));
    const int y = qMax(available.top(), qMin(wanted.y(), available.bottom() + 1 - frameSize.height()));
    return QPoint(x, y);
}
