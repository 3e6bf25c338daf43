// kestrova-unit: serves the virtual unit on a pseudo-terminal, or with --socket on a unix socket (QEMU's
// usb-serial chardev connects there). The first line on standard output is the device address to pass to
// --device ("socket:PATH" for a socket); the program runs until SIGINT or SIGTERM (or its panel is closed).

#include "DataGenerator.h"
#include "UnitFaults.h"
#include "UnitPanel.h"
#include "UnitServer.h"
#include "VirtualUnit.h"
#include "WireTrace.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {
UnitServer* server = nullptr;

extern "C" void onSignal(int) {
    if (server) server->stop(); // writes one byte to a pipe: safe in a handler
}

bool parseId(const QString& text, uint16_t* value) {
    bool ok = false;
    const uint v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toUInt(&ok, 16)
                                                                             : text.toUInt(&ok, 10);
    if (!ok || v > 0xFFFF) return false;
    *value = uint16_t(v);
    return true;
}

int usage(const QString& error) {
    std::fprintf(stderr, "kestrova-unit: %s\n", qPrintable(error));
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    // The panel needs a QApplication; headless, nothing here shows a window.
    bool panel = false;
    for (int i = 1; i < argc; ++i)
        panel |= std::strcmp(argv[i], "--panel") == 0;
    std::unique_ptr<QCoreApplication> app =
        panel ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-unit"));

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Serves the virtual unit on a pseudo-terminal or a unix socket."));
    p.addHelpOption();
    const QCommandLineOption mode("mode", "Screen mode: photo, data, neither, busy, error, demo.", "MODE",
                                  "photo");
    const QCommandLineOption fault(
        "fault", QStringLiteral("Inject a fault, NAME[=PARAM] (repeatable): %1.").arg(unitFaultNameList()),
        "NAME[=PARAM]");
    const QCommandLineOption latency("latency-ms", "Link latency each way.", "MS", "0");
    const QCommandLineOption rate("byte-rate", "Link byte rate (0: no limit).", "BYTES", "0");
    const QCommandLineOption timeout("stream-timeout-ms", "Pause that abandons a stream.", "MS", "5000");
    const QCommandLineOption headless("headless", "No window (the default).");
    const QCommandLineOption withPanel("panel", "Show the unit's panel window.");
    const QCommandLineOption log("log", "Append each command line received to FILE.", "FILE");
    const QCommandLineOption trace("trace",
                                   "Append every exchange on the link to FILE (FILE=all: binary blocks in "
                                   "full); default KESTROVA_TRACE.",
                                   "FILE");
    const QCommandLineOption vid("vid", "USB vendor id the unit reports.", "ID");
    const QCommandLineOption pid("pid", "USB product id the unit reports.", "ID");
    const QCommandLineOption socket(
        "socket",
        "Serve on a unix socket at PATH instead of a pty, one connection at a time; "
        "each connection plugs the cable in again, with the faults armed afresh.",
        "PATH");
    const QCommandLineOption makeData("make-data",
                                      "Write head.hex, parts/ and kelfont.fontbin into DIR and exit.", "DIR");
    const QCommandLineOption clock(
        "clock",
        "The unit's clock, YYYY-MM-DDTHH:MM (default: now). Its history ends there "
        "and is the same for the same clock.",
        "TIME");
    p.addOptions({mode, fault, latency, rate, timeout, headless, withPanel, log, trace, vid, pid, socket,
                  makeData, clock});
    p.process(*app);

    if (p.isSet(makeData)) {
        QString error;
        if (!sampledata::writeAll(p.value(makeData), &error)) {
            std::fprintf(stderr, "kestrova-unit: %s\n", qPrintable(error));
            return 4;
        }
        return 0;
    }

    VirtualUnit unit;
    if (p.isSet(clock)) {
        const QDateTime at = QDateTime::fromString(p.value(clock), QStringLiteral("yyyy-MM-ddTHH:mm"));
        if (!at.isValid())
            return usage(QStringLiteral("bad clock \"%1\" (YYYY-MM-DDTHH:MM)").arg(p.value(clock)));
        unit.setClock(at);
    }
    const auto m = screenModeFromName(p.value(mode));
    if (!m) return usage(QStringLiteral("unknown mode \"%1\"").arg(p.value(mode)));
    unit.setMode(*m);
    std::vector<std::pair<UnitFault, int>> faults;
    for (const QString& f : p.values(fault)) {
        const QString name = f.section('=', 0, 0);
        const auto which = unitFaultFromName(name);
        bool ok = true;
        const int param = f.contains('=') ? f.section('=', 1).toInt(&ok) : 0;
        if (!which || !ok || param < 0) return usage(QStringLiteral("bad fault \"%1\"").arg(f));
        faults.emplace_back(*which, param);
    }
    const auto armFaults = [&unit, &faults] {
        unit.clearFaults();
        for (const auto& [which, param] : faults)
            unit.injectFault(which, param);
    };
    armFaults();
    SimLinkModel model;
    bool ok1 = false, ok2 = false, ok3 = false;
    model.latencyMs = p.value(latency).toInt(&ok1);
    model.bytesPerSecond = p.value(rate).toInt(&ok2);
    const int streamTimeout = p.value(timeout).toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || model.latencyMs < 0 || model.bytesPerSecond < 0 || streamTimeout < 1)
        return usage(QStringLiteral("bad number"));
    unit.setStreamTimeoutMs(streamTimeout);
    uint16_t v = uint16_t(unit.deviceId() >> 16), pr = uint16_t(unit.deviceId());
    if ((p.isSet(vid) && !parseId(p.value(vid), &v)) || (p.isSet(pid) && !parseId(p.value(pid), &pr)))
        return usage(QStringLiteral("bad USB id"));
    unit.setIdentity(v, pr);

    std::unique_ptr<QFile> logFile;
    if (p.isSet(log)) {
        logFile = std::make_unique<QFile>(p.value(log));
        if (!logFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            std::fprintf(stderr, "kestrova-unit: cannot open %s\n", qPrintable(p.value(log)));
            return 4;
        }
        unit.setLineObserver([f = logFile.get()](const QByteArray& line) { f->write(line + '\n'); });
    }

    UnitServer pty(unit, model);
    QString error;
    if (!startWireTrace(p.value(trace), QStringLiteral("kestrova-unit"),
                        p.isSet(socket) ? p.value(socket) : QStringLiteral("pty"), &error)) {
        std::fprintf(stderr, "kestrova-unit: %s\n", qPrintable(error));
        return 4;
    }
    const bool opened = p.isSet(socket) ? pty.listenUnix(p.value(socket), &error) : pty.openPty(&error);
    if (!opened) {
        std::fprintf(stderr, "kestrova-unit: %s\n", qPrintable(error));
        return 3;
    }
    // A pulled cable stays pulled on a pty; on a socket the next connection is a fresh plug-in.
    if (p.isSet(socket)) pty.setPlugInHook(armFaults);
    server = &pty;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    std::printf("%s\n", qPrintable(pty.address()));
    std::fflush(stdout);

    // A cable plugged in again may come back at another address: told the way the first one was.
    const auto tellAddress = [](const QString& address) {
        std::printf("%s\n", qPrintable(address));
        std::fflush(stdout);
    };
    if (!panel) {
        pty.setAddressHook(tellAddress);
        pty.serve();
    } else {
        UnitPanel window(&unit);
        const auto showEndpoint = [&window](const QString& endpoint) {
            window.setWindowTitle(QStringLiteral("Virtual unit - %1").arg(endpoint));
        };
        showEndpoint(pty.endpoint());
        pty.setAddressHook([&](const QString& address) {
            tellAddress(address);
            QMetaObject::invokeMethod(
                &window, [showEndpoint, e = pty.endpoint()] { showEndpoint(e); }, Qt::QueuedConnection);
        });
        std::thread serving([&pty, &app] {
            pty.serve();
            QMetaObject::invokeMethod(app.get(), &QCoreApplication::quit, Qt::QueuedConnection);
        });
        window.show();
        QObject::connect(qApp, &QApplication::lastWindowClosed, [&pty] { pty.stop(); });
        app->exec();
        pty.stop();
        serving.join();
    }
    server = nullptr;
    unit.setLineObserver(nullptr);
    stopWireTrace();
    return 0;
}
