#pragma once
// The opening sequence shared by the main window and the command-line front end:
// open device 0, set the time-outs, purge both queues, check the USB identity, latency 2 ms.

#include "FtdiUSB.h"

enum class OpenOutcome {
    Accepted,      ///< identity matches; latency set
    WrongIdentity, ///< the device reports another vendor or product id (it stays open)
    Failed,        ///< no device, open or purge failed
};

OpenOutcome openUnitDevice(TFtdiUSB& usb);
