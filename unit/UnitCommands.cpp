// The unit's command lines: screen mode, slots, photos, history, capture, flash writes.
#include "UnitCore.h"
#include "UnitFields.h"

#include "PartSizes.h"
#include "Protocol.h"

namespace {
constexpr int kPhotoBytes = proto::PhotoWidth * proto::PhotoHeight * 2;
constexpr int kPhotoBlock = proto::PhotoBlockPixels * 2;
constexpr int kPartBlock = proto::PartBlockPixels * 2;
constexpr int kMaxFontBytes = 16 * 1024 * 1024;

QByteArray sizeText(QSize s) {
    return QByteArray::number(s.width()) + "x" + QByteArray::number(s.height());
}
} // namespace

void UnitCore::execute(const QByteArray& text) {
    if (executeSlotCommand(text) || executeFlashCommand(text) || executeDrawing(text) ||
        executeDiagnostic(text))
        return;
    event(QStringLiteral("unknown command %1 refused").arg(QString::fromLatin1(text.left(40))));
    reply("X");
}

bool UnitCore::executeSlotCommand(const QByteArray& t) {
    const bool photoScreen = mode == ScreenMode::PhotoFrame;
    if (t == "A0" || t == "A1") {
        auto busy = faults_.find(UnitFault::Busy);
        if (busy != faults_.end()) {
            if (busy->second > 0 && --busy->second == 0) faults_.erase(busy);
            reply("W");
        } else {
            reply(QByteArray(1, screenModeLetter(mode)));
        }
        return true;
    }
    if (t == "E") {
        if (mode != ScreenMode::PhotoFrame && mode != ScreenMode::DataTransfer) {
            reply("X");
            return true;
        }
        QByteArray line;
        int n = 0;
        for (int s = 1; s <= 4; ++s) {
            const bool full = !photos[size_t(s)].isEmpty();
            n += full;
            line += full ? "1," : "0,";
        }
        reply(line + QByteArray::number(n));
        return true;
    }
    if (t.size() == 2 && t[0] == 'V' && ((t[1] >= '0' && t[1] <= '3') || t[1] == '9')) {
        if (!photoScreen) {
            replyList({"X"});
            return true;
        }
        showPhoto(t[1] == '9' ? 0 : t[1] - '0' + 1);
        replyList({shownSlot ? "SHOW " + QByteArray::number(shownSlot) : QByteArray("SHOW NONE")});
        return true;
    }
    if (t.size() == 2 && t[0] == 'H' && t[1] >= '1' && t[1] <= '4') {
        const int slot = t[1] - '0';
        if (!photoScreen) {
            replyList({"X"});
            return true;
        }
        const bool had = !photos[size_t(slot)].isEmpty();
        photos[size_t(slot)].clear();
        event(QStringLiteral("slot %1 deleted").arg(slot));
        if (shownSlot == slot) showPhoto(0);
        replyList({"DELETE " + QByteArray::number(slot), had ? QByteArray("DONE") : QByteArray("EMPTY")});
        return true;
    }
    if (t.size() == 2 && t[0] == 'D' && t[1] >= '1' && t[1] <= '5') {
        if (!photoScreen) {
            reply("NG");
            return true;
        }
        reply(proto::BlockOk);
        startStream(StreamKind::Photo, t[1] - '0', kPhotoBytes, kPhotoBlock, kPhotoBlock);
        return true;
    }
    if (t == "DN") {
        if (pendingSlot_ >= 1 && pendingSlot_ <= 4 && hasFault(UnitFault::IgnoreDn)) {
            event(QStringLiteral("\"DN\" ignored; photo for slot %1 not stored").arg(pendingSlot_));
        } else if (pendingSlot_ >= 1 && pendingSlot_ <= 4) {
            photos[size_t(pendingSlot_)] = pendingPhoto_;
            event(QStringLiteral("photo stored in slot %1").arg(pendingSlot_));
            if (photoScreen) showPhoto(pendingSlot_);
        } else {
            event(QStringLiteral("\"DN\" with no photo received"));
        }
        pendingPhoto_.clear();
        pendingSlot_ = 0;
        return true;
    }
    if (t == "DM") {
        event(QStringLiteral("history transfer closed"));
        return true;
    }
    if (t == "X") {
        if (pendingSlot_) event(QStringLiteral("photo for slot %1 discarded").arg(pendingSlot_));
        pendingPhoto_.clear();
        pendingSlot_ = 0;
        reply(proto::BlockOk);
        return true;
    }
    if (t == "K") {
        if (capture_) sendPiece();
        return true;
    }
    if (t == "Q") {
        capture_ = Capture{screen.toBytes(), 0};
        sendPiece();
        return true;
    }
    if (t.size() == 4 && t[0] == 'N') {
        const auto slot = hexField(t, 1, 3);
        if (!slot || *slot >= proto::HistorySlots) {
            reply("X");
            return true;
        }
        historyRecord(*slot);
        return true;
    }
    if (t.size() == 2 && t[0] == 'B' && t[1] >= '1' && t[1] <= '4') {
        storeTestPhoto(t[1] - '0');
        return true;
    }
    return false;
}

void UnitCore::historyRecord(int slot) {
    const auto at = [this, slot](UnitFault f) {
        auto it = faults_.find(f);
        return it != faults_.end() && it->second == slot;
    };
    if (at(UnitFault::HistoryX)) return reply("X");
    if (at(UnitFault::HistoryE)) return reply("E");
    if (at(UnitFault::HistoryS)) return reply("S");
    switch (mode) {
    case ScreenMode::DataTransfer:
        break;
    case ScreenMode::Error:
        return reply("E");
    case ScreenMode::Demo:
        return reply("S");
    default:
        return reply("X");
    }
    const QByteArray line = history.record(slot);
    reply(at(UnitFault::HistoryOutOfOrder) && line != proto::InvalidRecord ? history.recordOutOfOrder(slot)
                                                                           : line);
}

bool UnitCore::executeFlashCommand(const QByteArray& t) {
    if (t.size() == 3 && t[0] == 'W') {
        const auto n = hexField(t, 1, 2);
        if (!n || *n >= parts::PartCount) return false;
        const QSize size = parts::partSize(*n);
        replyList({t + " " + parts::partLabel(*n) + " " + sizeText(size) + " " +
                   QByteArray::number(parts::partBytes(*n)) + " BYTES"});
        startStream(StreamKind::Part, *n, parts::partBytes(*n), kPartBlock, kPartBlock);
        return true;
    }
    if (t == "IW" || t == "MW") {
        const int kind = t == "IW" ? 0 : 1;
        replyList({t + (kind == 0 ? " ICON SETS " : " MAINT ICON SETS ") + sizeText(parts::iconSetSize()) +
                   " " + QByteArray::number(parts::iconSetBytes()) + " BYTES"});
        startStream(StreamKind::IconSet, kind, parts::iconSetBytes(), kPartBlock, kPartBlock);
        return true;
    }
    if (t.size() >= 2 && t[0] == 'L') {
        const auto n = decimalTail(t, 1);
        if (!n || *n > kMaxFontBytes) return false;
        replyList({"FONT " + QByteArray::number(*n) + " BYTES"});
        startStream(StreamKind::Font, 0, *n, proto::FontFirstBlock, proto::FontBlock);
        return true;
    }
    if (t.size() == 4 && t.startsWith("PR")) {
        const auto n = hexField(t, 2, 2);
        if (!n || *n >= parts::PartCount) return false;
        const QByteArray& data = flash[size_t(*n)];
        QByteArray line = t + " " + parts::partLabel(*n) + " " + sizeText(parts::partSize(*n));
        if (data.isEmpty()) {
            line += " EMPTY";
        } else {
            quint16 sum = 0;
            for (char c : data)
                sum = quint16(sum + uint8_t(c));
            line += " " + QByteArray::number(data.size()) + " BYTES SUM " +
                    QByteArray::number(sum, 16).toUpper().rightJustified(4, '0');
        }
        reply(line);
        return true;
    }
    return false;
}

bool UnitCore::executeDiagnostic(const QByteArray& t) {
    if (t == "TG" || t == "TH") {
        reply(t == "TG" ? "EXT GEN TEST ON" : "EXT GEN TEST OFF");
        return true;
    }
    if (t.size() == 3 && t[0] == 'R') {
        const auto code = hexField(t, 1, 2);
        if (!code) return false;
        errorCode = *code;
        setMode(ScreenMode::Error);
        return true;
    }
    if (t == "XB") {
        sendRaw(QByteArray(proto::DumpBlock - lastBytes_.size(), '\0') + lastBytes_);
        return true;
    }
    const auto lines = diagnosticLines(t);
    if (!lines) return false;
    replyList(*lines);
    return true;
}

void UnitCore::storeTestPhoto(int slot) {
    // A colour-bar test picture, as the pseudo verification writes it.
    Canvas c(proto::PhotoWidth, proto::PhotoHeight);
    const uint16_t bars[] = {streamWord(255, 255, 255), streamWord(255, 255, 0), streamWord(0, 255, 255),
                             streamWord(0, 255, 0),     streamWord(255, 0, 255), streamWord(255, 0, 0),
                             streamWord(0, 0, 255),     streamWord(0, 0, 0)};
    const int w = proto::PhotoWidth / 8;
    for (int i = 0; i < 8; ++i)
        c.rect(i * w, 0, i * w + w - 1, proto::PhotoHeight - 1, bars[i], RasterOp::Copy, true);
    c.text(16, 16, "TEST " + QByteArray::number(slot), streamWord(0, 0, 0), streamWord(255, 255, 255), 3);
    photos[size_t(slot)] = c.toBytes();
    event(QStringLiteral("test photo stored in slot %1").arg(slot));
    if (mode == ScreenMode::PhotoFrame && shownSlot == slot) showPhoto(slot);
}
