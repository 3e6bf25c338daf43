#pragma once
// The "sim" driver: a worker thread feeds the unit with what was written and applies the unit's time-outs;
// the unit's answers land in a receive queue that read, getQueueStatus and waitReadable serve. Waits block on
// condition variables. A pulled cable (the unit's fault) makes every call fail.

#include "DeviceDriver.h"
#include "SimBackend.h"

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class VirtualUnit;

class SimDriver : public DeviceDriver {
public:
    SimDriver(VirtualUnit& unit, SimLinkModel model);
    ~SimDriver() override;

    FtStatus open(int index) override;
    FtStatus close() override;
    FtStatus getDeviceInfo(uint32_t* id) override;
    FtStatus purge(uint32_t mask) override;
    FtStatus setLatencyTimer(uint8_t ms) override;
    FtStatus setTimeouts(uint32_t readMs, uint32_t writeMs) override;
    FtStatus write(const uint8_t* buf, uint32_t n, uint32_t* written) override;
    FtStatus read(uint8_t* buf, uint32_t n, uint32_t* got) override;
    FtStatus getQueueStatus(uint32_t* rxQueued) override;
    void waitReadable(int timeoutMs) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Piece {
        Clock::time_point at; ///< when it has crossed the link
        QByteArray bytes;
    };

    FtStatus usable(); ///< FT_OK, or the failure of a closed device or a pulled cable
    void run();        ///< the worker
    void fromUnit(const QByteArray& bytes);
    uint32_t readyLocked(Clock::time_point now) const;
    std::optional<Clock::time_point> nextArrivalLocked() const;

    VirtualUnit& unit_;
    const SimLinkModel model_;
    std::mutex mutex_;
    std::condition_variable workCv_, rxCv_;
    std::deque<Piece> toUnit_, toPc_;
    size_t toPcOffset_ = 0; ///< bytes of toPc_.front() already read
    Clock::time_point upFree_{}, downFree_{};
    uint32_t readTimeoutMs_ = 20000;
    bool open_ = false, stopping_ = false;
    std::thread worker_;
};
