// kestrova-cli: scripts and scheduled jobs talk to the unit through the same procedures as the windows.
#include "Backends.h"
#include "Cli.h"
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
    return runCli(app.arguments().mid(1), io);
}
