#include "ReplyList.h"

#include "Clock.h"
#include "Flags.h"

#include <algorithm>

TFtdiUSB::WaitEnd readReplyList(TFtdiUSB& usb, const std::function<void(uint8_t)>& eachLine,
                                const std::function<void()>& betweenLines) {
    for (;;) {
        const uint8_t result = usb.WaitReply();
        const TFtdiUSB::WaitEnd end = usb.lastWaitEnd();
        if (end != TFtdiUSB::WaitEnd::Line) return end;
        if (eachLine) eachLine(result);
        if (betweenLines) betweenLines();
        if (AwaitingReply == 0) return TFtdiUSB::WaitEnd::Line;
    }
}

void drainRx(TFtdiUSB& usb) {
    // Whatever is queued goes. Only while the unit may still be sending (a command without its answer read,
    // an answer cut short) does what follows go too, until the line has been quiet for a while; past a
    // complete answer nothing but its LF can come, and readers drop that. The wait blocks on the device:
    // polling the queue in a tight loop would keep a core busy for nothing.
    constexpr uint32_t kQuietMs = 10;    // five latency-timer periods: the unit's late bytes come sooner
    constexpr uint32_t kLongestMs = 500; // a unit that keeps talking does not hold the program up
    const bool mayFollow = usb.unitMaySend();
    const uint32_t start = timeGetTime();
    uint32_t lastByte = start;
    for (;;) {
        if (usb.PollRxQueue() != 0) return; // the device is gone: nothing left to drop
        const uint32_t now = timeGetTime();
        if (RxQueued > 0) {
            usb.ReadRaw(std::min<int>(RxQueued, RxBufferSize));
            lastByte = now;
            if (now - start < kLongestMs) continue;
        }
        if (!mayFollow || now - lastByte >= kQuietMs || now - start >= kLongestMs) return;
        usb.WaitReadable(int(kQuietMs - (now - lastByte)));
    }
}

JobOutcome drainedAfter(TFtdiUSB& usb, JobOutcome outcome) {
    drainRx(usb);
    outcome.drained = true;
    return outcome;
}
