#include "LibftdiDriver.h"

#include "LinkSettings.h"

#include <algorithm>
#include <cstring>
#include <ftdi.h>
#include <libusb.h>

namespace {

constexpr uint16_t kFtdiVendor = 0x0403;
// A bulk read waits at most this long at a time: the emulated chip of a virtual machine answers an empty
// queue with NAK rather than the status packet a real chip sends every latency period, so a transfer that
// ends exactly on a packet boundary would otherwise wait for its whole time-out.
constexpr int kSliceMs = 20;

std::string usbName(libusb_device* dev) {
    return "USB device " + std::to_string(libusb_get_bus_number(dev)) + ":" +
           std::to_string(libusb_get_device_address(dev));
}

} // namespace

std::optional<FtdiAddress> parseFtdiAddress(const std::string& address, std::string* error) {
    const std::string scheme = "ftdi:";
    const auto refuse = [&](const std::string& why) -> std::optional<FtdiAddress> {
        if (error) *error = "bad device address \"" + address + "\": " + why;
        return std::nullopt;
    };
    if (address.compare(0, scheme.size(), scheme) != 0) return refuse("use ftdi: or ftdi:SERIAL");
    FtdiAddress result;
    result.serial = address.substr(scheme.size());
    const auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.';
    };
    if (result.serial.size() > 64 || !std::all_of(result.serial.begin(), result.serial.end(), allowed))
        return refuse("a serial number is 1 to 64 letters, digits, '-', '_' or '.'");
    return result;
}

uint32_t appendFtdiPayload(const uint8_t* raw, uint32_t n, uint32_t packetSize, uint8_t* out) {
    uint32_t appended = 0;
    for (uint32_t at = 0; packetSize > 2 && at < n; at += packetSize) {
        const uint32_t end = std::min(n, at + packetSize);
        if (end <= at + 2) break; // status bytes only
        std::memcpy(out + appended, raw + at + 2, end - at - 2);
        appended += end - at - 2;
    }
    return appended;
}

LibftdiDriver::LibftdiDriver(FtdiAddress address) : address_(std::move(address)) {}

LibftdiDriver::~LibftdiDriver() {
    if (ftdi_) close();
}

// Whether dev is a device this address takes; *why says why a likely one was passed over.
bool LibftdiDriver::matches(libusb_device* dev, std::string* why) {
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(dev, &desc) != 0) return false;
    if (desc.idVendor != kFtdiVendor && desc.idVendor != ExpectedVendorId) return false;
    if (address_.serial.empty() && !address_.unclaimedOnly) return true;
    libusb_device_handle* h = nullptr;
    if (const int r = libusb_open(dev, &h); r != 0) {
        *why = usbName(dev) + ": " + libusb_strerror(r) +
               (r == LIBUSB_ERROR_ACCESS ? " (the udev rules give the desktop's user access)" : "");
        return false;
    }
    bool ok = true;
    if (address_.unclaimedOnly && libusb_kernel_driver_active(h, 0) == 1) ok = false;
    if (ok && !address_.serial.empty()) {
        unsigned char serial[128] = {};
        const int n = desc.iSerialNumber ? libusb_get_string_descriptor_ascii(h, desc.iSerialNumber, serial,
                                                                              sizeof serial - 1)
                                         : 0;
        ok = n > 0 && address_.serial == std::string(reinterpret_cast<char*>(serial), size_t(n));
    }
    libusb_close(h);
    return ok;
}

FtStatus LibftdiDriver::open(int index) {
    if (ftdi_) close();
    lastError_.clear();
    ftdi_ = ftdi_new();
    if (!ftdi_) return refuse(FT_DEVICE_NOT_FOUND, "USB is not available here (libusb could not start)");
    // Take the device from ftdi_sio while open; libusb gives it back when the interface is released.
    ftdi_->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;

    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(ftdi_->usb_ctx, &list);
    libusb_device* chosen = nullptr;
    std::string passedOver;
    for (ssize_t i = 0, seen = 0; i < count && !chosen; ++i)
        if (matches(list[i], &passedOver) && seen++ == index) chosen = list[i];
    std::string name = chosen ? usbName(chosen) : std::string();
    if (chosen) {
        libusb_device_descriptor desc{};
        libusb_get_device_descriptor(chosen, &desc);
        id_ = uint32_t(desc.idVendor) << 16 | desc.idProduct;
    }
    const int r = chosen ? ftdi_usb_open_dev(ftdi_, chosen) : 0;
    if (count >= 0) libusb_free_device_list(list, 1);

    if (!chosen) {
        std::string why = address_.unclaimedOnly    ? "no FTDI device on USB that no driver holds"
                          : address_.serial.empty() ? "no FTDI device on USB"
                                                    : "no FTDI device with serial number " + address_.serial;
        if (!passedOver.empty()) why += " (" + passedOver + ")";
        close();
        return refuse(FT_DEVICE_NOT_FOUND, why);
    }
    if (r < 0) {
        // -5: another program (or a second copy of this one) has claimed the interface.
        const std::string why =
            r == -5 ? "device in use: " + name : name + ": " + ftdi_get_error_string(ftdi_);
        close();
        return refuse(FT_DEVICE_NOT_OPENED, why);
    }
    open_ = true;
    gone_ = false;
    rx_.clear();
    // Each reply line leaves the chip as soon as its CR is in, not when the latency timer runs out.
    if (ftdi_set_event_char(ftdi_, '\r', 1) < 0) return usbFailure(LIBUSB_ERROR_IO, "event character");
    return FT_OK;
}

void LibftdiDriver::releaseNow() {
    // The exit would drop our claim but leave ftdi_sio detached: give the interface back and the driver too.
    if (!ftdi_ || !open_ || !ftdi_->usb_dev) return;
    libusb_release_interface(ftdi_->usb_dev, ftdi_->interface);
    libusb_attach_kernel_driver(ftdi_->usb_dev, ftdi_->interface);
}

FtStatus LibftdiDriver::close() {
    if (!ftdi_) return FT_INVALID_HANDLE;
    const bool wasOpen = open_;
    if (open_) ftdi_usb_close(ftdi_); // releases the interface: ftdi_sio gets the device back
    ftdi_free(ftdi_);
    ftdi_ = nullptr;
    open_ = gone_ = false;
    rx_.clear();
    return wasOpen ? FT_OK : FT_INVALID_HANDLE;
}

FtStatus LibftdiDriver::usbFailure(int libusbError, const char* what) {
    // A pulled cable shows as NO_DEVICE, or as an I/O error on the transfer under way when it went.
    if (libusbError == LIBUSB_ERROR_NO_DEVICE || libusbError == LIBUSB_ERROR_IO ||
        libusbError == LIBUSB_ERROR_PIPE) {
        gone_ = true;
        lastError_ = std::string("device gone (cable pulled): ") + what + ": " + libusb_strerror(libusbError);
    } else {
        lastError_ = std::string(what) + ": " + libusb_strerror(libusbError);
    }
    return FT_IO_ERROR;
}

bool LibftdiDriver::pull(int timeoutMs) {
    uint8_t* at = rx_.makeRoom(kTransfer);
    if (!at) return true; // full: the caller takes some first
    uint8_t raw[kTransfer];
    int got = 0;
    // libftdi names the endpoints from the chip's side: out_ep (0x81) is where we read, in_ep where we write.
    // libusb waits for ever on a zero time-out.
    const int r = libusb_bulk_transfer(ftdi_->usb_dev, uint8_t(ftdi_->out_ep), raw, int(kTransfer), &got,
                                       unsigned(std::clamp(timeoutMs, 1, kSliceMs)));
    // On a time-out the bytes that came before it are still counted in got.
    if (got > 0) rx_.commit(appendFtdiPayload(raw, uint32_t(got), ftdi_->max_packet_size, at));
    if (r == 0 || r == LIBUSB_ERROR_TIMEOUT || r == LIBUSB_ERROR_INTERRUPTED) return true;
    usbFailure(r, "read");
    return false;
}

FtStatus LibftdiDriver::read(uint8_t* buf, uint32_t n, uint32_t* got) {
    *got = 0;
    if (FtStatus s = checkUsable(); s != FT_OK) return s;
    const auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_);
    for (;;) {
        *got += rx_.take(buf + *got, n - *got);
        if (*got == n) return FT_OK;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return FT_OK; // FT_Read: what has arrived when the time-out ends
        if (!pull(int(std::min<long long>(left, kSliceMs)))) return FT_IO_ERROR;
    }
}

FtStatus LibftdiDriver::write(const uint8_t* buf, uint32_t n, uint32_t* written) {
    *written = 0;
    if (FtStatus s = checkUsable(); s != FT_OK) return s;
    const auto deadline = Clock::now() + std::chrono::milliseconds(writeTimeoutMs_);
    while (*written < n) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return refuse(FT_IO_ERROR, "write time-out");
        int sent = 0;
        const int chunk = int(std::min<uint32_t>(n - *written, 16384));
        const int r =
            libusb_bulk_transfer(ftdi_->usb_dev, uint8_t(ftdi_->in_ep), const_cast<uint8_t*>(buf + *written),
                                 chunk, &sent, unsigned(std::clamp<long long>(left, 1, 1 << 30)));
        *written += uint32_t(std::max(sent, 0));
        if (r != 0 && r != LIBUSB_ERROR_TIMEOUT && r != LIBUSB_ERROR_INTERRUPTED)
            return usbFailure(r, "write");
    }
    return FT_OK;
}

FtStatus LibftdiDriver::getQueueStatus(uint32_t* rxQueued) {
    *rxQueued = 0;
    if (FtStatus s = checkUsable(); s != FT_OK) return s;
    if (buffered() == 0 && !pull(1)) return FT_IO_ERROR;
    *rxQueued = buffered();
    return FT_OK;
}

void LibftdiDriver::waitReadable(int timeoutMs) {
    if (!open_ || gone_) return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const uint32_t before = buffered();
    // A real chip ends each transfer after a latency period even when it has nothing: go on until data.
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!pull(int(std::max<long long>(left, 1))) || buffered() != before || left <= 0) return;
    }
}

FtStatus LibftdiDriver::purge(uint32_t mask) {
    if (FtStatus s = checkUsable(); s != FT_OK) return s;
    if (mask & FT_PURGE_RX) {
        rx_.clear();
        if (ftdi_tciflush(ftdi_) < 0) return usbFailure(LIBUSB_ERROR_IO, "purge");
    }
    if ((mask & FT_PURGE_TX) && ftdi_tcoflush(ftdi_) < 0) return usbFailure(LIBUSB_ERROR_IO, "purge");
    return FT_OK;
}

FtStatus LibftdiDriver::setLatencyTimer(uint8_t ms) {
    if (FtStatus s = checkUsable(); s != FT_OK) return s;
    if (ms < 1) return refuse(FT_INVALID_PARAMETER, "latency timer out of range");
    if (ftdi_set_latency_timer(ftdi_, ms) < 0) return usbFailure(LIBUSB_ERROR_IO, "latency timer");
    return FT_OK;
}
