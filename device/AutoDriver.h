#pragma once
// "auto": a tty bound to ftdi_sio first (what a plugged-in unit normally gets); failing that, an FTDI device
// on USB that no kernel driver holds, reached through libftdi. Decided at each open, so that a retry after
// plugging the unit in finds it.

#include "DeviceDriver.h"

class AutoDriver : public DeviceDriver {
public:
    AutoDriver();
    ~AutoDriver() override;

    FtStatus open(int index) override;
    FtStatus close() override;
    FtStatus getDeviceInfo(uint32_t* id) override { return active_ ? active_->getDeviceInfo(id) : none(); }
    FtStatus purge(uint32_t mask) override { return active_ ? active_->purge(mask) : none(); }
    FtStatus setLatencyTimer(uint8_t ms) override { return active_ ? active_->setLatencyTimer(ms) : none(); }
    FtStatus setTimeouts(uint32_t readMs, uint32_t writeMs) override {
        return active_ ? active_->setTimeouts(readMs, writeMs) : none();
    }
    FtStatus write(const uint8_t* buf, uint32_t n, uint32_t* written) override {
        return active_ ? active_->write(buf, n, written) : none();
    }
    FtStatus read(uint8_t* buf, uint32_t n, uint32_t* got) override {
        return active_ ? active_->read(buf, n, got) : none();
    }
    uint32_t takeHeldThrough(uint8_t* buf, uint32_t n, uint8_t stop) override {
        return active_ ? active_->takeHeldThrough(buf, n, stop) : 0;
    }
    FtStatus getQueueStatus(uint32_t* rxQueued) override {
        return active_ ? active_->getQueueStatus(rxQueued) : none();
    }
    void waitReadable(int timeoutMs) override;
    void releaseNow() override {
        if (active_) active_->releaseNow();
    }
    std::string lastError() const override { return active_ ? active_->lastError() : lastError_; }

    /// The backend in use after a successful open ("tty" or "ftdi"), empty before.
    std::string chosen() const;

private:
    FtStatus none() { return FT_INVALID_HANDLE; }

    std::unique_ptr<DeviceDriver> tty_, usb_;
    DeviceDriver* active_ = nullptr;
};
