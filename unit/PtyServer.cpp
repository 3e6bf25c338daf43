#include "PtyServer.h"

#include "VirtualUnit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr size_t kReadChunk = 65536;

QString hex4(unsigned v) {
    return QStringLiteral("0x%1").arg(v, 4, 16, QLatin1Char('0'));
}
} // namespace

PtyServer::PtyServer(VirtualUnit& unit, SimLinkModel model) : unit_(unit), model_(model) {}

PtyServer::~PtyServer() {
    unit_.setOutputSink(nullptr);
    for (int fd : {master_, slave_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

bool PtyServer::open(QString* error) {
    const auto fail = [error](const char* what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what),
                                                  QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return fail("pipe");
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return fail("grantpt");
    const char* name = ::ptsname(master_);
    if (!name) return fail("ptsname");
    slavePath_ = QString::fromLocal8Bit(name);
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return fail("open slave");
    // A raw byte pipe: no echo, no CR/LF translation, no signals from control bytes.
    termios t{};
    if (::tcgetattr(slave_, &t) != 0) return fail("tcgetattr");
    ::cfmakeraw(&t);
    if (::tcsetattr(slave_, TCSANOW, &t) != 0) return fail("tcsetattr");
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");
    unit_.setOutputSink([this](const QByteArray& bytes) { fromUnit(bytes); });
    return true;
}

QString PtyServer::address() const {
    const uint32_t id = unit_.deviceId();
    return QStringLiteral("tty:%1?vid=%2&pid=%3").arg(slavePath_, hex4(id >> 16), hex4(id & 0xFFFF));
}

void PtyServer::stop() {
    stopping_ = true;
    if (wake_[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t r = ::write(wake_[1], &b, 1);
    }
}

// Called under the unit's lock, on the serving thread (or by whoever feeds the unit).
void PtyServer::fromUnit(const QByteArray& bytes) {
    std::lock_guard lock(outMutex_);
    out_.push_back({linkArrival(model_, downFree_, bytes.size()), bytes});
}

void PtyServer::flushOut() {
    std::lock_guard lock(outMutex_);
    const Clock::time_point now = Clock::now();
    while (master_ >= 0 && !out_.empty() && out_.front().at <= now) {
        QByteArray& b = out_.front().bytes;
        const ssize_t n = ::write(master_, b.constData(), size_t(b.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return; // EAGAIN: the client has not read yet; poll says when it has room
        }
        b.remove(0, n);
        if (b.isEmpty()) out_.pop_front();
    }
}

void PtyServer::pullCable() {
    // Closing both ends hangs the client's tty up: every call it makes from now on fails.
    for (int* fd : {&master_, &slave_})
        if (*fd >= 0) ::close(std::exchange(*fd, -1));
    std::lock_guard lock(outMutex_);
    out_.clear();
    in_.clear();
}

int PtyServer::pollTimeoutMs() {
    std::optional<Clock::time_point> wake = unit_.nextDeadline();
    const auto earlier = [&wake](Clock::time_point t) { wake = wake ? std::min(*wake, t) : t; };
    if (!in_.empty()) earlier(in_.front().at);
    {
        std::lock_guard lock(outMutex_);
        if (!out_.empty() && out_.front().at > Clock::now()) earlier(out_.front().at);
    }
    if (!wake) return -1;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now()).count();
    return int(std::clamp<long long>(ms, 0, 1 << 30));
}

void PtyServer::serve() {
    std::vector<char> buf(kReadChunk);
    while (!stopping_) {
        if (master_ >= 0 && unit_.cablePulled()) pullCable();
        bool pendingOut = false;
        {
            std::lock_guard lock(outMutex_);
            pendingOut = !out_.empty() && out_.front().at <= Clock::now();
        }
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {master_, short(POLLIN | (pendingOut ? POLLOUT : 0)), 0}};
        const int r = ::poll(fds, master_ >= 0 ? 2 : 1, pollTimeoutMs());
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && (fds[0].revents & POLLIN)) {
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        if (stopping_) break;
        if (master_ >= 0 && r > 0 && (fds[1].revents & POLLIN)) {
            const ssize_t n = ::read(master_, buf.data(), buf.size());
            if (n > 0) {
                QByteArray bytes(buf.data(), qsizetype(n));
                if (model_.latencyMs > 0 || model_.bytesPerSecond > 0)
                    in_.push_back({linkArrival(model_, upFree_, bytes.size()), bytes});
                else
                    unit_.receive(bytes);
            }
        }
        while (!in_.empty() && in_.front().at <= Clock::now()) {
            const QByteArray bytes = std::move(in_.front().bytes);
            in_.pop_front();
            unit_.receive(bytes);
        }
        unit_.tick();
        flushOut();
    }
}
