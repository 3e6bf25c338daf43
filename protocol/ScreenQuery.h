#pragma once
// Asking the unit which screen it shows: the first step of every job the owner starts from the main window
// or the command line.

#include "ReplyCodes.h"

class TFtdiUSB;

/// "A0" (second: "A1") and the unit's answer: a ScreenCode, ReplyTimeout, or ReplyFailed when the command
/// could not be sent or read.
int32_t askScreen(TFtdiUSB& usb, bool second);

/// Whether an answer is one of the three screens (photo frame, data transfer, neither), as opposed to busy,
/// error, demo or no answer.
inline bool isScreenAnswer(int32_t code) {
    return code == ScreenNeither || code == ScreenPhotoFrame || code == ScreenDataTransfer;
}
