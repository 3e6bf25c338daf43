#pragma once
// The virtual unit: a model of the unit's firmware that reads the bytes the PC writes and produces the bytes
// the unit sends, byte for byte as the unit does (see protocol/Protocol.h). Thread-safe: every call takes the
// unit's lock. The in-process backend (SimBackend.h), kestrova-unit and the tests drive it.

#include "ScreenMode.h"
#include "UnitFaults.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class UnitCore;

class VirtualUnit : public QObject {
    Q_OBJECT
public:
    using Fault = UnitFault;
    using Clock = std::chrono::steady_clock;
    static constexpr int DefaultStreamTimeoutMs = 5000;

    explicit VirtualUnit(QObject* parent = nullptr);
    ~VirtualUnit() override;

    /// Back to the state of a new unit (empty slots and flash, photo-frame screen, no faults, default
    /// identity and time-out); the output sink and the line observer stay.
    void reset();

    // ---- link side ----
    /// Bytes from the PC. What the unit answers goes to the output sink (or waits for takeOutput()).
    void receive(const uint8_t* data, size_t n);
    void receive(const QByteArray& bytes);
    using OutputSink = std::function<void(const QByteArray&)>;
    /// Called, under the unit's lock, with every piece the unit sends; null collects it for takeOutput().
    void setOutputSink(OutputSink sink);
    QByteArray takeOutput();
    /// When the host must call tick(): the stream, capture or partial line under way times out then.
    std::optional<Clock::time_point> nextDeadline() const;
    /// Applies time-outs that are due (a stream is abandoned, nothing stored; the unit reads lines again).
    void tick();
    /// A pause in a stream longer than this abandons it (default 5000 ms; tests shrink it).
    void setStreamTimeoutMs(int ms);
    int streamTimeoutMs() const;
    /// Called (outside the lock) with each command line received, without preamble.
    void setLineObserver(std::function<void(const QByteArray&)> observer);

    // ---- identity ----
    void setIdentity(uint16_t vendorId, uint16_t productId);
    /// vendor << 16 | product, as the bridge reports it (WrongIdentity included).
    uint32_t deviceId() const;

    // ---- screen mode ----
    void setMode(ScreenMode mode);
    ScreenMode mode() const;

    // ---- photo slots ----
    bool slotOccupied(int slot1to4) const;
    /// The stored 640 x 360 photo of slot 1..5 (5 = demo picture) as pixel-stream bytes; empty if none.
    QByteArray slotPhoto(int slot1to5) const;
    QImage slotPhotoImage(int slot1to5) const; ///< null if none
    /// Stores (or with a null image clears) a slot's photo, as a download would.
    void setSlotPhoto(int slot1to5, const QImage& photo);

    // ---- screen ----
    QImage screenImage() const;     ///< 640 x 480, true colours
    QByteArray screenBytes() const; ///< the 614400 stored bytes, top row first, as "Q" sends them

    // ---- flash ----
    QByteArray flashPart(int n) const;  ///< part 0..32 as written; empty if never written
    QByteArray iconSet(int kind) const; ///< 0 normal ("IW"), 1 maintenance ("MW"): its five parts in order
    QByteArray font() const;
    bool fontWritten() const;

    // ---- history ----
    /// Records end at 23:59 of this day (default: the records at the current time).
    void setHistoryLastDay(QDate day);
    /// Sets the unit's clock: its history becomes the records it holds at that minute.
    void setClock(const QDateTime& clock);
    /// Slot 0..1290 as the unit answers it without faults: a CSV data line or "INVALID".
    QByteArray historyRecord(int slot) const;

    // ---- what it received and did ----
    QList<QByteArray> receivedLines() const; ///< command texts without preamble, oldest first
    void clearReceivedLines();
    QStringList events() const; ///< what the unit did (streams stored or abandoned, faults applied)
    /// The command lines and events that came after *cursor (0 at first); moves the cursor on. For a log
    /// view.
    QList<QByteArray> receivedLinesSince(qint64* cursor) const;
    QStringList eventsSince(qint64* cursor) const;

    // ---- faults ----
    void injectFault(Fault fault, int param = 0);
    void clearFaults();
    bool hasFault(Fault fault) const;
    bool cablePulled() const;
    bool stalled() const;

Q_SIGNALS:
    /// Something the panel shows changed (screen, mode, slots, log). Emitted from the feeding thread.
    void changed();

private:
    void flushLocked();

    mutable std::mutex mutex_;
    std::unique_ptr<UnitCore> core_;
    OutputSink sink_;
    QByteArray pending_;
    std::function<void(const QByteArray&)> observer_;
};
