// Kestrova's entry: single instance, the windows in their fixed order, the splash, the message loop.
#include "Main.h"
#include "Backends.h"
#include "Dialogs.h"
#include "Flags.h"
#include "HistoryWindow.h"
#include "Icons.h"
#include "LinkSettings.h"
#include "Main.h"
#include "ProgramWindows.h"
#include "SimBackend.h"
#include "SingleInstance.h"
#include "Splash.h"
#include "Startup.h"
#include "UserSettings.h"
#include "WireTrace.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT close the program through the window's own close, so the unit gets its closing commands.
void routeSignalsToClose(QWidget* window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &c, 1);
        window->close();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// KESTROVA_TRACE_STARTUP=1: one line on standard error once the splash is up, with a monotonic time stamp
// that the start-up benchmark compares with the moment it started the process.
void traceSplashShown() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "kestrova: splash shown at monotonic %lld.%09ld s\n",
                 static_cast<long long>(now.tv_sec), now.tv_nsec);
}
} // namespace

int main(int argc, char* argv[]) {
    QStringList rawArgs;
    for (int i = 0; i < argc; ++i)
        rawArgs << QString::fromLocal8Bit(argv[i]);
    if (const QString info = startInfoText(rawArgs); !info.isEmpty()) {
        std::printf("%s\n", qPrintable(info));
        return 0;
    }

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kestrova"));
    app.setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.kestrova.kestrova")); // the desktop entry's name
    app.setWindowIcon(programIcon());
    app.setQuitOnLastWindowClosed(false);
    installFontSubstitutions();
    installQtTranslation(app);

    const StartOptions options = parseStartOptions(app.arguments());
    if (!options.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(options.error));
        return 2;
    }

    // The history window alone touches no unit: no single-instance lock, no start-up sequence.
    if (options.history) {
        app.setQuitOnLastWindowClosed(true);
        HistoryWindow history;
        history.show();
        if (const QString refusal = userSettingsRefusal(); !refusal.isEmpty())
            showMessage(&history, refusal, MsgIcon::Warning);
        if (!options.historyFolder.isEmpty() && !history.openPaths({options.historyFolder}))
            showMessage(&history, history.lastError(), MsgIcon::Warning);
        return app.exec();
    }

    SingleInstance instance;
    QString lockRefusal;
    if (!instance.acquire(&lockRefusal)) {
        if (!lockRefusal.isEmpty()) {
            showMessage(nullptr, lockRefusal, MsgIcon::Error);
            return 1;
        }
        showMessage(nullptr, QStringLiteral("このソフトは既に起動されています"), MsgIcon::Error);
        return 0;
    }

    registerLinkBackends();
    registerSimBackend();
    if (!options.device.isEmpty()) linkSettings().deviceAddress = options.device.toStdString();
    QString traceError;
    if (!startWireTrace(options.trace, QStringLiteral("kestrova"),
                        QString::fromStdString(linkSettings().deviceAddress), &traceError))
        std::fprintf(stderr, "kestrova: %s。トレースは取りません\n", qPrintable(traceError));

    ProgramWindows windows;
    if (!windows.create(options)) return 0;
    // The loop's first turn paints the splash.
    if (qEnvironmentVariableIntValue("KESTROVA_TRACE_STARTUP") == 1)
        QTimer::singleShot(0, frmSplash, traceSplashShown);
    routeSignalsToClose(frmMain);
    // Settings that would block or lead elsewhere (a FIFO at kestrova.ini) are never opened: said once the
    // window is up, and the program runs without them.
    if (const QString refusal = userSettingsRefusal(); !refusal.isEmpty())
        QTimer::singleShot(0, frmMain, [refusal] { showMessage(frmMain, refusal, MsgIcon::Warning); });
    QObject::connect(frmMain, &TfrmMain::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    app.exec();
    return 0;
}
