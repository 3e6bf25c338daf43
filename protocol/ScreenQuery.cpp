/*
 * Sends one screen query and returns the unit's reply code unchanged.
 */
#include "ScreenQuery.h"

#include "FtdiUSB.h"

int32_t askScreen(TFtdiUSB& usb, bool second) {
    if (usb.SendCommand(second ? "A1" : "A0") != 0) return ReplyFailed;
    return usb.WaitReplyCode();
}
