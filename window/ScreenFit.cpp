#include "ScreenFit.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <set>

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

qint64 coveredArea(QRect r, const QList<QRect>& others) {
    // The few rectangles cut the area into cells along their edges; a cell is covered or not as a whole.
    std::set<int> xs{r.left(), r.right() + 1}, ys{r.top(), r.bottom() + 1};
    QList<QRect> parts;
    for (const QRect& o : others) {
        const QRect part = o & r;
        if (part.isEmpty()) continue;
        parts.append(part);
        xs.insert({part.left(), part.right() + 1});
        ys.insert({part.top(), part.bottom() + 1});
    }
    qint64 area = 0;
    for (auto x = xs.begin(); std::next(x) != xs.end(); ++x)
        for (auto y = ys.begin(); std::next(y) != ys.end(); ++y) {
            const QPoint cell(*x, *y);
            if (std::any_of(parts.begin(), parts.end(), [&](const QRect& p) { return p.contains(cell); }))
                area += qint64(*std::next(x) - *x) * (*std::next(y) - *y);
        }
    return area;
}

QPoint leastCovering(QSize frameSize, QRect available, const QList<QRect>& others, QPoint preferred) {
    const int lastX = qMax(available.left(), available.right() + 1 - frameSize.width());
    const int lastY = qMax(available.top(), available.bottom() + 1 - frameSize.height());
    // The covered area changes linearly between the places where an edge of the window meets an edge of
    // another window: the least lies at one of those places, or at the area's edges.
    std::set<int> xs{available.left(), lastX, qBound(available.left(), preferred.x(), lastX)};
    std::set<int> ys{available.top(), lastY, qBound(available.top(), preferred.y(), lastY)};
    for (const QRect& o : others) {
        for (int x :
             {o.left() - frameSize.width(), o.left(), o.right() + 1 - frameSize.width(), o.right() + 1})
            xs.insert(qBound(available.left(), x, lastX));
        for (int y :
             {o.top() - frameSize.height(), o.top(), o.bottom() + 1 - frameSize.height(), o.bottom() + 1})
            ys.insert(qBound(available.top(), y, lastY));
    }
    QPoint best;
    qint64 bestArea = -1, bestDistance = 0;
    for (int x : xs)
        for (int y : ys) {
            const qint64 area = coveredArea(QRect(QPoint(x, y), frameSize), others);
            const qint64 dx = x - preferred.x(), dy = y - preferred.y(), distance = dx * dx + dy * dy;
            if (bestArea < 0 || area < bestArea || (area == bestArea && distance < bestDistance)) {
                best = QPoint(x, y);
                bestArea = area;
                bestDistance = distance;
            }
        }
    return best;
}
