#include "ReplyList.h"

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
    for (int i = 0; i < 10001; ++i) {
        if (usb.PollRxQueue() != 0) return; // the device is gone: nothing left to drop
        if (RxQueued > 0) usb.ReadRaw(std::min<int>(RxQueued, RxBufferSize));
    }
}
