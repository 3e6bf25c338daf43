#pragma once
// The command-line front end: `kestrova-cli [--device ADDR] VERB [ARGS]`. Each verb is one function over a
// CliSession (Verbs.h); runCli parses what comes before the verb and dispatches.

#include <QStringList>
#include <optional>

class QIODevice;

/// Exit statuses, the same for every verb.
enum CliExit : int {
    ExitDone = 0,    ///< done
    ExitRefused = 1, ///< the unit refused, or is on the wrong screen, busy, in error or demo
    ExitUsage = 2,   ///< wrong usage, a bad device address or a bad input file
    ExitDevice = 3,  ///< no unit, a wrong unit, a USB failure or a time-out
    ExitFile = 4,    ///< a file could not be written
};

/// Where the front end writes: results on out (standard output), messages and progress on err.
struct CliOutput {
    QIODevice* out = nullptr;
    QIODevice* err = nullptr;
    bool errIsTerminal = false; ///< draw progress bars
};

/// Runs one command line (without the program name). The device address comes from --device, else from
/// KESTROVA_DEVICE, else "auto". Backends must be registered before.
int runCli(const QStringList& args, const CliOutput& io);

/// The usage text printed by --help.
QString cliUsage();

/// SLOT as the verbs take it: 1 to 4.
std::optional<int> parseSlot(const QString& text);
