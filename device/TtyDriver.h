#pragma once
// The tty backend: a unit on /dev/ttyUSB* under ftdi_sio, or a pseudo-terminal that serves the virtual unit.
// One caller at a time, as the link layer guarantees; waits block on the descriptor, never spin.

#include "DeviceAddress.h"
#include "DriverBase.h"

#include <chrono>
#include <termios.h>

class TtyDriver : public DriverBase {
public:
    explicit TtyDriver(TtyAddress address);
    ~TtyDriver() override;

    /// "auto" looks for the unit here, so a retry after plugging it in finds it. Refuses what is not a tty
    /// before opening it; takes the tty exclusively ("device in use" when another party holds it).
    FtStatus open(int index) override;
    FtStatus close() override;
    FtStatus purge(uint32_t mask) override;
    FtStatus setLatencyTimer(uint8_t ms) override;
    FtStatus write(const uint8_t* buf, uint32_t n, uint32_t* written) override;
    FtStatus read(uint8_t* buf, uint32_t n, uint32_t* got) override;
    FtStatus getQueueStatus(uint32_t* rxQueued) override;
    void waitReadable(int timeoutMs) override;
    void releaseNow() override;

    /// The device node in use (after open; for "auto" the one it found).
    const std::string& devicePath() const { return path_; }

private:
    bool deviceOpen() const override { return fd_ >= 0; }

    using Clock = std::chrono::steady_clock;

    FtStatus openPath(const std::string& path);
    void markGone(int err);
    FtStatus failIo(int err); ///< a failed call: the device gone, or the system's reason kept; FT_IO_ERROR
    bool fill();              ///< reads what the kernel holds into rx_; false when gone
    bool pollFor(short events, int timeoutMs); ///< true when ready; marks the device gone on a hang-up
    static int remainingMs(Clock::time_point deadline);

    TtyAddress address_;
    std::string path_;
    std::string sysDir_; ///< /sys/dev/char/M:m, empty for a tty without one
    int fd_ = -1;
    bool usbDevice_ = false;
    bool latencyWarned_ = false;
    bool kernelEmpty_ = false; ///< the last read found nothing more in the kernel
    bool justWrote_ = false;   ///< written with nothing received before, and not read since
    termios saved_{};
    bool haveSaved_ = false;

    // As large as the link's reads: it holds a whole 8192-byte dump block, which a tty's kernel queue (about
    // 4 KiB) cannot report at once.
    static constexpr uint32_t kChunk = ReceiveBuffer::Capacity;
};
