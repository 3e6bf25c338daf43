// write-part, write-icons, write-maint-icons, write-font, write-all: the unit's flash from files, through the
// same procedures as the development tool's buttons.
#include "Interrupts.h"
#include "Messages.h"
#include "PhotoLoader.h"
#include "Verbs.h"
#include "WriteJobs.h"

#include <QDir>

namespace {

constexpr int kPartCount = 33; // W00 .. W20

int exitFor(const JobOutcome& outcome) {
    switch (outcome.end) {
    case JobEnd::Done:
        return ExitDone;
    case JobEnd::FileError:
    case JobEnd::DataFault:
        return ExitUsage;
    case JobEnd::Stopped:
    case JobEnd::Refused:
    case JobEnd::WrongScreen:
    case JobEnd::Busy:
        return ExitRefused;
    case JobEnd::LinkLost:
    case JobEnd::TimedOut:
        break;
    }
    return ExitDevice;
}

int finish(CliSession& session, const JobOutcome& outcome) {
    if (outcome.end == JobEnd::Done) {
        session.progress().finish();
        return ExitDone;
    }
    session.progress().interrupt();
    session.message(outcome.text);
    return exitFor(outcome);
}

// The progress bar of a write, and the bulk write's job log on standard output without its time stamps.
struct Shown : WriteObserver {
    CliSession& session;
    explicit Shown(CliSession& s) : session(s) {}
    void progress(int percent, const QString&) override { session.progress().update(percent, 100); }
    void logLine(const QString& line) override { session.print(line); }
    void pictureLoaded(const QImage&) override { session.progress().start(QStringLiteral("ライト")); }
};

// One picture: loaded before the unit is opened, so a bad file costs no exchange with it.
int writeOnePicture(CliSession& session, const QByteArray& command, const QString& file) {
    const LoadedPicture loaded = loadPicture(file, PictureUse::Part, stopsReadingFile);
    if (!loaded.ok()) {
        session.message(loaded.error);
        return ExitUsage;
    }
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    session.progress().start(QString::fromLatin1(command));
    Shown shown(session);
    // Stoppable: an interrupt ends the picture after the block in flight.
    return finish(session, PictureWriteJob(session.usb(), command, shown).run(loaded.image));
}

} // namespace

std::optional<int> parsePartNumber(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 0 || n >= kPartCount || text != QString::number(n)) return std::nullopt;
    return n;
}

int verbWritePart(CliSession& session, const QStringList& args) {
    const std::optional<int> part = parsePartNumber(args[0]);
    if (!part) {
        session.message(QStringLiteral("kestrova-cli: part number %1 is not 0 to 32").arg(args[0]));
        return ExitUsage;
    }
    return writeOnePicture(session, partCommand(*part), args[1]);
}

int verbWriteIcons(CliSession& session, const QStringList& args) {
    return writeOnePicture(session, iconSetCommand(0), args[0]);
}

int verbWriteMaintIcons(CliSession& session, const QStringList& args) {
    return writeOnePicture(session, iconSetCommand(1), args[0]);
}

int verbWriteFont(CliSession& session, const QStringList& args) {
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    session.progress().start(QStringLiteral("L"));
    // The word counts are the tool's job log: here only the bar follows them.
    struct Bar : WriteObserver {
        CliSession& session;
        explicit Bar(CliSession& s) : session(s) {}
        void progress(int percent, const QString&) override { session.progress().update(percent, 100); }
    } bar(session);
    return finish(session, fontWriteJob(session.usb(), args[0], bar, true));
}

int verbWriteAll(CliSession& session, const QStringList&) {
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    Shown shown(session);
    return finish(session, bulkWriteJob(session.usb(), QDir::currentPath(), shown, true));
}
