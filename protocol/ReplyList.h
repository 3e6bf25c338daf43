#pragma once
// Reading a reply list: lines with WaitReply until the unit's closing "?" clears AwaitingReply.
// The unit may stop answering (cable pulled, stalled): then the list ends instead of waiting for ever.

#include "FtdiUSB.h"
#include "JobOutcome.h"

#include <functional>

/// Calls eachLine(result) after every line read (result of WaitReply); returns how the list ended:
/// Line when "?" arrived, otherwise the reason the unit stopped answering.
/// betweenLines (optional) runs after each line, e.g. to let the window process events.
TFtdiUSB::WaitEnd readReplyList(TFtdiUSB& usb, const std::function<void(uint8_t result)>& eachLine,
                                const std::function<void()>& betweenLines = {});

/// Empties the receive side: what the unit still sends after a job must not reach the next reader. Drops what
/// is queued; while the unit may still be sending (`unitMaySend`), also what follows until the line has been
/// quiet for 10 ms (0.5 s at most), waiting on the device.
void drainRx(TFtdiUSB& usb);

/// A job's outcome after the drain: the unit's late bytes must not reach the next command's reader.
JobOutcome drainedAfter(TFtdiUSB& usb, JobOutcome outcome);
