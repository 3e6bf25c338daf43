#include "Cli.h"

#include "CliSession.h"
#include "Interrupts.h"
#include "Verbs.h"
#include "WireTrace.h"

#include <QIODevice>

namespace {

void writeLine(QIODevice* device, const QString& text) {
    device->write((text + QLatin1Char('\n')).toUtf8());
}

int usageError(const CliOutput& io, const QString& why) {
    writeLine(io.err, usageErrorText(why));
    return ExitUsage;
}

} // namespace

QString cliUsage() {
    QString text = QStringLiteral("Usage: %1\n\nVerbs:\n").arg(QLatin1String(CliSynopsis));
    for (const Verb& verb : cliVerbs()) {
        const QString head =
            QStringLiteral("  %1 %2").arg(QLatin1String(verb.name), QLatin1String(verb.synopsis));
        // A long synopsis gets its summary on the next line, indented, rather than running into it.
        text += head.size() < 24 ? head.leftJustified(24) : head + QStringLiteral("\n") + QString(24, ' ');
        text += QLatin1String(verb.summary) + QLatin1Char('\n');
    }
    text += QStringLiteral(
        "\nOptions (before the verb):\n"
        "  --device ADDR         the unit: auto (the first /dev/ttyUSB* bound to ftdi_sio, else an FTDI\n"
        "                        device on USB that no driver holds), tty:PATH[?vid=0xVVVV&pid=0xPPPP]\n"
        "                        (a pseudo-terminal declares its USB identity), ftdi:[SERIAL] (the FTDI\n"
        "                        chip directly over USB, taken from ftdi_sio while in use), sim (the\n"
        "                        virtual unit); default KESTROVA_DEVICE, else auto\n"
        "  --trace FILE          append every exchange with the unit to FILE (FILE=all: pixel and font\n"
        "                        blocks in full, not summarised); default KESTROVA_TRACE\n"
        "  --                    ends the options, here and among a verb's arguments, so that a\n"
        "                        file name may start with -\n"
        "  -h, --help            this text\n"
        "  --version             the program's version\n"
        "\nMessages go to standard error, results to standard output.\n"
        "\nExit status:\n"
        "  0  done; for status: the unit shows its photo-frame or data-transfer screen\n"
        "  1  the unit refused or is on the wrong screen; for status: neither, busy, error or demo\n"
        "  2  wrong usage, a bad device address or a bad input file\n"
        "  3  no unit, a device with another USB identity, a USB failure or a time-out (a unit that\n"
        "     stops answering, at any step); for status: also an answer that names no screen\n"
        "  4  a file could not be written\n"
        "  128 + the signal: interrupted (130 Ctrl-C, 143 SIGTERM)\n");
    return text;
}

std::optional<int> parseSlot(const QString& text) {
    bool ok = false;
    const int slot = text.toInt(&ok);
    if (!ok || slot < 1 || slot > 4 || text != QString::number(slot)) return std::nullopt;
    return slot;
}

int runCli(const QStringList& args, const CliOutput& io) {
    QString device = qEnvironmentVariable("KESTROVA_DEVICE");
    QString trace; // --trace, else KESTROVA_TRACE
    if (device.isEmpty()) device = QStringLiteral("auto");

    qsizetype i = 0;
    for (; i < args.size() && args[i].startsWith(QLatin1Char('-')); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--")) { // the end of the options: the verb follows
            ++i;
            break;
        }
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            io.out->write(cliUsage().toUtf8());
            return ExitDone;
        }
        if (arg == QLatin1String("--version")) {
            writeLine(io.out, QStringLiteral("kestrova-cli " KESTROVA_VERSION));
            return ExitDone;
        }
        if (arg == QLatin1String("--device")) {
            if (++i == args.size()) return usageError(io, QStringLiteral("--device needs an address"));
            device = args[i];
        } else if (arg.startsWith(QLatin1String("--device="))) {
            device = arg.mid(9);
        } else if (arg == QLatin1String("--trace")) {
            if (++i == args.size()) return usageError(io, QStringLiteral("--trace needs a file"));
            trace = args[i];
            continue;
        } else {
            return usageError(io, QStringLiteral("unknown option %1").arg(arg));
        }
        if (device.isEmpty()) return usageError(io, QStringLiteral("--device needs an address"));
    }
    if (i == args.size()) return usageError(io, QStringLiteral("no verb given"));

    const QString name = args[i];
    QStringList rest = args.mid(i + 1);
    // "--" ends a verb's options, so that a file name may start with "-"; a verb with options of its own
    // reads it itself.
    for (const Verb& verb : cliVerbs()) {
        if (name != QLatin1String(verb.name)) continue;
        if (verb.maxArgs >= 0) rest.removeOne(QStringLiteral("--"));
        if (rest.size() < verb.minArgs || (verb.maxArgs >= 0 && rest.size() > verb.maxArgs))
            return usageError(io, verbUsage(verb.name));
        QString traceError;
        if (!startWireTrace(trace, QStringLiteral("kestrova-cli"), device, &traceError))
            writeLine(io.err, QStringLiteral("kestrova-cli: %1。トレースは取りません").arg(traceError));
        CliSession session(io, device.toStdString());
        const int rc = verb.run(session, rest);
        session.closeUnit();
        stopWireTrace();
        if (const int signal = cliInterruptSignal()) return interruptExitStatus(signal);
        return rc;
    }
    return usageError(io, QStringLiteral("unknown verb %1").arg(name));
}
