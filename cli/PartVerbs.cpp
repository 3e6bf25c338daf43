// write-part, write-icons, write-maint-icons, write-font, write-all: the unit's flash from files, through the
// same procedures as the development tool's buttons.
#include "BulkWrite.h"
#include "FontStream.h"
#include "Interrupts.h"
#include "Messages.h"
#include "PartWrite.h"
#include "PhotoLoader.h"
#include "Verbs.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kPartCount = 33; // W00 .. W20

int exitFor(const WriteOutcome& outcome) {
    switch (outcome.end) {
    case WriteEnd::Done:
    case WriteEnd::Stopped:
        return ExitDone;
    case WriteEnd::FileError:
    case WriteEnd::OddFont:
    case WriteEnd::EmptyFont:
    case WriteEnd::WrongSize:
        return ExitUsage;
    case WriteEnd::Refused:
        return ExitRefused;
    case WriteEnd::SendFailed:
    case WriteEnd::Silent:
    case WriteEnd::LinkFailed:
        return ExitDevice;
    }
    return ExitDevice;
}

int finish(CliSession& session, const WriteOutcome& outcome) {
    if (outcome.failed()) {
        session.message(outcome.message);
        return exitFor(outcome);
    }
    if (outcome.end == WriteEnd::Stopped) {
        session.progress().interrupt();
        session.message(msg::WriteStopped);
        return ExitRefused;
    }
    session.progress().finish();
    return ExitDone;
}

// One picture: loaded before the unit is opened, so a bad file costs no exchange with it.
int writeOnePicture(CliSession& session, const QByteArray& command, const QString& file) {
    const LoadedPicture loaded = loadPicture(file, PictureUse::Part, stopsReadingFile);
    if (!loaded.ok()) {
        session.message(loaded.error);
        return ExitUsage;
    }
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    session.progress().start(QString::fromLatin1(command));
    PartWriteCallbacks cb;
    cb.progress = [&session](int percent) { session.progress().update(percent, 100); };
    // Stoppable: an interrupt ends the picture after the block in flight.
    return finish(session, writePicture(session.usb(), command, loaded.image, true, cb).outcome);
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
    const qint64 length = QFileInfo(args[0]).size();
    FontCallbacks cb;
    cb.count = [&session, length](int word) { session.progress().update(2 * qint64(word), length); };
    cb.stoppable = true;
    return finish(session, writeFont(session.usb(), args[0], cb).outcome);
}

int verbWriteAll(CliSession& session, const QStringList&) {
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    // The job log goes to standard output without its time stamps; progress is per picture.
    BulkWriteCallbacks cb;
    cb.log = [&session](const QString& line) { session.print(line); };
    cb.pictureLoaded = [&session](const QImage&) { session.progress().start(QStringLiteral("ライト")); };
    cb.progress = [&session](int percent) { session.progress().update(percent, 100); };
    cb.stoppable = true;
    const BulkWriteResult r = bulkWrite(session.usb(), QDir::currentPath(), cb);
    return finish(session, r.outcome);
}
