#include "ProgramWindows.h"

#include "LinkSettings.h"
#include "Main.h"
#include "SimBackend.h"
#include "Splash.h"
#include "ToolMain.h"
#include "UnitPanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {
constexpr int kGap = 8;

// Before the window manager has framed a window its frame is unknown: assume a title bar and thin borders.
QMargins frameMargins(const QWidget* w) {
    const QMargins known(w->geometry().left() - w->frameGeometry().left(),
                         w->geometry().top() - w->frameGeometry().top(),
                         w->frameGeometry().right() - w->geometry().right(),
                         w->frameGeometry().bottom() - w->geometry().bottom());
    if (!known.isNull()) return known;
    const int title = w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QMargins(4, title + 4, 4, 4);
}

void placePanel(UnitPanel* panel, const TfrmMain* anchor) {
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QMargins m = frameMargins(panel);
    const QMargins am = frameMargins(anchor);
    const QRect anchorFrame = anchor->geometry().marginsAdded(am);
    const QRect frame = placeBeside(panel->sizeHint().grownBy(m), anchorFrame, screen->availableGeometry());
    const QRect client = frame.marginsRemoved(m);
    panel->resize(client.size());
    panel->move(frame.topLeft()); // a window's position is its frame's
}
} // namespace

QRect placeBeside(QSize size, QRect beside, QRect available) {
    size = size.boundedTo(available.size());
    int x = beside.right() + 1 + kGap;
    if (x + size.width() > available.right() + 1) x = available.right() + 1 - size.width();
    x = qMax(x, available.left());
    int y = qBound(available.top(), beside.top(), available.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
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
        panel = new UnitPanel(&simUnit());
        placePanel(panel, main);
        panel->show();
    }
    frmSplash = new TfrmSplash;

    // The main window appears once the splash has faded in; its first show closes the splash and runs the
    // first exchange with the unit. A photo named on the command line opens after that, as the dialog would.
    QTimer::singleShot(500, main, [this, options] {
        main->show();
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
