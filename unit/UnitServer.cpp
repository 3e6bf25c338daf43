#include "UnitServer.h"

#include "VirtualUnit.h"
#include "WireTrace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr size_t kReadChunk = 65536;

QString hex4(unsigned v) {
    return QStringLiteral("0x%1").arg(v, 4, 16, QLatin1Char('0'));
}

bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}
} // namespace

UnitServer::UnitServer(VirtualUnit& unit, SimLinkModel model) : unit_(unit), model_(model) {}

UnitServer::~UnitServer() {
    unit_.setOutputSink(nullptr);
    for (int fd : {link_, slave_, listen_, closes_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
    if (listen_ >= 0) ::unlink(endpoint_.toLocal8Bit().constData());
}

namespace {
constexpr int kUnpluggedPollMs = 100; // how soon a cleared pulled-cable fault plugs the pty in again

bool failWith(QString* error, const char* what) {
    if (error)
        *error =
            QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}
} // namespace

bool UnitServer::openPty(QString* error) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return failWith(error, "pipe");
    pty_ = true;
    if (!openPtyPair(error)) return false;
    unit_.setOutputSink([this](const QByteArray& bytes) { fromUnit(bytes); });
    return true;
}

bool UnitServer::openPtyPair(QString* error) {
    link_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (link_ < 0) return failWith(error, "posix_openpt");
    if (::grantpt(link_) != 0 || ::unlockpt(link_) != 0) return failWith(error, "grantpt");
    const char* name = ::ptsname(link_);
    if (!name) return failWith(error, "ptsname");
    endpoint_ = QString::fromLocal8Bit(name);
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return failWith(error, "open slave");
    // A raw byte pipe: no echo, no CR/LF translation, no signals from control bytes.
    termios t{};
    if (::tcgetattr(slave_, &t) != 0) return failWith(error, "tcgetattr");
    ::cfmakeraw(&t);
    if (::tcsetattr(slave_, TCSANOW, &t) != 0) return failWith(error, "tcsetattr");
    if (!setNonBlocking(link_)) return failWith(error, "fcntl");
    // The slave stays open here, so no hang-up reaches the master when a client ends: watch its closes.
    closes_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (closes_ < 0 || ::inotify_add_watch(closes_, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
        return failWith(error, "inotify");
    return true;
}

void UnitServer::plugPtyInAgain() {
    QString error;
    if (!openPtyPair(&error)) {
        std::fprintf(stderr, "kestrova-unit: cannot plug the cable in again: %s\n", qPrintable(error));
        closeLink();
        return;
    }
    if (addressChanged_) addressChanged_(address());
}

void UnitServer::clientClosed() {
    char events[4096];
    while (::read(closes_, events, sizeof events) > 0) {
    }
    // A client that was killed never undid TIOCEXCL, and the slave held open here would keep the tty
    // exclusive for every later client. A live client also holds its lock on the tty (a refused second copy
    // closing its own descriptor must not free the first one's tty): no lock, no client.
    int exclusive = 0;
    if (slave_ < 0 || ::ioctl(slave_, TIOCGEXCL, &exclusive) != 0 || !exclusive) return;
    if (::flock(slave_, LOCK_EX | LOCK_NB) != 0) return;
    ::ioctl(slave_, TIOCNXCL);
    ::flock(slave_, LOCK_UN);
}

bool UnitServer::listenUnix(const QString& path, QString* error) {
    const QByteArray native = path.toLocal8Bit();
    const auto fail = [error, &path](const QString& what) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, what);
        return false;
    };
    const auto failErrno = [&fail](const char* what) {
        return fail(
            QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))));
    };
    sockaddr_un addr{};
    if (native.isEmpty() || size_t(native.size()) >= sizeof addr.sun_path)
        return fail(QStringLiteral("not a usable socket path"));
    // Replace only a socket left by an earlier run; never delete a file that happens to have this name.
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return fail(QStringLiteral("exists and is not a socket"));
        if (::unlink(native.constData()) != 0) return failErrno("unlink");
    }
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return failErrno("pipe");
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0) return failErrno("socket");
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    // Only this user may connect: the cable is ours.
    const mode_t old = ::umask(0077);
    const int bound = ::bind(listen_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0) {
        const int err = errno;
        ::close(std::exchange(listen_, -1));
        errno = err;
        return failErrno("bind");
    }
    endpoint_ = path;
    if (::listen(listen_, 1) != 0) return failErrno("listen");
    unit_.setOutputSink([this](const QByteArray& bytes) { fromUnit(bytes); });
    return true;
}

QString UnitServer::address() const {
    if (listen_ >= 0) return QStringLiteral("socket:") + endpoint_;
    const uint32_t id = unit_.deviceId();
    return QStringLiteral("tty:%1?vid=%2&pid=%3").arg(endpoint_, hex4(id >> 16), hex4(id & 0xFFFF));
}

void UnitServer::stop() {
    stopping_ = true;
    if (wake_[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t r = ::write(wake_[1], &b, 1);
    }
}

// Called under the unit's lock, on the serving thread (or by whoever feeds the unit).
void UnitServer::fromUnit(const QByteArray& bytes) {
    std::lock_guard lock(outMutex_);
    out_.push_back({linkArrival(model_, downFree_, bytes.size()), bytes});
}

void UnitServer::flushOut() {
    std::unique_lock lock(outMutex_);
    const Clock::time_point now = Clock::now();
    while (link_ >= 0 && !out_.empty() && out_.front().at <= now) {
        QByteArray& b = out_.front().bytes;
        // MSG_NOSIGNAL: a client that has gone must not end this program with SIGPIPE.
        const ssize_t n = listen_ >= 0 ? ::send(link_, b.constData(), size_t(b.size()), MSG_NOSIGNAL)
                                       : ::write(link_, b.constData(), size_t(b.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return; // the client has not read yet; poll says when it has room
            lock.unlock();
            closeLink(); // the client has gone
            return;
        }
        if (WireTrace* trace = activeWireTrace())
            trace->received(reinterpret_cast<const uint8_t*>(b.constData()), int(n));
        b.remove(0, n);
        if (b.isEmpty()) out_.pop_front();
    }
}

void UnitServer::closeLink() {
    // For a pty, closing both ends hangs the client's tty up: every call it makes from now on fails. For a
    // socket, the client sees the connection end (QEMU detaches its USB device).
    for (int* fd : {&closes_, &link_, &slave_})
        if (*fd >= 0) ::close(std::exchange(*fd, -1));
    dropInFlight();
}

void UnitServer::dropInFlight() {
    std::lock_guard lock(outMutex_);
    out_.clear();
    in_.clear();
}

void UnitServer::accept() {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return; // EAGAIN, or a client that gave up meanwhile
    link_ = fd;
    dropInFlight(); // what the unit sent while unplugged went nowhere
    if (plugIn_) plugIn_();
}

void UnitServer::readLink(std::vector<char>& buf) {
    const ssize_t n = ::read(link_, buf.data(), buf.size());
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        if (listen_ >= 0) closeLink(); // the socket's client went away; a pty's slave is ours and stays
        return;
    }
    if (n < 0) return;
    // The trace reads from the program's side in both programs: what the unit reads was sent to it.
    if (WireTrace* trace = activeWireTrace())
        trace->sent(reinterpret_cast<const uint8_t*>(buf.data()), int(n));
    QByteArray bytes(buf.data(), qsizetype(n));
    if (model_.latencyMs > 0 || model_.bytesPerSecond > 0)
        in_.push_back({linkArrival(model_, upFree_, bytes.size()), bytes});
    else
        unit_.receive(bytes);
}

int UnitServer::pollTimeoutMs(Clock::time_point now, bool pendingOut) {
    std::optional<Clock::time_point> wake = unit_.nextDeadline();
    const auto earlier = [&wake](Clock::time_point t) { wake = wake ? std::min(*wake, t) : t; };
    if (!in_.empty()) earlier(in_.front().at);
    // Bytes that were due at `now` wait for POLLOUT; any others wake the poll when they fall due. Both are
    // judged at the same instant: bytes falling due in between would otherwise wait for neither.
    if (!pendingOut) {
        std::lock_guard lock(outMutex_);
        if (!out_.empty()) earlier(out_.front().at);
    }
    if (!wake) return -1;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
    return int(std::clamp<long long>(ms, 0, 1 << 30));
}

void UnitServer::serve() {
    std::vector<char> buf(kReadChunk);
    while (!stopping_) {
        if (link_ >= 0 && unit_.cablePulled()) closeLink();
        if (pty_ && link_ < 0 && !unit_.cablePulled()) plugPtyInAgain();
        const Clock::time_point now = Clock::now();
        bool pendingOut = false;
        {
            std::lock_guard lock(outMutex_);
            pendingOut = !out_.empty() && out_.front().at <= now;
        }
        // The second descriptor: the link when there is one, else the socket that waits for the next client.
        pollfd fds[3] = {{wake_[0], POLLIN, 0}, {-1, 0, 0}, {closes_, POLLIN, 0}};
        if (link_ >= 0)
            fds[1] = {link_, short(POLLIN | (pendingOut ? POLLOUT : 0)), 0};
        else if (listen_ >= 0)
            fds[1] = {listen_, POLLIN, 0};
        // An unplugged pty waits for the fault to be cleared, which no descriptor tells.
        int timeout = pollTimeoutMs(now, pendingOut);
        if (pty_ && link_ < 0) timeout = timeout < 0 ? kUnpluggedPollMs : std::min(timeout, kUnpluggedPollMs);
        const int r = ::poll(fds, 3, timeout);
        if (r > 0 && closes_ >= 0 && (fds[2].revents & POLLIN)) clientClosed();
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && (fds[0].revents & POLLIN)) {
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        if (stopping_) break;
        if (r > 0 && fds[1].fd == listen_ && listen_ >= 0 && link_ < 0 && (fds[1].revents & POLLIN))
            accept();
        else if (r > 0 && fds[1].fd >= 0 && fds[1].fd == link_ && (fds[1].revents & (POLLIN | POLLHUP)))
            readLink(buf);
        while (!in_.empty() && in_.front().at <= Clock::now()) {
            const QByteArray bytes = std::move(in_.front().bytes);
            in_.pop_front();
            unit_.receive(bytes);
        }
        unit_.tick();
        flushOut();
    }
}
