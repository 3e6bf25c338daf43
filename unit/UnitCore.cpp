#include "UnitCore.h"

#include "LinkSettings.h"
#include "PartSizes.h"
#include "Protocol.h"

#include <algorithm>

namespace {
const QByteArray kPreamble(CommandPreamble, CommandPreambleLength);

bool isDataCommand(const QByteArray& text) {
    static const char* const names[] = {"TS", "GA", "GI", "GB", "TX", "AR"};
    for (const char* n : names)
        if (text.startsWith(n)) return true;
    return false;
}
} // namespace

UnitCore::UnitCore()
    : screen(proto::ScreenWidth, proto::ScreenHeight), vendorId(uint16_t(ExpectedVendorId)),
      productId(uint16_t(ExpectedProductId)) {
    redrawModeScreen();
}

void UnitCore::event(const QString& text) {
    events.append(text);
    ++eventsTotal;
    while (events.size() > EventsKept)
        events.removeFirst();
}

void UnitCore::record(const QByteArray& text) {
    received.push_back(text);
    ++receivedTotal;
    while (received.size() > size_t(ReceivedLinesKept))
        received.pop_front();
    newLines_.push_back(text);
}

QByteArray UnitCore::takeOutput() {
    return std::exchange(out_, QByteArray());
}
std::vector<QByteArray> UnitCore::takeNewLines() {
    return std::exchange(newLines_, {});
}

uint32_t UnitCore::deviceId() const {
    const uint16_t pid = hasFault(UnitFault::WrongIdentity) ? WrongProductId : productId;
    return uint32_t(vendorId) << 16 | pid;
}

// ---- input ----

void UnitCore::receive(const uint8_t* data, size_t n, Clock::time_point now) {
    if (cablePulled) return;
    expire(now); // a pause longer than the time-out ends what was under way before these bytes count
    lastInput_ = now;
    lastBytes_.append(reinterpret_cast<const char*>(data), qsizetype(n));
    if (lastBytes_.size() > proto::DumpBlock) lastBytes_.remove(0, lastBytes_.size() - proto::DumpBlock);
    for (size_t i = 0; i < n && !cablePulled; ++i)
        consume(data[i]);
}

std::optional<UnitCore::Clock::time_point> UnitCore::deadline() const {
    if (cablePulled || stalled) return std::nullopt;
    if (!stream_ && !capture_ && line_.isEmpty()) return std::nullopt;
    return lastInput_ + std::chrono::milliseconds(streamTimeoutMs);
}

void UnitCore::expire(Clock::time_point now) {
    const auto due = deadline();
    if (!due || now < *due) return;
    if (stream_) {
        abandonStream(QStringLiteral("stream timed out after %1 of %2 bytes; nothing stored")
                          .arg(stream_->received)
                          .arg(stream_->total),
                      true);
    }
    if (capture_) {
        event(QStringLiteral("capture abandoned: no \"K\" after %1 of %2 bytes")
                  .arg(capture_->sent)
                  .arg(capture_->data.size()));
        capture_.reset();
    }
    if (!line_.isEmpty()) {
        event(QStringLiteral("dropped %1 bytes without CR").arg(line_.size()));
        line_.clear();
    }
}

void UnitCore::consume(uint8_t b) {
    if (input_ == Input::Stream)
        streamByte(b);
    else
        lineByte(b);
}

void UnitCore::lineByte(uint8_t b) {
    if (b == '\r') {
        const bool skipped = input_ == Input::Skip;
        input_ = Input::Line;
        const QByteArray line = std::exchange(line_, QByteArray());
        if (!skipped) handleLine(line);
        return;
    }
    if (input_ == Input::Skip) return;
    if (b == '\n' && line_.isEmpty()) return;
    if (line_.size() >= MaxLine) {
        event(QStringLiteral("line longer than %1 bytes dropped").arg(MaxLine));
        line_.clear();
        input_ = Input::Skip;
        return;
    }
    line_.append(char(b));
}

void UnitCore::handleLine(const QByteArray& raw) {
    const bool framed = raw.startsWith(kPreamble);
    const QByteArray text = framed ? raw.mid(kPreamble.size()) : raw;
    if (text.isEmpty()) return; // an empty line is ignored
    if (!framed && !isDataCommand(text)) {
        if (stalled) return;
        event(QStringLiteral("line without preamble refused: %1").arg(QString::fromLatin1(text.left(40))));
        reply("X");
        return;
    }
    record(text);
    if (stalled || countdownStops()) return;
    if (capture_ && text != "K") {
        event(QStringLiteral("capture abandoned by a command after %1 bytes").arg(capture_->sent));
        capture_.reset();
    }
    execute(text);
}

// The stall and cable countdowns run on command lines: the line that finds them at zero is not answered.
bool UnitCore::countdownStops() {
    for (UnitFault f : {UnitFault::PullCable, UnitFault::Stall}) {
        auto it = faults_.find(f);
        if (it == faults_.end()) continue;
        if (it->second > 0) {
            --it->second;
            continue;
        }
        if (f == UnitFault::PullCable) {
            cablePulled = true;
            event(QStringLiteral("cable pulled"));
        } else {
            stalled = true;
            event(QStringLiteral("stalled: answering nothing"));
        }
        stream_.reset();
        capture_.reset();
        input_ = Input::Line;
        out_.clear();
        return true;
    }
    return false;
}

// ---- answers ----

void UnitCore::reply(const QByteArray& line) {
    if (stalled || cablePulled) return;
    QByteArray text = line;
    for (auto it = replyFaultAt_.begin(); it != replyFaultAt_.end();) {
        if (it->second != repliesSent_) {
            ++it;
            continue;
        }
        if (it->first == UnitFault::LongReply)
            text += QByteArray(1200 - std::min<qsizetype>(text.size(), 1199), '#');
        else
            text.insert(std::min<qsizetype>(1, text.size()), QByteArray("\0GARBAGE", 8));
        event(QStringLiteral("fault %1 applied to reply \"%2\"")
                  .arg(unitFaultName(it->first), QString::fromLatin1(line)));
        faults_.erase(it->first);
        it = replyFaultAt_.erase(it);
    }
    ++repliesSent_;
    out_ += text;
    out_ += "\r\n";
}

void UnitCore::replyList(const QList<QByteArray>& lines) {
    for (const QByteArray& l : lines)
        reply(l);
    reply(proto::ListEnd);
}

void UnitCore::sendRaw(const QByteArray& bytes) {
    if (!stalled && !cablePulled) out_ += bytes;
}

// ---- streams ----

void UnitCore::startStream(StreamKind kind, int target, int total, int firstBlock, int block) {
    Stream s;
    s.kind = kind;
    s.target = target;
    s.total = total;
    s.blockSize = firstBlock;
    s.laterBlockSize = block;
    s.data.reserve(total);
    stream_ = std::move(s);
    input_ = Input::Stream;
    probe_.clear();
    if (total == 0) finishStream();
}

void UnitCore::streamByte(uint8_t b) {
    Stream& s = *stream_;
    // A block that begins with the preamble is a command line, not picture data.
    if (s.received == s.blockStart && s.probedAt != s.blockStart) {
        probe_.append(char(b));
        if (b == uint8_t(kPreamble[probe_.size() - 1])) {
            if (probe_.size() < kPreamble.size()) return;
            abandonStream(
                QStringLiteral("command line after %1 of %2 bytes; stream abandoned, nothing stored")
                    .arg(s.received)
                    .arg(s.total),
                false);
            line_ = kPreamble;
            return;
        }
        const QByteArray bytes = std::exchange(probe_, QByteArray());
        s.probedAt = s.blockStart;
        for (char c : bytes)
            consume(uint8_t(c));
        return;
    }
    s.data.append(char(b));
    ++s.received;
    if (s.received - s.blockStart == s.blockSize) blockDone();
    if (s.received == s.total) finishStream();
}

void UnitCore::blockDone() {
    Stream& s = *stream_;
    ++s.blocks;
    s.blockStart = s.received;
    s.blockSize = s.laterBlockSize;
    const auto hits = [&s, this](UnitFault f) {
        auto it = faults_.find(f);
        return it != faults_.end() && (it->second == 0 || it->second == s.blocks);
    };
    if (hits(UnitFault::RefuseBlock)) {
        if (!s.failed) event(QStringLiteral("block %1 refused; the stream will not be stored").arg(s.blocks));
        s.failed = true;
        reply("X");
    } else if (hits(UnitFault::DropBlockReply)) {
        event(QStringLiteral("block %1 taken without an answer").arg(s.blocks));
    } else {
        reply(proto::BlockOk);
    }
}

void UnitCore::finishStream() {
    Stream s = std::move(*stream_);
    stream_.reset();
    input_ = Input::Line;
    if (s.failed) {
        event(QStringLiteral("stream of %1 bytes ended; not stored (refused block)").arg(s.total));
        return;
    }
    switch (s.kind) {
    case StreamKind::Photo:
        if (s.target == proto::DemoSlot) {
            // The demo picture has no closing command: it is stored as soon as it is complete.
            photos[proto::DemoSlot] = s.data;
            event(QStringLiteral("demo picture stored"));
            if (mode == ScreenMode::Demo) redrawModeScreen();
        } else {
            pendingPhoto_ = s.data;
            pendingSlot_ = s.target;
            event(QStringLiteral("photo for slot %1 received; stored by \"DN\"").arg(s.target));
        }
        break;
    case StreamKind::Part:
        flash[size_t(s.target)] = s.data;
        event(QStringLiteral("part %1 written (%2 bytes)").arg(s.target).arg(s.total));
        break;
    case StreamKind::IconSet: {
        const int each = parts::partBytes(parts::IconSetFirst[s.target]);
        for (int i = 0; i < parts::IconSetParts; ++i)
            flash[size_t(parts::IconSetFirst[s.target] + i)] = s.data.mid(i * each, each);
        event(QStringLiteral("%1 icon sets written").arg(s.target == 0 ? "normal" : "maintenance"));
        break;
    }
    case StreamKind::Font:
        font = s.data;
        fontWritten = true;
        event(QStringLiteral("font written (%1 bytes)").arg(s.total));
        break;
    }
}

void UnitCore::abandonStream(const QString& why, bool tellPc) {
    event(why);
    stream_.reset();
    probe_.clear();
    input_ = Input::Line;
    if (tellPc) reply("XTIMEOUT");
}

void UnitCore::sendPiece() {
    Capture& c = *capture_;
    const int n = std::min<int>(proto::CapturePiece, int(c.data.size()) - c.sent);
    sendRaw(c.data.mid(c.sent, n));
    c.sent += n;
    if (c.sent >= c.data.size()) {
        event(QStringLiteral("screen sent"));
        capture_.reset();
    }
}

// ---- faults ----

void UnitCore::injectFault(UnitFault fault, int param) {
    param = std::max(0, param);
    faults_[fault] = param;
    event(QStringLiteral("fault %1=%2").arg(unitFaultName(fault)).arg(param));
    if (fault == UnitFault::LongReply || fault == UnitFault::NulInReply)
        replyFaultAt_[fault] = repliesSent_ + param;
    if (param == 0 && fault == UnitFault::PullCable) {
        cablePulled = true;
        event(QStringLiteral("cable pulled"));
    }
    if (param == 0 && fault == UnitFault::Stall) {
        stalled = true;
        stream_.reset();
        capture_.reset();
        input_ = Input::Line;
    }
}

void UnitCore::clearFaults() {
    faults_.clear();
    replyFaultAt_.clear();
    stalled = false;
    cablePulled = false;
    event(QStringLiteral("faults cleared"));
}
