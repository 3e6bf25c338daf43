#pragma once
// What the two real backends (tty and libftdi) keep alike: the unit's identity, the D2XX time-outs, the state
// of a device that went away, and their own receive buffer. Each says only whether its device is open.

#include "DeviceDriver.h"
#include "ReceiveBuffer.h"

class DriverBase : public DeviceDriver {
public:
    FtStatus getDeviceInfo(uint32_t* id) override {
        *id = 0;
        if (FtStatus s = checkUsable(); s != FT_OK) return s;
        *id = id_;
        return FT_OK;
    }
    FtStatus setTimeouts(uint32_t readMs, uint32_t writeMs) override {
        if (FtStatus s = checkUsable(); s != FT_OK) return s;
        readTimeoutMs_ = readMs;
        writeTimeoutMs_ = writeMs;
        return FT_OK;
    }

    uint32_t takeHeldThrough(uint8_t* buf, uint32_t n, uint8_t stop) override {
        return checkUsable() == FT_OK ? rx_.takeThrough(buf, n, stop) : 0;
    }

protected:
    virtual bool deviceOpen() const = 0;

    FtStatus refuse(FtStatus status, const std::string& why) {
        lastError_ = why;
        return status;
    }
    /// FT_OK while the device is open and has not gone away.
    FtStatus checkUsable() {
        if (!deviceOpen()) return refuse(FT_INVALID_HANDLE, "device not open");
        return gone_ ? FT_IO_ERROR : FT_OK;
    }
    uint32_t buffered() const { return rx_.size(); }

    bool gone_ = false;
    uint32_t id_ = 0; ///< vendor << 16 | product, once open
    uint32_t readTimeoutMs_ = 20000, writeTimeoutMs_ = 20000;
    ReceiveBuffer rx_;
};
