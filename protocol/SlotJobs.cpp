#include "SlotJobs.h"

#include "FtdiUSB.h"
#include "Messages.h"
#include "SlotCommands.h"

namespace {

JobOutcome ended(JobEnd end, JobStep step, const QString& text = {}) {
    return jobEnded(end, step, text);
}

// An answer that did not come as it should, by how the last wait ended.
JobOutcome unanswered(TFtdiUSB& usb, const QString& text) {
    switch (usb.lastWaitEnd()) {
    case TFtdiUSB::WaitEnd::Timeout:
        return ended(JobEnd::TimedOut, JobStep::Run, text);
    case TFtdiUSB::WaitEnd::Failed:
        return ended(JobEnd::LinkLost, JobStep::Run, text);
    case TFtdiUSB::WaitEnd::Line:
    case TFtdiUSB::WaitEnd::Closing:
        break;
    }
    return ended(JobEnd::Refused, JobStep::Run, text);
}

} // namespace

JobOutcome occupancyJob(TFtdiUSB& usb) {
    std::array<bool, 4> slots{};
    switch (readOccupancy(usb, &slots)) {
    case OccupancyResult::SendFailed:
        return ended(JobEnd::LinkLost, JobStep::Open);
    case OccupancyResult::NoAnswer:
        return unanswered(usb, msg::SetScreen);
    case OccupancyResult::BadList:
        return ended(JobEnd::DataFault, JobStep::Run, msg::WaitRecovery);
    case OccupancyResult::Ok:
        break;
    }
    JobOutcome out = ended(JobEnd::Done, JobStep::Run);
    out.slots = slots;
    return out;
}

JobOutcome showSlotJob(TFtdiUSB& usb, int slot, bool hasPhoto, JobObserver& observer) {
    const ListOutcome shown =
        runListCommand(usb, viewCommand(slot, hasPhoto), [&observer] { observer.betweenLines(); });
    if (!shown.sent) return ended(JobEnd::LinkLost, JobStep::Open);
    if (shown.viewRefused()) return unanswered(usb, msg::SetPhotoScreen);
    return ended(JobEnd::Done, JobStep::Run);
}

JobOutcome deleteSlotJob(TFtdiUSB& usb, int slot, JobObserver& observer) {
    const DeletionOutcome r = deletePhoto(
        usb, slot, [&observer] { observer.state(JobState::Requested); },
        [&observer] { observer.betweenLines(); });
    switch (r.end) {
    case PhotoDeletion::ScreenNotAsked:
        return ended(JobEnd::LinkLost, JobStep::Open);
    case PhotoDeletion::WrongScreen:
        if (r.screen == ReplyTimeout) return ended(JobEnd::TimedOut, JobStep::Open, msg::SetPhotoScreen);
        if (r.screen == ReplyFailed) return ended(JobEnd::LinkLost, JobStep::Open, msg::SetPhotoScreen);
        return ended(JobEnd::WrongScreen, JobStep::Open, msg::SetPhotoScreen);
    case PhotoDeletion::NotSent:
        return ended(JobEnd::LinkLost, JobStep::Run);
    case PhotoDeletion::NotDeleted:
        return unanswered(usb, msg::SetPhotoScreen);
    case PhotoDeletion::Deleted:
        break;
    }
    return ended(JobEnd::Done, JobStep::Run);
}
