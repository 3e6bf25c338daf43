// kestrova-cli: scripts and scheduled jobs talk to the unit through the same procedures as the windows.
#include "Backends.h"
#include "Cli.h"
#include "FileNames.h"
#include "Interrupts.h"
#include "SimBackend.h"

#include <QCoreApplication>
#include <QFile>
#include <unistd.h>

int main(int argc, char* argv[]) {
    installCliInterrupts(); // before any thread exists
    QCoreApplication app(argc, argv);
    registerLinkBackends();
    registerSimBackend();

    QFile out, err;
    out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    const CliOutput io{&out, &err, ::isatty(STDERR_FILENO) == 1};
    // The words as given: a file name that is not UTF-8 keeps its bytes (Qt's arguments() would not).
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << fileNameFromNative(QByteArray(argv[i]));
    return runCli(args, io);
}
