#pragma once
// The libftdi backend: the FTDI chip reached directly over USB, as D2XX does, instead of through ftdi_sio's
// tty. It can set what the tty cannot: the event character (CR), so that the chip sends each reply line as
// soon as its CR arrives instead of when the latency timer runs out.
// Addresses: "ftdi:" (the first FTDI device on USB) and "ftdi:SERIAL" (the one with that serial number).

#include "DriverBase.h"

#include <chrono>
#include <optional>

struct ftdi_context;
struct libusb_device;

struct FtdiAddress {
    std::string serial;         ///< empty: any
    bool unclaimedOnly = false; ///< "auto": only a device no kernel driver holds
};

/// Parses "ftdi:" or "ftdi:SERIAL" (1 to 64 characters from A-Z, a-z, 0-9, '-', '_', '.').
std::optional<FtdiAddress> parseFtdiAddress(const std::string& address, std::string* error);

/// Appends the payload of a bulk-in transfer to out: every packet of packetSize bytes (the last may be
/// shorter) starts with the chip's two status bytes, which are dropped. Returns the bytes appended.
uint32_t appendFtdiPayload(const uint8_t* raw, uint32_t n, uint32_t packetSize, uint8_t* out);

class LibftdiDriver : public DriverBase {
public:
    explicit LibftdiDriver(FtdiAddress address);
    ~LibftdiDriver() override;

    /// Index n is the nth FTDI device libusb lists (matching the serial number when the address names one).
    /// Detaches ftdi_sio from it while open; close() gives it back.
    FtStatus open(int index) override;
    FtStatus close() override;
    FtStatus purge(uint32_t mask) override;
    FtStatus setLatencyTimer(uint8_t ms) override;
    FtStatus write(const uint8_t* buf, uint32_t n, uint32_t* written) override;
    FtStatus read(uint8_t* buf, uint32_t n, uint32_t* got) override;
    /// What our receive buffer holds; when it is empty, one short bulk read first.
    FtStatus getQueueStatus(uint32_t* rxQueued) override;
    void waitReadable(int timeoutMs) override;
    void releaseNow() override;

private:
    bool deviceOpen() const override { return open_; }

    using Clock = std::chrono::steady_clock;

    FtStatus usbFailure(int libusbError, const char* what);
    bool matches(libusb_device* dev, std::string* why);
    bool pull(int timeoutMs); ///< one bulk-in transfer into rx_; false when the device failed

    FtdiAddress address_;
    ftdi_context* ftdi_ = nullptr;
    bool open_ = false;

    // The chip's queue is not visible over USB: ours counts it. A transfer is a whole number of packets so
    // that no packet is ever cut.
    static constexpr uint32_t kTransfer = 4096;
};
