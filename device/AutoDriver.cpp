#include "AutoDriver.h"

#include "LibftdiDriver.h"
#include "TtyDriver.h"

AutoDriver::AutoDriver() {
    TtyAddress tty;
    tty.autoSelect = true;
    tty_ = std::make_unique<TtyDriver>(tty);
    FtdiAddress usb;
    usb.unclaimedOnly = true;
    usb_ = std::make_unique<LibftdiDriver>(usb);
}

AutoDriver::~AutoDriver() = default;

FtStatus AutoDriver::open(int index) {
    if (active_) close();
    lastError_.clear();
    const FtStatus viaTty = tty_->open(index);
    if (viaTty == FT_OK) {
        active_ = tty_.get();
        return FT_OK;
    }
    if (viaTty != FT_DEVICE_NOT_FOUND) {
        lastError_ = tty_->lastError();
        return viaTty;
    }
    const FtStatus viaUsb = usb_->open(index);
    if (viaUsb == FT_OK) {
        active_ = usb_.get();
        return FT_OK;
    }
    lastError_ =
        viaUsb == FT_DEVICE_NOT_FOUND ? tty_->lastError() + "; " + usb_->lastError() : usb_->lastError();
    return viaUsb;
}

FtStatus AutoDriver::close() {
    if (!active_) return FT_INVALID_HANDLE;
    const FtStatus s = active_->close();
    active_ = nullptr;
    return s;
}

void AutoDriver::waitReadable(int timeoutMs) {
    if (active_) active_->waitReadable(timeoutMs);
}

std::string AutoDriver::chosen() const {
    return active_ == tty_.get() ? "tty" : active_ ? "ftdi" : "";
}
