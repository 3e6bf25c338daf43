// The main window on a screen smaller than its fixed size: it fits the available area and its content
// scrolls. Where the window fits, nothing changes.
#include "Main.h"
#include "ScreenFit.h"
#include "ui_Main.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>

void TfrmMain::fitToScreen() {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QSize content = ui->centralwidget->size();
    const int bars = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
    const QSize natural = content + QSize(0, bars);
    const QMargins frame = frameMargins(this);
    const QRect available = s->availableGeometry();
    const QSize client =
        fittedClientSize(natural, frame, available, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    if (client == natural) return;
    if (!contentScroller_) {
        contentScroller_ = new QScrollArea(this);
        contentScroller_->setObjectName(QStringLiteral("scrContent"));
        contentScroller_->setFrameShape(QFrame::NoFrame);
        contentScroller_->setWidget(takeCentralWidget());
        setCentralWidget(contentScroller_);
    }
    setFixedSize(client);
    move(keepInside(pos(), client.grownBy(frame), available));
}

void TfrmMain::placeAmongWindows(QWidget* window) const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    // Beside this window where there is room, else over as little of the program's open windows (this one,
    // the tool, the virtual unit's panel) as the screen allows. A position the window keeps from an earlier
    // run takes the place of this one.
    QList<QRect> others;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            others.append(QRect(w->pos(), w->size().grownBy(frameMargins(w))));
    const QRect available = s->availableGeometry();
    const QMargins m = frameMargins(window);
    window->resize(window->size().boundedTo(available.size().shrunkBy(m)));
    const QRect own(pos(), size().grownBy(frameMargins(this)));
    window->move(
        leastCovering(window->size().grownBy(m), available, others, QPoint(own.right() + 9, own.top())));
}
