#include "CloseSequence.h"

#include "FtdiUSB.h"
#include "HistoryTransfer.h"
#include "LinkSettings.h"

void endUnitSession(TFtdiUSB& usb) {
    usb.SendCommand("K");
}

bool closeTransferAtExit(TFtdiUSB& usb, bool historyJob, const TransferCloseHooks& hooks) {
    usb.SendCommand("X"); // its result is not examined: the acknowledgement decides
    if (hooks.abortSent) hooks.abortSent();
    if (!usb.WaitAck()) return false;
    if (historyJob) {
        closeStoppedHistory(usb);
    } else {
        if (hooks.wait) hooks.wait(linkSettings().closeWaitMs);
        usb.SendCommand("DN");
    }
    return true;
}
