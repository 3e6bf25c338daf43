#pragma once
// The device seam: the nine D2XX calls the link layer uses, with D2XX-style statuses.
// Backends: tty (any Linux tty), ftdi (the chip directly over USB, libftdi), auto (either), sim (the virtual
// unit, registered by unit/), the scripted test driver.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

using FtStatus = uint32_t;

enum : FtStatus {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_OTHER_ERROR = 18,
};

constexpr uint32_t FT_PURGE_RX = 1;
constexpr uint32_t FT_PURGE_TX = 2;

class DeviceDriver {
public:
    virtual ~DeviceDriver() = default;

    /// FT_Open: index 0 is the first device the backend finds.
    virtual FtStatus open(int index) = 0;
    /// FT_Close.
    virtual FtStatus close() = 0;
    /// FT_GetDeviceInfo: id = vendor << 16 | product.
    virtual FtStatus getDeviceInfo(uint32_t* id) = 0;
    /// FT_Purge with FT_PURGE_RX and/or FT_PURGE_TX.
    virtual FtStatus purge(uint32_t mask) = 0;
    /// FT_SetLatencyTimer.
    virtual FtStatus setLatencyTimer(uint8_t ms) = 0;
    /// FT_SetTimeouts.
    virtual FtStatus setTimeouts(uint32_t readMs, uint32_t writeMs) = 0;
    /// FT_Write.
    virtual FtStatus write(const uint8_t* buf, uint32_t n, uint32_t* written) = 0;
    /// FT_Read: waits up to the read time-out for n bytes; returns what it has then.
    virtual FtStatus read(uint8_t* buf, uint32_t n, uint32_t* got) = 0;
    /// FT_GetQueueStatus.
    virtual FtStatus getQueueStatus(uint32_t* rxQueued) = 0;

    /// Not a D2XX call: blocks until received bytes may be waiting or timeoutMs has passed, so that
    /// a reader with an empty queue costs no CPU. May return early; callers poll again.
    virtual void waitReadable(int timeoutMs);

    /// Not a D2XX call: moves what the backend already holds, never waiting nor asking the device, up to and
    /// including the first stop byte, at most n; returns how many. 0 for a backend without a buffer of its
    /// own: the reader then takes a byte at a time.
    virtual uint32_t takeHeldThrough(uint8_t* buf, uint32_t n, uint8_t stop) {
        (void)buf, (void)n, (void)stop;
        return 0;
    }

    /// Not a D2XX call: gives the device up at once, called from another thread when the program must end
    /// now (a second interrupt); nothing but the process's exit follows it. Backends that hold more than a
    /// file descriptor (which the exit closes anyway) override it.
    virtual void releaseNow() {}

    /// Last error text of the backend (why open failed, "device in use", ...), empty if none.
    virtual std::string lastError() const { return lastError_; }

protected:
    std::string lastError_;
};

/// Creates the backend for a device address ("auto", "tty:/dev/ttyUSB0?vid=..&pid=..", "ftdi:", "sim", ...).
/// Returns null with *error set when the address is malformed or names an unknown backend.
using DriverFactory =
    std::function<std::unique_ptr<DeviceDriver>(const std::string& address, std::string* error)>;

/// Backends register under the scheme before the colon ("tty", "sim", "ftdi"); device/ registers "tty" and
/// "auto".
void registerDriverBackend(const std::string& scheme, DriverFactory factory);
std::unique_ptr<DeviceDriver> createDriver(const std::string& address, std::string* error);
