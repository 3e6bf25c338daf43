#include "SimDriver.h"

#include "VirtualUnit.h"

#include <algorithm>
#include <cstring>

namespace {
// The driver whose receive queue gets the unit's answers: the unit has one cable.
std::mutex ownerMutex;
SimDriver* owner = nullptr;
} // namespace

SimDriver::SimDriver(VirtualUnit& unit, SimLinkModel model) : unit_(unit), model_(model) {}

SimDriver::~SimDriver() {
    if (open_) close();
}

FtStatus SimDriver::usable() {
    // Asked before taking mutex_: the unit's lock is taken first wherever both are held.
    if (unit_.cablePulled()) {
        lastError_ = "virtual unit: cable pulled";
        return FT_IO_ERROR;
    }
    std::lock_guard lock(mutex_);
    return open_ ? FT_OK : FT_INVALID_HANDLE;
}

FtStatus SimDriver::open(int index) {
    if (index != 0 || unit_.cablePulled()) {
        lastError_ = "virtual unit: no device";
        return FT_DEVICE_NOT_FOUND;
    }
    {
        std::lock_guard lock(mutex_);
        if (open_) return FT_DEVICE_NOT_OPENED;
        open_ = true;
        stopping_ = false;
        toUnit_.clear();
        toPc_.clear();
        toPcOffset_ = 0;
    }
    {
        std::lock_guard lock(ownerMutex);
        owner = this;
    }
    unit_.takeOutput(); // what it said while no cable was in is lost
    unit_.setOutputSink([this](const QByteArray& bytes) { fromUnit(bytes); });
    worker_ = std::thread([this] { run(); });
    return FT_OK;
}

FtStatus SimDriver::close() {
    {
        std::lock_guard lock(mutex_);
        if (!open_) return FT_INVALID_HANDLE;
        open_ = false;
        stopping_ = true;
    }
    workCv_.notify_all();
    rxCv_.notify_all();
    if (worker_.joinable()) worker_.join();
    // What was written before the close still reaches the unit (the closing "K" above all), as the bytes
    // already on the wire of a real link do.
    std::deque<Piece> inFlight;
    {
        std::lock_guard lock(mutex_);
        inFlight.swap(toUnit_);
    }
    for (const Piece& p : inFlight)
        unit_.receive(p.bytes);
    {
        std::lock_guard lock(ownerMutex);
        if (owner == this) {
            owner = nullptr;
            unit_.setOutputSink(nullptr);
        }
    }
    return FT_OK;
}

FtStatus SimDriver::getDeviceInfo(uint32_t* id) {
    if (const FtStatus s = usable(); s != FT_OK) return s;
    *id = unit_.deviceId();
    return FT_OK;
}

FtStatus SimDriver::purge(uint32_t mask) {
    if (const FtStatus s = usable(); s != FT_OK) return s;
    std::lock_guard lock(mutex_);
    if (mask & FT_PURGE_RX) {
        // Only what has arrived is purged; what is still on the way arrives afterwards, as on a real link.
        const Clock::time_point now = Clock::now();
        while (!toPc_.empty() && toPc_.front().at <= now)
            toPc_.pop_front();
        toPcOffset_ = 0;
    }
    if (mask & FT_PURGE_TX) {
        const Clock::time_point now = Clock::now();
        std::erase_if(toUnit_, [now](const Piece& p) { return p.at > now; });
    }
    return FT_OK;
}

FtStatus SimDriver::setLatencyTimer(uint8_t) {
    return usable();
}

FtStatus SimDriver::setTimeouts(uint32_t readMs, uint32_t) {
    if (const FtStatus s = usable(); s != FT_OK) return s;
    std::lock_guard lock(mutex_);
    readTimeoutMs_ = readMs;
    return FT_OK;
}

FtStatus SimDriver::write(const uint8_t* buf, uint32_t n, uint32_t* written) {
    *written = 0;
    if (const FtStatus s = usable(); s != FT_OK) return s;
    {
        std::lock_guard lock(mutex_);
        toUnit_.push_back({linkArrival(model_, upFree_, qsizetype(n)),
                           QByteArray(reinterpret_cast<const char*>(buf), qsizetype(n))});
    }
    workCv_.notify_one();
    *written = n;
    return FT_OK;
}

// Called by the unit, under its lock, with what it sends.
void SimDriver::fromUnit(const QByteArray& bytes) {
    {
        std::lock_guard lock(mutex_);
        if (!open_) return;
        toPc_.push_back({linkArrival(model_, downFree_, bytes.size()), bytes});
    }
    rxCv_.notify_all();
}

uint32_t SimDriver::readyLocked(Clock::time_point now) const {
    uint64_t n = 0;
    for (const Piece& p : toPc_) {
        if (p.at > now) break;
        n += uint64_t(p.bytes.size());
    }
    n -= toPcOffset_;
    return uint32_t(std::min<uint64_t>(n, UINT32_MAX));
}

std::optional<SimDriver::Clock::time_point> SimDriver::nextArrivalLocked() const {
    const Clock::time_point now = Clock::now();
    for (const Piece& p : toPc_)
        if (p.at > now) return p.at;
    return std::nullopt;
}

FtStatus SimDriver::read(uint8_t* buf, uint32_t n, uint32_t* got) {
    *got = 0;
    if (const FtStatus s = usable(); s != FT_OK) return s;
    std::unique_lock lock(mutex_);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_);
    while (open_ && readyLocked(Clock::now()) < n && Clock::now() < deadline) {
        const auto next = nextArrivalLocked();
        rxCv_.wait_until(lock, next ? std::min(*next, deadline) : deadline);
    }
    const Clock::time_point now = Clock::now();
    while (*got < n && !toPc_.empty() && toPc_.front().at <= now) {
        const QByteArray& front = toPc_.front().bytes;
        const size_t take = std::min<size_t>(n - *got, size_t(front.size()) - toPcOffset_);
        std::memcpy(buf + *got, front.constData() + toPcOffset_, take);
        *got += uint32_t(take);
        toPcOffset_ += take;
        if (toPcOffset_ == size_t(front.size())) {
            toPc_.pop_front();
            toPcOffset_ = 0;
        }
    }
    return FT_OK;
}

FtStatus SimDriver::getQueueStatus(uint32_t* rxQueued) {
    *rxQueued = 0;
    if (const FtStatus s = usable(); s != FT_OK) return s;
    std::lock_guard lock(mutex_);
    *rxQueued = readyLocked(Clock::now());
    return FT_OK;
}

void SimDriver::waitReadable(int timeoutMs) {
    if (unit_.cablePulled()) return;
    std::unique_lock lock(mutex_);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    while (open_ && readyLocked(Clock::now()) == 0 && Clock::now() < deadline) {
        const auto next = nextArrivalLocked();
        rxCv_.wait_until(lock, next ? std::min(*next, deadline) : deadline);
    }
}

void SimDriver::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        if (!toUnit_.empty() && toUnit_.front().at <= now) {
            const QByteArray bytes = std::move(toUnit_.front().bytes);
            toUnit_.pop_front();
            lock.unlock();
            unit_.receive(bytes);
            lock.lock();
            continue;
        }
        lock.unlock();
        const auto due = unit_.nextDeadline();
        if (due && *due <= now) {
            unit_.tick();
            lock.lock();
            continue;
        }
        lock.lock();
        std::optional<Clock::time_point> wake = due;
        if (!toUnit_.empty()) wake = wake ? std::min(*wake, toUnit_.front().at) : toUnit_.front().at;
        if (stopping_) break;
        if (wake)
            workCv_.wait_until(lock, *wake);
        else
            workCv_.wait(lock);
    }
}
