#pragma once
// How a session with the unit ends, shared by the main window and the command-line front end: the
// closing "K", and the window's close while a transfer runs ("X", then the transfer's own closing command).

#include <functional>

class TFtdiUSB;

/// The session's closing command "K"; nothing comes back and its result changes nothing. The caller closes
/// the device after it (the command line under its signal lock).
void endUnitSession(TFtdiUSB& usb);

/// What the close during a transfer lets its caller do between its steps.
struct TransferCloseHooks {
    std::function<void()> abortSent; ///< after "X", before its acknowledgement is read (the caption changes)
    /// Before "DN": lets the unit settle for linkSettings().closeWaitMs (the window keeps itself painted).
    std::function<void(int ms)> wait;
};

/// The close while a transfer runs, once its job has ended: "X" and, when the unit acknowledges it, the
/// transfer's closing command: "DM" at once after a history transfer, "DN" after the wait after a photo
/// download. Returns whether "X" was acknowledged: only then does the session end with "K"; otherwise the
/// device is left as it is.
bool closeTransferAtExit(TFtdiUSB& usb, bool historyJob, const TransferCloseHooks& hooks);
