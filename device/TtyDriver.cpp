#include "TtyDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Errors after which the descriptor is of no more use: the cable was pulled or the other side hung up.
bool deviceLost(int err) {
    return err == EIO || err == ENODEV || err == ENXIO || err == EPIPE;
}

std::string errnoText(int err) {
    return std::strerror(err);
}

} // namespace

TtyDriver::TtyDriver(TtyAddress address) : address_(std::move(address)) {}

TtyDriver::~TtyDriver() {
    if (fd_ >= 0) close();
}

FtStatus TtyDriver::open(int index) {
    if (fd_ >= 0) close();
    lastError_.clear();
    if (!address_.autoSelect) {
        if (index != 0)
            return refuse(FT_DEVICE_NOT_FOUND, "no device " + std::to_string(index) + " at " + address_.path);
        return openPath(address_.path);
    }
    // Looked up now rather than when the address was parsed: the unit may have been plugged in since.
    const std::vector<std::string> names = findFtdiTtys();
    if (names.empty())
        return refuse(FT_DEVICE_NOT_FOUND, "no unit found: no /dev/ttyUSB* is bound to ftdi_sio");
    if (index < 0 || size_t(index) >= names.size())
        return refuse(FT_DEVICE_NOT_FOUND, "no unit number " + std::to_string(index) + " among /dev/ttyUSB*");
    return openPath("/dev/" + names[size_t(index)]);
}

FtStatus TtyDriver::openPath(const std::string& path) {
    path_ = path;
    // Decide before opening: opening some character devices has effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        return refuse(err == ENOENT ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED,
                      path + ": " + errnoText(err));
    }
    const std::string notTty = path + " is not a tty";
    if (!S_ISCHR(st.st_mode)) return refuse(FT_INVALID_PARAMETER, notTty);
    const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
    if (classifyCharDevice(maj, min) == TtyKind::NotTty) return refuse(FT_INVALID_PARAMETER, notTty);

    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == EBUSY) return refuse(FT_DEVICE_NOT_OPENED, "device in use: " + path);
        if (err == ENOENT || err == ENODEV || err == ENXIO)
            return refuse(FT_DEVICE_NOT_FOUND, path + ": " + errnoText(err));
        return refuse(FT_DEVICE_NOT_OPENED, path + ": " + errnoText(err));
    }
    const auto fail = [fd, this](FtStatus status, const std::string& why) {
        ::close(fd);
        return refuse(status, why);
    };
    if (!::isatty(fd)) return fail(FT_INVALID_PARAMETER, notTty);

    // TIOCEXCL keeps out other users, but not a privileged one; the lock and the look at the exclusive flag
    // also catch a second copy of this program run as root.
    int exclusive = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive))
        return fail(FT_DEVICE_NOT_OPENED, "device in use: " + path);
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int err = errno;
        return fail(FT_DEVICE_NOT_OPENED,
                    err == EBUSY ? "device in use: " + path : path + ": " + errnoText(err));
    }

    termios raw{};
    if (::tcgetattr(fd, &saved_) != 0) return fail(FT_DEVICE_NOT_OPENED, path + ": " + errnoText(errno));
    raw = saved_;
    ::cfmakeraw(&raw); // keeps the speed: the program never sets one
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        const int err = errno;
        ::ioctl(fd, TIOCNXCL);
        return fail(FT_DEVICE_NOT_OPENED, path + ": " + errnoText(err));
    }
    haveSaved_ = true;

    // Identity: the USB device's own, else what the address declares (a pseudo-terminal), else 0.
    const std::string sysDir = "/sys/dev/char/" + std::to_string(maj) + ":" + std::to_string(min);
    sysDir_ = ::access(sysDir.c_str(), F_OK) == 0 ? sysDir : std::string();
    const std::optional<UsbIds> usb = sysDir_.empty() ? std::nullopt : usbIdentityAbove(sysDir_ + "/device");
    usbDevice_ = usb.has_value();
    if (usb)
        id_ = uint32_t(usb->first) << 16 | usb->second;
    else if (address_.vendorId && address_.productId)
        id_ = uint32_t(*address_.vendorId) << 16 | *address_.productId;
    else
        id_ = 0;

    fd_ = fd;
    gone_ = false;
    rx_.clear();
    return FT_OK;
}

void TtyDriver::releaseNow() {
    // The exclusive flag outlives the descriptor while others hold the tty (see close); the reader on the
    // other thread is ended by the exit that follows. The descriptor is left to that exit: closing it here
    // would pull it from under a read or write of the other thread, and its number could be reused by then.
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
}

FtStatus TtyDriver::close() {
    if (fd_ < 0) return FT_INVALID_HANDLE;
    if (!gone_ && haveSaved_) ::tcsetattr(fd_, TCSANOW, &saved_);
    // The exclusive flag belongs to the tty, not to the descriptor: it outlives us while others hold the tty.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    haveSaved_ = false;
    gone_ = false;
    rx_.clear();
    return FT_OK;
}

void TtyDriver::markGone(int err) {
    gone_ = true;
    lastError_ = "device gone (cable pulled or hung up): " + path_ + ": " + errnoText(err);
}

FtStatus TtyDriver::failIo(int err) {
    if (deviceLost(err))
        markGone(err);
    else
        lastError_ = path_ + ": " + errnoText(err);
    return FT_IO_ERROR;
}

bool TtyDriver::pollFor(short events, int timeoutMs) {
    pollfd p{fd_, events, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0) {
        if (errno != EINTR) markGone(errno);
        return false;
    }
    if (r == 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        markGone(EIO);
        return false;
    }
    return (p.revents & events) != 0;
}

int TtyDriver::remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

bool TtyDriver::fill() {
    uint8_t* at = rx_.makeRoom(1);
    if (!at) return true;
    const ssize_t r = ::read(fd_, at, rx_.room());
    justWrote_ = false;
    kernelEmpty_ = r == 0 || (r < 0 && errno == EAGAIN) || uint32_t(r) < rx_.room();
    if (r > 0) rx_.commit(uint32_t(r));
    if (r < 0 && errno != EAGAIN && errno != EINTR) {
        markGone(errno);
        return false;
    }
    return true;
}

FtStatus TtyDriver::read(uint8_t* buf, uint32_t n, uint32_t* got) {
    *got = 0;
    if (FtStatus s = checkUsable(); s != FT_OK) return s;
    // What is already buffered needs no clock: a reply line is read a byte at a time.
    *got = rx_.take(buf, n);
    if (*got == n) return FT_OK;
    const auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_);
    for (;;) {
        *got += rx_.take(buf + *got, n - *got);
        if (*got == n) return FT_OK;
        if (n - *got >= kChunk) {
            // A bulk read: straight into the caller's buffer.
            const ssize_t r = ::read(fd_, buf + *got, n - *got);
            if (r > 0) {
                *got += uint32_t(r);
                continue;
            }
            if (r < 0 && errno != EAGAIN && errno != EINTR) {
                markGone(errno);
                return FT_IO_ERROR;
            }
        } else {
            if (!fill()) return FT_IO_ERROR;
            if (buffered() > 0) continue;
        }
        const int left = remainingMs(deadline);
        if (left == 0) return FT_OK; // FT_Read: what has arrived when the time-out ends
        pollFor(POLLIN, left);
        if (gone_) return FT_IO_ERROR;
    }
}

FtStatus TtyDriver::write(const uint8_t* buf, uint32_t n, uint32_t* written) {
    *written = 0;
    if (FtStatus s = checkUsable(); s != FT_OK) return s;
    // The clock only once the kernel takes less than all: a command goes in one write.
    std::optional<Clock::time_point> deadline;
    while (*written < n) {
        const ssize_t r = ::write(fd_, buf + *written, n - *written);
        if (r > 0) {
            *written += uint32_t(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN) {
            return failIo(errno);
        }
        if (!deadline) deadline = Clock::now() + std::chrono::milliseconds(writeTimeoutMs_);
        const int left = remainingMs(*deadline);
        if (left == 0) return refuse(FT_IO_ERROR, "write time-out on " + path_);
        pollFor(POLLOUT, left);
        if (gone_) return FT_IO_ERROR;
    }
    // What is buffered (a reply's LF, say) is counted without the kernel; once it is taken, the answer to
    // this write is not there before the wait says so.
    justWrote_ = kernelEmpty_;
    return FT_OK;
}

FtStatus TtyDriver::getQueueStatus(uint32_t* rxQueued) {
    *rxQueued = 0;
    if (FtStatus s = checkUsable(); s != FT_OK) return s;
    // One read both counts what has arrived and takes it, so the queue can grow past the kernel's own size;
    // what the buffer already holds is counted without asking the kernel. A hang-up shows in the read (EIO)
    // or in the wait that follows an empty queue.
    // Right after a write, with nothing left in the kernel before it, the answer cannot be there yet: the
    // caller's wait takes it (and a hang-up) without a read that would find nothing.
    if (buffered() == 0 && justWrote_) {
        justWrote_ = false;
        return FT_OK;
    }
    if (buffered() == 0 && !fill()) return FT_IO_ERROR;
    *rxQueued = buffered();
    return FT_OK;
}

void TtyDriver::waitReadable(int timeoutMs) {
    // Callers wait only when what is queued is not enough: wait for more from the device and take it at once,
    // so an exchange costs one wait and one read.
    if (fd_ < 0 || gone_) return;
    if (pollFor(POLLIN, std::max(timeoutMs, 0))) fill();
}

FtStatus TtyDriver::purge(uint32_t mask) {
    if (FtStatus s = checkUsable(); s != FT_OK) return s;
    if (mask & FT_PURGE_RX) {
        rx_.clear();
        kernelEmpty_ = true;
    }
    const int what = (mask & FT_PURGE_RX) && (mask & FT_PURGE_TX) ? TCIOFLUSH
                     : (mask & FT_PURGE_RX)                       ? TCIFLUSH
                                                                  : TCOFLUSH;
    if ((mask & (FT_PURGE_RX | FT_PURGE_TX)) && ::tcflush(fd_, what) != 0) {
        return failIo(errno);
    }
    return FT_OK;
}

FtStatus TtyDriver::setLatencyTimer(uint8_t ms) {
    if (FtStatus s = checkUsable(); s != FT_OK) return s;
    if (sysDir_.empty()) return FT_OK; // a pseudo-terminal: no timer to set
    const std::string file = sysDir_ + "/device/latency_timer";
    const int lf = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (lf >= 0) {
        const std::string value = std::to_string(ms) + "\n";
        const bool ok = ::write(lf, value.data(), value.size()) == ssize_t(value.size());
        ::close(lf);
        if (ok) return FT_OK;
    }
    // Not writable for this user: low-latency mode makes ftdi_sio use its shortest timer.
    serial_struct ss{};
    if (::ioctl(fd_, TIOCGSERIAL, &ss) == 0) {
        ss.flags |= ASYNC_LOW_LATENCY;
        if (::ioctl(fd_, TIOCSSERIAL, &ss) == 0) return FT_OK;
    }
    if (!usbDevice_) return FT_OK; // a built-in serial port has no latency timer either
    if (!latencyWarned_) {
        latencyWarned_ = true;
        std::fprintf(
            stderr,
            "kestrova: cannot set the latency timer of %s (%s is not writable); replies may be slow\n",
            path_.c_str(), file.c_str());
    }
    return refuse(FT_IO_ERROR, "cannot set the latency timer of " + path_);
}
