#include "PhotoSetJob.h"

#include "Messages.h"
#include "PhotoJob.h"

#include <utility>

// What one download tells the set's observer: its progress as a part of the whole; while the set's worker
// closes a download that streamed completely, nothing the front end would draw (its close is not the end).
class PhotoSetJob::SlotObserver : public JobObserver {
public:
    SlotObserver(JobObserver& outer, int count) : outer_(outer), count_(count) {}

    int index = 0;
    int slot = 0;
    bool closing = false; ///< the worker's close between two downloads

    void progress(int percent, const QString&) override {
        const int overall = (index * 100 + percent) / count_;
        outer_.progress(overall, photoSetProgressText(slot, index + 1, count_, overall));
    }
    void linkLost() override { outer_.linkLost(); }
    bool stopNow() override { return outer_.stopNow(); }
    bool takesStop(bool stoppedInJob) override {
        // A stream that went out whole is closed and kept; a stop pressed meanwhile ends the set after it.
        return closing ? stoppedInJob : outer_.takesStop(stoppedInJob);
    }
    void state(JobState s) override {
        if (!closing) outer_.state(s);
    }
    void wait(int ms) override { outer_.wait(ms); }
    void betweenLines() override { outer_.betweenLines(); }

private:
    JobObserver& outer_;
    int count_;
};

PhotoSetItem photoSetItem(int slot, const QImage& picture) {
    return PhotoSetItem{slot, [picture] { return picture; }};
}

QString photoSetProgressText(int slot, int index, int count, int percent) {
    return QStringLiteral("スロット%1 (%2/%3) %4 %完了").arg(slot).arg(index).arg(count).arg(percent);
}

PhotoSetJob::PhotoSetJob(TFtdiUSB& usb, QList<PhotoSetItem> items, JobObserver& observer)
    : usb_(usb), items_(std::move(items)), observer_(observer),
      slotObserver_(std::make_unique<SlotObserver>(observer, int(qMax(items_.size(), qsizetype(1))))) {}

PhotoSetJob::~PhotoSetJob() = default;

int PhotoSetJob::current() const {
    return current_;
}

void PhotoSetJob::send() {
    result_ = PhotoSetOutcome{};
    result_.outcome.end = JobEnd::Done;
    result_.outcome.step = JobStep::Close;
    result_.outcome.text = msg::DownloadDone;
    for (qsizetype index = 0; index < items_.size(); ++index) {
        const PhotoSetItem& item = items_[index];
        if (index > 0 && observer_.stopNow()) {
            // Between two downloads nothing is in flight: the set ends without a command.
            result_.outcome.end = JobEnd::Stopped;
            result_.outcome.step = JobStep::Open;
            result_.outcome.text = msg::DownloadStopped;
            return;
        }
        current_ = item.slot;
        slotObserver_->index = int(index);
        slotObserver_->slot = item.slot;
        slotObserver_->closing = false;
        slotObserver_->progress(0, {}); // which slot goes now, before its answer
        auto job = std::make_unique<PhotoJob>(usb_, item.slot, item.render, *slotObserver_);
        job->send();
        const PhotoJobResult& r = job->sent();
        const bool streamed = !r.stopped && !r.refused && r.ReplyOk && !r.WrongMode && !r.badPicture;
        if (!streamed) {
            open_ = std::move(job);
            return;
        }
        slotObserver_->closing = true;
        const JobOutcome closed = job->finish();
        slotObserver_->closing = false;
        if (closed.slots) result_.outcome.slots = closed.slots;
        result_.outcome.drained = closed.drained;
        if (closed.end != JobEnd::Done) {
            std::optional<std::array<bool, 4>> slots = result_.outcome.slots;
            result_.outcome = closed;
            result_.outcome.slots = slots;
            result_.slot = item.slot;
            return;
        }
        result_.stored << item.slot;
        slotObserver_->progress(100, {}); // a photo's own steps end below 100: the slot's share is whole
    }
}

PhotoSetOutcome PhotoSetJob::finish() {
    if (!open_) return result_;
    JobOutcome out = open_->finish();
    open_.reset();
    // The occupancy the unit reported after a slot done stays what the set knows, unless this one said more.
    if (!out.slots) out.slots = result_.outcome.slots;
    result_.outcome = out;
    result_.slot = current();
    return result_;
}

PhotoSetOutcome PhotoSetJob::run() {
    send();
    return finish();
}
