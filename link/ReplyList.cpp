#include "ReplyList.h"

#include "Flags.h"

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
