#include "OpenSequence.h"

#include "LinkSettings.h"

OpenOutcome openUnitDevice(TFtdiUSB& usb) {
    if (usb.OpenDevice() == -1) return OpenOutcome::Failed;
    usb.SetTimeouts(); // its result does not stop the opening
    if (usb.PurgeRx() == -1 || usb.PurgeTx() == -1) return OpenOutcome::Failed;
    uint32_t vendor = 0, product = 0;
    usb.GetDeviceIds(&vendor, &product);
    if (vendor != ExpectedVendorId || product != ExpectedProductId) return OpenOutcome::WrongIdentity;
    usb.SetLatency(2);
    return OpenOutcome::Accepted;
}
