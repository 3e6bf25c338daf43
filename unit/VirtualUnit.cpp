#include "VirtualUnit.h"

#include "UnitCore.h"

#include "PartSizes.h"
#include "Protocol.h"

#include <algorithm>

namespace {
// Slot 0 is refused because shownSlot uses it for "no photo".
bool validSlot(int slot) {
    return slot >= 1 && slot <= proto::DemoSlot;
}
} // namespace

VirtualUnit::VirtualUnit(QObject* parent) : QObject(parent), core_(std::make_unique<UnitCore>()) {}
// Defaulted here, where UnitCore is a complete type, as destroying the unique_ptr needs.
VirtualUnit::~VirtualUnit() = default;

// The new core drops photos, font, history and faults together, and unsent answers go with them.
// The sink and the observer belong to this object and stay connected.
void VirtualUnit::reset() {
    {
        std::lock_guard lock(mutex_);
        core_ = std::make_unique<UnitCore>();
        pending_.clear();
    }
    // Emitted outside the lock, because a directly connected slot may call a getter that takes it.
    Q_EMIT changed();
}

void VirtualUnit::flushLocked() {
    QByteArray out = core_->takeOutput();
    // Nothing the unit says reaches a PC whose cable is out.
    if (out.isEmpty() || core_->cablePulled) return;
    if (sink_)
        sink_(out);
    else
        pending_ += out;
}

void VirtualUnit::receive(const uint8_t* data, size_t n) {
    std::vector<QByteArray> lines;
    {
        std::lock_guard lock(mutex_);
        core_->receive(data, n, Clock::now());
        lines = core_->takeNewLines();
    }
    // The observer sees a line before its answer leaves: a fault it injects on that line (a pulled cable)
    // keeps the answer from the PC whatever the threads' timing, as on a unit whose cable went with the line.
    if (!lines.empty()) {
        std::function<void(const QByteArray&)> observer;
        {
            std::lock_guard lock(mutex_);
            observer = observer_;
        }
        if (observer)
            for (const QByteArray& l : lines)
                observer(l);
    }
    {
        std::lock_guard lock(mutex_);
        flushLocked();
    }
    Q_EMIT changed();
}

void VirtualUnit::receive(const QByteArray& bytes) {
    receive(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

// Answers gathered while there was no sink are handed over at once, ahead of newer ones. A null
// sink makes output collect in pending_ again.
void VirtualUnit::setOutputSink(OutputSink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    if (sink_ && !pending_.isEmpty()) sink_(std::exchange(pending_, QByteArray()));
}

QByteArray VirtualUnit::takeOutput() {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, QByteArray());
}

std::optional<VirtualUnit::Clock::time_point> VirtualUnit::nextDeadline() const {
    std::lock_guard lock(mutex_);
    return core_->deadline();
}

void VirtualUnit::tick() {
    {
        std::lock_guard lock(mutex_);
        const auto due = core_->deadline();
        if (!due || Clock::now() < *due) return;
        core_->expire(Clock::now());
        flushLocked();
    }
    Q_EMIT changed();
}

void VirtualUnit::setStreamTimeoutMs(int ms) {
    std::lock_guard lock(mutex_);
    // Zero and negative values become 1 ms.
    core_->streamTimeoutMs = std::max(1, ms);
}

int VirtualUnit::streamTimeoutMs() const {
    std::lock_guard lock(mutex_);
    return core_->streamTimeoutMs;
}

void VirtualUnit::setLineObserver(std::function<void(const QByteArray&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void VirtualUnit::setIdentity(uint16_t vendorId, uint16_t productId) {
    std::lock_guard lock(mutex_);
    core_->vendorId = vendorId;
    core_->productId = productId;
}

uint32_t VirtualUnit::deviceId() const {
    std::lock_guard lock(mutex_);
    return core_->deviceId();
}

void VirtualUnit::setMode(ScreenMode mode) {
    {
        std::lock_guard lock(mutex_);
        core_->setMode(mode);
    }
    Q_EMIT changed();
}

ScreenMode VirtualUnit::mode() const {
    std::lock_guard lock(mutex_);
    return core_->mode;
}

bool VirtualUnit::slotOccupied(int slot) const {
    std::lock_guard lock(mutex_);
    // Narrower than validSlot(): only slots 1 to 4 are reported here.
    return slot >= 1 && slot <= 4 && !core_->photos[size_t(slot)].isEmpty();
}

QByteArray VirtualUnit::slotPhoto(int slot) const {
    std::lock_guard lock(mutex_);
    return validSlot(slot) ? core_->photos[size_t(slot)] : QByteArray();
}

QImage VirtualUnit::slotPhotoImage(int slot) const {
    // slotPhoto() takes the lock itself; the conversion then works on the copy without holding up
    // the unit.
    const QByteArray bytes = slotPhoto(slot);
    if (bytes.isEmpty()) return {};
    return Canvas::fromBytes(bytes, proto::PhotoWidth, proto::PhotoHeight).toImage();
}

void VirtualUnit::setSlotPhoto(int slot, const QImage& photo) {
    if (!validSlot(slot)) return;
    // Scaling is done before locking and ignores the aspect ratio. A null image empties the slot.
    const QByteArray bytes =
        photo.isNull() ? QByteArray()
                       : Canvas::fromImage(photo.scaled(proto::PhotoWidth, proto::PhotoHeight)).toBytes();
    {
        std::lock_guard lock(mutex_);
        core_->photos[size_t(slot)] = bytes;
        if (core_->shownSlot == slot || core_->mode == ScreenMode::Demo) core_->redrawModeScreen();
    }
    Q_EMIT changed();
}

QImage VirtualUnit::screenImage() const {
    std::lock_guard lock(mutex_);
    return core_->screen.toImage();
}

QByteArray VirtualUnit::screenBytes() const {
    std::lock_guard lock(mutex_);
    return core_->screen.toBytes();
}

QByteArray VirtualUnit::flashPart(int n) const {
    std::lock_guard lock(mutex_);
    return n >= 0 && n < parts::PartCount ? core_->flash[size_t(n)] : QByteArray();
}

// All or nothing: one unwritten part makes the whole set empty, so a caller never gets a set with
// a gap.
QByteArray VirtualUnit::iconSet(int kind) const {
    if (kind != 0 && kind != 1) return {};
    std::lock_guard lock(mutex_);
    QByteArray all;
    for (int i = 0; i < parts::IconSetParts; ++i) {
        const QByteArray& p = core_->flash[size_t(parts::IconSetFirst[kind] + i)];
        if (p.isEmpty()) return {};
        all += p;
    }
    return all;
}

QByteArray VirtualUnit::font() const {
    std::lock_guard lock(mutex_);
    return core_->font;
}

bool VirtualUnit::fontWritten() const {
    std::lock_guard lock(mutex_);
    return core_->fontWritten;
}

void VirtualUnit::setHistoryLastDay(QDate day) {
    std::lock_guard lock(mutex_);
    core_->history = UnitHistory(day);
}

void VirtualUnit::setClock(const QDateTime& clock) {
    std::lock_guard lock(mutex_);
    core_->history = UnitHistory(clock);
}

QByteArray VirtualUnit::historyRecord(int slot) const {
    std::lock_guard lock(mutex_);
    // The range is checked here because UnitHistory::record() throws for a slot outside its table.
    return slot >= 0 && slot < proto::HistorySlots ? core_->history.record(slot) : QByteArray();
}

QList<QByteArray> VirtualUnit::receivedLines() const {
    std::lock_guard lock(mutex_);
    return QList<QByteArray>(core_->received.begin(), core_->received.end());
}

QList<QByteArray> VirtualUnit::receivedLinesSince(qint64* cursor) const {
    std::lock_guard lock(mutex_);
    // first is the running number of the oldest line still kept. With 120 received and 100 kept it
    // is 20: a cursor of 5 is raised to 20 and gets all 100, a cursor of 110 gets the last 10.
    const qint64 first = core_->receivedTotal - qint64(core_->received.size());
    const qint64 from = std::clamp(*cursor, first, core_->receivedTotal);
    *cursor = core_->receivedTotal;
    return QList<QByteArray>(core_->received.begin() + (from - first), core_->received.end());
}

QStringList VirtualUnit::eventsSince(qint64* cursor) const {
    std::lock_guard lock(mutex_);
    const qint64 first = core_->eventsTotal - core_->events.size();
    const qint64 from = std::clamp(*cursor, first, core_->eventsTotal);
    *cursor = core_->eventsTotal;
    return core_->events.mid(from - first);
}

void VirtualUnit::clearReceivedLines() {
    std::lock_guard lock(mutex_);
    // receivedTotal is left alone, so cursors held by callers stay valid and the next lines still
    // count as new.
    core_->received.clear();
}

QStringList VirtualUnit::events() const {
    std::lock_guard lock(mutex_);
    return core_->events;
}

void VirtualUnit::injectFault(Fault fault, int param) {
    {
        std::lock_guard lock(mutex_);
        core_->injectFault(fault, param);
    }
    Q_EMIT changed();
}

void VirtualUnit::clearFaults() {
    {
        std::lock_guard lock(mutex_);
        core_->clearFaults();
    }
    Q_EMIT changed();
}

bool VirtualUnit::hasFault(Fault fault) const {
    std::lock_guard lock(mutex_);
    return core_->hasFault(fault);
}

// UnitServer::serve() asks this on every pass: true closes the link, and false lets an unplugged
// pty be opened again.
bool VirtualUnit::cablePulled() const {
    std::lock_guard lock(mutex_);
    return core_->cablePulled;
}

bool VirtualUnit::stalled() const {
    std::lock_guard lock(mutex_);
    return core_->stalled;
}
