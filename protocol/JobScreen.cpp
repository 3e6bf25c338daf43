#include "JobScreen.h"

#include "Messages.h"
#include "ScreenQuery.h"

JobScreen photoJobScreen() {
    // Asked again after the question, a busy unit is only the wrong screen: the owner is at it.
    return {ScreenPhotoFrame, msg::SetPhotoScreen, {.busy = true, .timeout = false}, {}};
}

JobScreen historyJobScreen() {
    return {ScreenDataTransfer, msg::SetTransferScreen, ScreenTells::all(), {.busy = false, .timeout = true}};
}

JobOutcome screenOutcome(int32_t answer, const JobScreen& screen, ScreenTells tells) {
    JobOutcome out;
    out.step = JobStep::Open;
    if (answer == screen.wanted) return out;
    if (answer == ReplyFailed) {
        out.end = JobEnd::LinkLost;
    } else if (answer == ReplyTimeout && tells.timeout) {
        out.end = JobEnd::TimedOut;
        out.text = msg::UsbTimeout;
    } else if (answer == ScreenBusy && tells.busy) {
        out.end = JobEnd::Busy;
        out.text = msg::UnitBusy;
    } else {
        out.end = JobEnd::WrongScreen;
        out.text = screen.otherScreen;
    }
    return out;
}

JobOutcome openAtScreen(TFtdiUSB& usb, const JobScreen& screen, ScreenTells tells, int32_t* answer) {
    const int32_t code = askScreen(usb, true);
    if (answer) *answer = code;
    return screenOutcome(code, screen, tells);
}
