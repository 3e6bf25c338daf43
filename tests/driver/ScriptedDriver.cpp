#include "ScriptedDriver.h"

void ScriptedDriver::feed(const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    rx_.insert(rx_.end(), bytes.begin(), bytes.end());
}

QByteArray ScriptedDriver::written() const {
    std::lock_guard lock(mutex_);
    QByteArray all;
    for (const QByteArray& w : writes_)
        all += w;
    return all;
}

QList<QByteArray> ScriptedDriver::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void ScriptedDriver::clearWritten() {
    std::lock_guard lock(mutex_);
    writes_.clear();
}

int ScriptedDriver::queued() const {
    std::lock_guard lock(mutex_);
    return int(rx_.size());
}

FtStatus ScriptedDriver::open(int) {
    if (failOpen) {
        lastError_ = "no device";
        return FT_DEVICE_NOT_FOUND;
    }
    open_ = true;
    return FT_OK;
}

FtStatus ScriptedDriver::close() {
    open_ = false;
    return FT_OK;
}

FtStatus ScriptedDriver::getDeviceInfo(uint32_t* id) {
    if (failInfo) return FT_IO_ERROR;
    *id = deviceId;
    return FT_OK;
}

FtStatus ScriptedDriver::purge(uint32_t mask) {
    if (failPurge) return FT_IO_ERROR;
    std::lock_guard lock(mutex_);
    if (mask & FT_PURGE_RX) {
        purgedBytes_ += int(rx_.size());
        rx_.clear();
        ++purgeRx_;
    }
    return FT_OK;
}

FtStatus ScriptedDriver::setLatencyTimer(uint8_t ms) {
    if (failLatency) return FT_INVALID_PARAMETER;
    latency_ = ms;
    return FT_OK;
}

FtStatus ScriptedDriver::setTimeouts(uint32_t, uint32_t) {
    return failTimeouts ? FT_IO_ERROR : FT_OK;
}

FtStatus ScriptedDriver::write(const uint8_t* buf, uint32_t n, uint32_t* written) {
    if (failWrite) return FT_IO_ERROR;
    QByteArray bytes(reinterpret_cast<const char*>(buf), int(n));
    {
        std::lock_guard lock(mutex_);
        writes_.append(bytes);
    }
    *written = n;
    // Runs after the lock's scope ends, so a slow handler does not hold up other threads' feed()
    // or read().
    if (onWrite) onWrite(*this, bytes);
    return FT_OK;
}

FtStatus ScriptedDriver::read(uint8_t* buf, uint32_t n, uint32_t* got) {
    if (failRead) return FT_IO_ERROR;
    std::lock_guard lock(mutex_);
    uint32_t k = 0;
    // Never waits for more bytes: with 3 queued and n = 5, *got is 3 and the status is still
    // FT_OK; an empty queue gives 0.
    while (k < n && !rx_.empty()) {
        buf[k++] = rx_.front();
        rx_.pop_front();
    }
    *got = k;
    return FT_OK;
}

FtStatus ScriptedDriver::getQueueStatus(uint32_t* rxQueued) {
    if (failQueue) return FT_IO_ERROR;
    std::lock_guard lock(mutex_);
    *rxQueued = uint32_t(rx_.size());
    return FT_OK;
}

// Opening happens before the caller has the driver, so fail flags set through *driver affect only
// later calls.
std::unique_ptr<TFtdiUSB> openScriptedUsb(ScriptedDriver** driver) {
    auto d = std::make_unique<ScriptedDriver>();
    *driver = d.get();
    auto usb = std::make_unique<TFtdiUSB>(std::move(d));
    if (usb->OpenDevice() != 0) return nullptr;
    return usb;
}
