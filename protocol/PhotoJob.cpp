#include "PhotoJob.h"

#include "Flags.h"
#include "FtdiUSB.h"
#include "Messages.h"
#include "ReplyList.h"

#include <utility>

namespace {

JobOutcome ended(JobEnd end, JobStep step, const QString& text = {}) {
    return jobEnded(end, step, text);
}

} // namespace

PhotoJob::PhotoJob(TFtdiUSB& usb, int slot, std::function<QImage()> render, JobObserver& observer)
    : usb_(usb), slot_(slot), render_(std::move(render)), observer_(observer) {}

void PhotoJob::send() {
    PhotoJobCallbacks cb;
    cb.render = render_;
    cb.goOffline = [this] { observer_.linkLost(); };
    cb.stopRule = [this] { return observer_.stopNow(); };
    cb.progress = [this](int percent, const QString& text) { observer_.progress(percent, text); };
    // The unit's answers arrive while the stream runs: a purge before each command would drop them.
    SkipRxPurge = 1;
    result_ = sendPhoto(usb_, slot_, cb);
    SkipRxPurge = 0;
}

JobOutcome PhotoJob::run() {
    send();
    return finish();
}

JobOutcome PhotoJob::drained(JobOutcome outcome) {
    return drainedAfter(usb_, std::move(outcome));
}

JobOutcome PhotoJob::finish() {
    const PhotoJobResult& r = result_;
    if (observer_.takesStop(r.stopped)) return stop();
    // A stop its front end does not take: the window was offline when it was pressed.
    if (r.stopped) return ended(JobEnd::LinkLost, JobStep::Run);
    if (r.refused && r.refusedBlock == 0)
        return ended(JobEnd::LinkLost, JobStep::Run); // no answer: link gone
    if (r.ReplyOk && r.WrongMode)
        return drained(ended(JobEnd::WrongScreen, JobStep::Open, msg::SetPhotoScreen));
    if (r.refused)
        // A refusal is the unit's answer, not a failed link: it still speaks.
        return drained(ended(JobEnd::Refused, JobStep::Run, msg::photoBlockRefused(r.refusedBlock)));
    if (!r.ReplyOk) {
        AwaitingReply = 0; // the unanswered announcement would keep the frame locked
        if (r.announceAnswer == ReplyTimeout) return drained(ended(JobEnd::TimedOut, JobStep::Open));
        if (r.announceAnswer == ReplyFailed) return drained(ended(JobEnd::LinkLost, JobStep::Open));
        return drained(ended(JobEnd::Refused, JobStep::Open, msg::DownloadFailed));
    }
    return close();
}

JobOutcome PhotoJob::stop() {
    observer_.state(JobState::Stopping);
    PhotoStopHooks hooks;
    hooks.wait = [this](int ms) { observer_.wait(ms); };
    hooks.betweenLines = [this] { observer_.betweenLines(); };
    hooks.settled = [this] { observer_.state(JobState::Settled); };
    closeStoppedPhoto(usb_, result_, hooks);
    AwaitingReply = 0;
    return drained(ended(JobEnd::Stopped, JobStep::Run, msg::DownloadStopped));
}

JobOutcome PhotoJob::close() {
    observer_.state(JobState::Streamed);
    // Stored only once the slot holds it: a cable pulled, a screen changed or a "DN" lost before the unit
    // kept the photo is the failure it is.
    const PhotoCloseResult closed = closePhotoDownload(usb_, slot_);
    JobOutcome out = ended(JobEnd::Done, JobStep::Close, msg::DownloadDone);
    if (closed.slotsRead) out.slots = closed.slots;
    switch (closed.end) {
    case PhotoClose::Stored:
        return drained(out);
    case PhotoClose::NotSent:
        out.end = JobEnd::LinkLost;
        out.text.clear();
        return drained(out);
    case PhotoClose::TimedOut:
        out.end = JobEnd::TimedOut;
        out.text.clear();
        return drained(out);
    case PhotoClose::NotStored:
        out.end = JobEnd::Refused;
        out.text = msg::DownloadFailed;
        return drained(out);
    case PhotoClose::NotKept:
        out.end = JobEnd::Refused;
        out.text = msg::PhotoNotKept;
        return drained(out);
    case PhotoClose::CheckTimedOut:
        out.end = JobEnd::TimedOut;
        out.text = msg::PhotoNotConfirmed;
        return drained(out);
    case PhotoClose::CheckFailed:
        // The link failed right after "DN": nothing left to drain.
        out.end = JobEnd::LinkLost;
        out.text = msg::PhotoNotConfirmed;
        return out;
    }
    return out;
}
