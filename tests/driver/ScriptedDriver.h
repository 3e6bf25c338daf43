#pragma once
// An in-memory driver for tests: records what was written, serves what the test queued, fails on demand.

#include "DeviceDriver.h"
#include "FtdiUSB.h"

#include <QByteArray>
#include <QList>
#include <deque>
#include <functional>
#include <mutex>

class ScriptedDriver : public DeviceDriver {
public:
    // What the test controls.
    uint32_t deviceId = 0x04036001;
    bool failOpen = false, failInfo = false, failPurge = false, failWrite = false, failRead = false,
         failQueue = false, failLatency = false, failTimeouts = false;
    /// Called after every write with the bytes written; may queue replies with feed().
    std::function<void(ScriptedDriver&, const QByteArray&)> onWrite;

    void feed(const QByteArray& bytes);
    QByteArray written() const;
    QList<QByteArray> writes() const; ///< one entry per write call
    void clearWritten();
    int purgeRxCount() const { return purgeRx_; }
    /// Bytes the unit had sent that a purge dropped unread.
    int purgedBytes() const { return purgedBytes_; }
    int queued() const;
    uint8_t latency() const { return latency_; }
    bool isOpen() const { return open_; }

    FtStatus open(int index) override;
    FtStatus close() override;
    FtStatus getDeviceInfo(uint32_t* id) override;
    FtStatus purge(uint32_t mask) override;
    FtStatus setLatencyTimer(uint8_t ms) override;
    FtStatus setTimeouts(uint32_t readMs, uint32_t writeMs) override;
    FtStatus write(const uint8_t* buf, uint32_t n, uint32_t* written) override;
    FtStatus read(uint8_t* buf, uint32_t n, uint32_t* got) override;
    FtStatus getQueueStatus(uint32_t* rxQueued) override;

private:
    mutable std::recursive_mutex mutex_;
    std::deque<uint8_t> rx_;
    QList<QByteArray> writes_;
    int purgeRx_ = 0;
    int purgedBytes_ = 0;
    uint8_t latency_ = 16;
    bool open_ = false;
};

/// A device link opened over a new scripted driver (tests); *driver receives the driver. Null if it did not
/// open.
std::unique_ptr<TFtdiUSB> openScriptedUsb(ScriptedDriver** driver);
