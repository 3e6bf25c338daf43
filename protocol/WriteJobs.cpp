#include "WriteJobs.h"

#include "Cp932.h"
#include "Flags.h"
#include "FontStream.h"
#include "FtdiUSB.h"
#include "Messages.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

JobOutcome writeJobOutcome(const WriteOutcome& outcome, JobStep step) {
    JobOutcome out;
    out.step = step;
    out.text = outcome.message;
    switch (outcome.end) {
    case WriteEnd::Done:
        out.end = JobEnd::Done;
        break;
    case WriteEnd::Stopped:
        out.end = JobEnd::Stopped;
        out.text = msg::WriteStopped;
        break;
    case WriteEnd::FileError:
        out.end = JobEnd::FileError;
        break;
    case WriteEnd::OddFont:
    case WriteEnd::EmptyFont:
    case WriteEnd::WrongSize:
        out.end = JobEnd::DataFault;
        break;
    case WriteEnd::SendFailed:
    case WriteEnd::LinkFailed:
        out.end = JobEnd::LinkLost;
        break;
    case WriteEnd::Silent:
        out.end = JobEnd::TimedOut;
        break;
    case WriteEnd::Refused:
        out.end = JobEnd::Refused;
        break;
    }
    return out;
}

void WriteObserver::logLine(const QString&) {}
void WriteObserver::timeStamp() {}
void WriteObserver::pictureLoaded(const QImage&) {}
void WriteObserver::enable(BulkControl, bool) {}
void WriteObserver::targetSlot(int) {}

namespace {

// Where a font write ended: before any of its stream went (a file, a check, the announcement), in it, or
// after all of it.
JobStep stepOf(const FontWriteResult& r) {
    if (r.blocksSent == 0 && r.shortBytes == 0 && !r.complete) return JobStep::Open;
    return r.outcome.end == WriteEnd::Done ? JobStep::Close : JobStep::Run;
}

} // namespace

PictureWriteJob::PictureWriteJob(TFtdiUSB& usb, QByteArray command, JobObserver& observer, bool stoppable)
    : usb_(usb), command_(std::move(command)), observer_(observer), stoppable_(stoppable) {}

JobOutcome PictureWriteJob::ended(const WriteOutcome& outcome, JobStep step) {
    // The unit owes nothing more: the main window's photo view takes the mouse again.
    AwaitingReply = 0;
    return writeJobOutcome(outcome, step);
}

JobOutcome PictureWriteJob::announce(QSize pictureSize, bool eventsBetweenLines) {
    AnnounceCallbacks cb;
    cb.eachLine = [this] { observer_.line(fromCp932(usb_.ReplyText)); };
    if (eventsBetweenLines) cb.betweenLines = [this] { observer_.betweenLines(); };
    const WriteOutcome announced = announcePicture(usb_, command_, pictureSize, cb);
    if (announced.failed()) return ended(announced, JobStep::Open);
    return writeJobOutcome(announced, JobStep::Open);
}

JobOutcome PictureWriteJob::send(const QImage& picture) {
    // Set for the stream: the main window's photo view leaves the mouse to it.
    AwaitingReply = 1;
    if (stoppable_ && StopRequested) return ended({WriteEnd::Stopped, {}}, JobStep::Open);
    const PartStreamResult r = sendPartPicture(usb_, picture, stoppable_, [this](int percent) {
        observer_.progress(percent, toolProgressText(percent));
    });
    return ended(r.outcome, r.outcome.end == WriteEnd::Done ? JobStep::Close : JobStep::Run);
}

JobOutcome PictureWriteJob::run(const QImage& picture) {
    const JobOutcome announced = announce(picture.size());
    if (announced.end != JobEnd::Done) return announced;
    return send(picture);
}

JobOutcome fontWriteJob(TFtdiUSB& usb, const QString& path, WriteObserver& observer, bool stoppable) {
    FontCallbacks cb;
    cb.announce.eachLine = [&] { observer.line(fromCp932(usb.ReplyText)); };
    cb.announce.betweenLines = [&observer] { observer.betweenLines(); };
    cb.beforeStream = [&observer] { observer.betweenLines(); };
    const qint64 length = QFileInfo(path).size();
    cb.count = [&observer, length](int word) {
        observer.logLine(QString::number(word));
        const int percent =
            length <= 0 ? 0 : int(std::clamp<qint64>(2 * qint64(word) * 100 / length, 0, 100));
        observer.progress(percent, QString::number(word));
        observer.betweenLines();
    };
    cb.stoppable = stoppable;
    const FontWriteResult r = writeFont(usb, path, cb);
    AwaitingReply = 0;
    return writeJobOutcome(r.outcome, stepOf(r));
}

JobOutcome bulkWriteJob(TFtdiUSB& usb, const QString& folder, WriteObserver& observer, bool stoppable,
                        BulkStep* step) {
    BulkWriteCallbacks cb;
    cb.log = [&observer](const QString& line) { observer.logLine(line); };
    cb.timeStamp = [&observer] { observer.timeStamp(); };
    cb.logReply = [&] { observer.line(fromCp932(usb.ReplyText)); };
    cb.pictureLoaded = [&observer](const QImage& picture) { observer.pictureLoaded(picture); };
    cb.progress = [&observer](int percent) { observer.progress(percent, toolProgressText(percent)); };
    cb.processEvents = [&observer] { observer.betweenLines(); };
    cb.enable = [&observer](BulkControl c, bool on) { observer.enable(c, on); };
    cb.targetSlot = [&observer](int slot) { observer.targetSlot(slot); };
    cb.stoppable = stoppable;
    const BulkWriteResult r = bulkWrite(usb, folder, cb);
    if (step) *step = r.step;
    // The unit owes no list after the last stream.
    AwaitingReply = 0;
    return writeJobOutcome(r.outcome, r.outcome.end == WriteEnd::Done ? JobStep::Close : JobStep::Run);
}
