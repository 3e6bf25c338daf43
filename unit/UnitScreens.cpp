// What the unit shows on its own (mode screens, photos) and the texts of its diagnostic read-outs.
#include "UnitCore.h"
#include "UnitFields.h"

#include "PartSizes.h"
#include "Protocol.h"

namespace {
// All sixteen bits are set, so the value is the same in either byte order and needs no
// streamWord().
const uint16_t kWhite = 0xFFFF;
} // namespace

// Setting the current mode again is not a no-op: it logs nothing but still repaints, which wipes
// whatever has been drawn over the mode screen. The comparison has to come before the assignment,
// while the old mode is still known.
void UnitCore::setMode(ScreenMode m) {
    if (m != mode) event(QStringLiteral("screen mode %1").arg(screenModeName(m)));
    mode = m;
    redrawModeScreen();
}

// Repaints the whole screen, so the fill comes first. Each centred text is measured at the scale
// it is drawn with (4 for the title, 2 for the subtitle); changing one number without the other
// puts the text off centre.
void UnitCore::drawBanner(const QByteArray& title, uint16_t bg, const QByteArray& subtitle) {
    screen.fill(bg);
    screen.rect(0, 0, proto::ScreenWidth - 1, 39, streamWord(20, 20, 20), RasterOp::Copy, true);
    screen.text(12, 12, "KESTROVA UNIT", kWhite, 0, 1, true);
    const int w = Canvas::textWidth(title, 4);
    screen.text((proto::ScreenWidth - w) / 2, 160, title, kWhite, bg, 4, true);
    const int sw = Canvas::textWidth(subtitle, 2);
    screen.text((proto::ScreenWidth - sw) / 2, 260, subtitle, kWhite, bg, 2, true);
}

void UnitCore::redrawModeScreen() {
    switch (mode) {
    case ScreenMode::PhotoFrame:
        // With no slot chosen, the lowest occupied slot of 1 to 4 is taken: if 1 and 2 are empty
        // and 3 is filled, the loop ends with shownSlot 3. If all four are empty it stays 0 and
        // showPhoto() draws its placeholder.
        if (shownSlot == 0)
            for (int s = 1; s <= 4 && shownSlot == 0; ++s)
                if (!photos[size_t(s)].isEmpty()) shownSlot = s;
        showPhoto(shownSlot);
        break;
    case ScreenMode::DataTransfer:
        drawBanner("DATA", streamWord(0, 70, 140), "MEASUREMENT DATA TRANSFER");
        break;
    case ScreenMode::Neither:
        drawBanner("MAIN", streamWord(0, 100, 40), "SOLAR 2.4 KW  USE 0.8 KW");
        break;
    case ScreenMode::Busy:
        drawBanner("BUSY", streamWord(120, 90, 0), "PLEASE WAIT");
        break;
    case ScreenMode::Error:
        // Two upper-case hex digits: error code 10 shows as "CODE 0A". The "XA" read-out gives the
        // same code in decimal.
        drawBanner("ERROR", streamWord(150, 0, 0),
                   "CODE " + QByteArray::number(errorCode, 16).toUpper().rightJustified(2, '0'));
        break;
    case ScreenMode::Demo:
        if (photos[proto::DemoSlot].isEmpty()) {
            drawBanner("DEMO", streamWord(90, 0, 120), "NO DEMO PICTURE");
        } else {
            screen.fill(0);
            screen.blit(Canvas::fromBytes(photos[proto::DemoSlot], proto::PhotoWidth, proto::PhotoHeight), 0,
                        (proto::ScreenHeight - proto::PhotoHeight) / 2);
        }
        break;
    }
}

// The photo-frame screen: the photo centred between two black bars, the slot number in the top bar.
void UnitCore::showPhoto(int slot) {
    // The range test must stay in front of the array access. A slot that is out of range or empty
    // becomes 0, so a photo removed while shown leads to "NO PHOTO".
    shownSlot = slot >= 1 && slot <= 5 && !photos[size_t(slot)].isEmpty() ? slot : 0;
    screen.fill(0);
    const int top = (proto::ScreenHeight - proto::PhotoHeight) / 2;
    if (shownSlot) {
        screen.blit(Canvas::fromBytes(photos[size_t(shownSlot)], proto::PhotoWidth, proto::PhotoHeight), 0,
                    top);
        screen.text(12, 20, "PHOTO " + QByteArray::number(shownSlot), kWhite, 0, 1, true);
    } else {
        screen.rect(0, top, proto::PhotoWidth - 1, top + proto::PhotoHeight - 1, streamWord(60, 60, 60),
                    RasterOp::Copy, false);
        const QByteArray none = "NO PHOTO";
        screen.text((proto::ScreenWidth - Canvas::textWidth(none, 3)) / 2, 216, none, kWhite, 0, 3, true);
    }
}

// Matches the whole command text and builds the answer from the current state without changing it.
// The caller can tell an unknown command by nullopt.
std::optional<QList<QByteArray>> UnitCore::diagnosticLines(const QByteArray& t) const {
    if (t == "S") {
        QList<QByteArray> l{"SDRAM TEST START"};
        // Each bank spans 0x800000 bytes and ends one below the next: bank 1 reads
        // 0x00800000-0x00FFFFFF.
        for (int bank = 0; bank < 4; ++bank)
            l << formatBytes("BANK%d 0x%08X-0x%08X OK", bank, bank * 0x800000, bank * 0x800000 + 0x7FFFFF);
        return l << "SDRAM TEST OK";
    }
    if (t == "F") {
        QList<QByteArray> l{"FLASHROM TEST START"};
        // Eight parts per line; the minimum cuts the last line short when the count is no multiple
        // of eight. With 20 parts it would read "SECTOR 10-13", in hex.
        for (int n = 0; n < parts::PartCount; n += 8)
            l << formatBytes("SECTOR %02X-%02X OK", n, std::min(n + 7, parts::PartCount - 1));
        return l << (fontWritten ? "FONT " + QByteArray::number(font.size()) + " BYTES OK"
                                 : QByteArray("FONT EMPTY"))
                 << "FLASHROM TEST OK";
    }
    // The length is tested first so that t[2] exists, and the digit range keeps the index inside
    // texts: "TC2" picks "TEMPERATURE SUPPRESSION OFF".
    if (t.size() == 3 && t.startsWith("TC") && t[2] >= '0' && t[2] <= '3') {
        static const char* const texts[] = {"VOLTAGE SUPPRESSION OFF", "VOLTAGE SUPPRESSION ON",
                                            "TEMPERATURE SUPPRESSION OFF", "TEMPERATURE SUPPRESSION ON"};
        return QList<QByteArray>{texts[t[2] - '0'], "SUPPRESSION STATE SET"};
    }
    if (t == "J") {
        QList<QByteArray> l;
        for (int i = 0; i < 8; ++i)
            l << formatBytes("GR%02d,%d,%d,%d", i, 100 + 25 * i, 2000 + 300 * i, 50 - 5 * i);
        return l;
    }
    if (t == "N") {
        // Slots are absolute, hence the start at first; each comparison adds 0 or 1.
        const auto valid = [this](int first, int count) {
            int n = 0;
            for (int s = first; s < first + count; ++s)
                n += history.record(s) != proto::InvalidRecord;
            return n;
        };
        // With 6 of 768 hourly slots invalid, the first line reads "HOURLY 762/768". The date has
        // no leading zeros: "2024,3,5".
        return QList<QByteArray>{
            formatBytes("HOURLY %d/%d", valid(proto::HistoryHourlyFirst, proto::HistoryHourlyCount),
                        proto::HistoryHourlyCount),
            formatBytes("DAILY %d/%d", valid(proto::HistoryDailyFirst, proto::HistoryDailyCount),
                        proto::HistoryDailyCount),
            formatBytes("MONTHLY %d/%d", valid(proto::HistoryMonthlyFirst, proto::HistoryMonthlyCount),
                        proto::HistoryMonthlyCount),
            QByteArray("LAST ") + history.lastDay().toString(QStringLiteral("yyyy,M,d")).toLatin1()};
    }
    if (t == "U") {
        return QList<QByteArray>{"CT1 COEFF 1.000", "CT2 COEFF 1.000", "PV COEFF 0.985", "HEAT1 COEFF 3.600",
                                 "HEAT2 COEFF 3.600"};
    }
    if (t == "Z")
        return QList<QByteArray>{"FW VERSION 1.00 (VIRTUAL UNIT)",
                                 "FONT " + QByteArray(fontWritten ? "SET" : "NONE")};
    if (t == "XA") {
        return QList<QByteArray>{"RXBUF " + QByteArray::number(proto::DumpBlock) + " BYTES",
                                 "MODE " + QByteArray(1, screenModeLetter(mode)),
                                 "ERRCODE " + QByteArray::number(errorCode)};
    }
    return std::nullopt;
}
