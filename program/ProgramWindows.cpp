#include "ProgramWindows.h"

#include "LinkSettings.h"
#include "Main.h"
#include "ScreenFit.h"
#include "SimBackend.h"
#include "Splash.h"
#include "ToolMain.h"
#include "UnitPanel.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

namespace {
constexpr int kGap = 8;

// The photo view as the main window shows it, in its client coordinates: below the menu and the buttons
// (Panel3), above the status line, less the scroll bars of the view and of the window's scrolled content.
QRect photoViewArea(const TfrmMain* w) {
    const int bar = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int bars = w->contentScroller() ? 2 * bar : bar;
    const auto* buttons = w->findChild<const QWidget*>(QStringLiteral("Panel3"));
    const int top = w->menuBar()->sizeHint().height() + (buttons ? buttons->height() : 0);
    const int bottom = w->height() - 1 - w->statusBar()->sizeHint().height() - bars;
    return QRect(QPoint(0, top), QPoint(w->width() - 1 - bars, bottom));
}

// The panel takes the first room it fits into, its screen scaled down as far as needed; when none is large
// enough, the last room with the smallest screen.
void placePanel(UnitPanel* panel, const TfrmMain* anchor) {
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QMargins m = frameMargins(panel);
    const QMargins am = frameMargins(anchor);
    const QRect anchorFrame(anchor->pos(), anchor->size().grownBy(am));
    const QRect view = photoViewArea(anchor).translated(anchorFrame.topLeft() + QPoint(am.left(), am.top()));
    const QList<PanelRoom> rooms = panelRooms(anchorFrame, view, screen->availableGeometry());
    PanelRoom chosen = rooms.last();
    for (const PanelRoom& room : rooms) {
        if (panel->fitInto(room.frame.marginsRemoved(m).size())) {
            chosen = room;
            break;
        }
    }
    // Beside the main window it takes the size it likes; over the view only what it needs.
    const QRect r = chosen.frame;
    const QSize least = panel->minimumSizeHint().grownBy(m);
    const QSize liked = panel->sizeHint().grownBy(m).boundedTo(r.size());
    const QSize frame = (chosen.frame == rooms.last().frame ? least : liked).expandedTo(least);
    const int x = chosen.alignment & Qt::AlignRight ? r.right() + 1 - frame.width() : r.left();
    const int y = chosen.alignment & Qt::AlignBottom
                      ? r.bottom() + 1 - frame.height()
                      : qBound(r.top(), anchorFrame.top(), r.bottom() + 1 - frame.height());
    panel->resize(frame.shrunkBy(m));
    // A window's position is its frame's. Where even the smallest panel is larger than its room, it still
    // lies on the screen.
    panel->move(keepInside(QPoint(qMax(x, r.left()), qMax(y, r.top())), frame, screen->availableGeometry()));
}

// The tool window beside the main window where there is room, else where it covers the least of the main
// window and the panel: a developer works in it with both in sight.
void placeTool(QWidget* tool, const TfrmMain* main, const QWidget* panel) {
    const QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QMargins m = frameMargins(tool);
    tool->resize(tool->size().boundedTo(available.size().shrunkBy(m)));
    const QRect mainFrame(main->pos(), main->size().grownBy(frameMargins(main)));
    QList<QRect> others{mainFrame};
    if (panel) others.append(QRect(panel->pos(), panel->size().grownBy(frameMargins(panel))));
    const QPoint beside(mainFrame.right() + 1 + kGap, mainFrame.top());
    tool->move(leastCovering(tool->size().grownBy(m), available, others, beside));
}
} // namespace

QList<PanelRoom> panelRooms(QRect mainFrame, QRect view, QRect available) {
    QList<PanelRoom> rooms;
    const QRect right(QPoint(mainFrame.right() + 1 + kGap, available.top()), available.bottomRight());
    if (right.isValid()) rooms.append({right, Qt::AlignLeft | Qt::AlignTop});
    const QRect left(available.topLeft(), QPoint(mainFrame.left() - 1 - kGap, available.bottom()));
    if (left.isValid()) rooms.append({left, Qt::AlignRight | Qt::AlignTop});
    // No room beside: over the photo view's lower right, clear of its edges.
    rooms.append({view.marginsRemoved(QMargins(kGap, kGap, kGap, kGap)) & available,
                  Qt::AlignRight | Qt::AlignBottom});
    return rooms;
}

bool ProgramWindows::create(const StartOptions& options) {
    frmMain = main = new TfrmMain;
    if (OpenResult == -1) {
        delete main;
        main = nullptr;
        return false;
    }
    frmtoolMain = tool = new TfrmtoolMain(main);
    main->setToolWindow(tool);
    if (linkSettings().deviceAddress == "sim") {
        // A window of its own, closed with the main window's set.
        panel = new UnitPanel(&simUnit(), main);
        panel->setWindowFlag(Qt::Window);
        placePanel(panel, main);
        panel->show();
    }
    placeTool(tool, main, panel);
    frmSplash = new TfrmSplash;

    // The main window appears once the splash has faded in; its first show closes the splash and runs the
    // first exchange with the unit. A photo named on the command line opens after that, as the dialog would.
    QTimer::singleShot(500, main, [this, options] {
        main->show();
        // Shown after it, the main window would lie over the panel where the panel had to go over its view.
        if (panel) panel->raise();
        if (options.showTool) tool->show();
        if (!options.photo.isEmpty()) main->OpenPhotoFile(options.photo);
    });
    return true;
}

ProgramWindows::~ProgramWindows() {
    delete panel;
    delete frmSplash;
    frmSplash = nullptr;
    delete tool;
    frmtoolMain = nullptr;
    delete main;
}
