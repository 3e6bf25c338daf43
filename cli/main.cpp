// kestrova-cli: scripts and scheduled jobs talk to the unit through the same procedures as the windows.
#include "Backends.h"
#include "Cli.h"
#include "FileNames.h"
#include "Interrupts.h"
#include "SimBackend.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Text on a picture (photo --caption) needs Qt's font database, which only a QGuiApplication has. It comes
// on the offscreen platform (no display is ever opened) and only when a caption is asked for: every other
// verb starts without loading a platform plugin or the fonts.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--caption") == 0) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return std::make_unique<QGuiApplication>(argc, argv);
        }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char* argv[]) {
    installCliInterrupts(); // before any thread exists
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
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
