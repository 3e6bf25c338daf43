/*
 * Draws and writes a full set of sample files: a bitmap header, a font, the numbered part
 * pictures, two icon-set pictures and a demo picture. partCanvas() draws a single part on a
 * Canvas, and both partPicture() and iconSetPicture() take their pixels from it, so an icon row
 * looks the same alone and in its set. writeAll() calls the public builders in turn and stops at
 * the first file it cannot write. The builders touch no files and keep no state, so they can be
 * called in any order.
 */
#include "DataGenerator.h"

#include "BuiltinFont.h"
#include "Canvas.h"
#include "PartSizes.h"
#include "Protocol.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace sampledata {

namespace {
const uint16_t kWhite = 0xFFFF, kBlack = 0;

// Colours repeat after ten entries, so hue(23) equals hue(3). The index must not be negative, and
// the 10 must follow the table's length.
uint16_t hue(int i) {
    static const int rgb[][3] = {{220, 60, 60},  {60, 160, 60},  {60, 90, 200},  {220, 160, 40},
                                 {150, 60, 180}, {40, 170, 170}, {200, 90, 140}, {120, 120, 40},
                                 {90, 90, 90},   {230, 120, 60}};
    const int* c = rgb[i % 10];
    return streamWord(c[0], c[1], c[2]);
}

void gradient(Canvas& c, int r0, int g0, int b0, int r1, int g1, int b1) {
    for (int y = 0; y < c.height(); ++y) {
        // Dividing by height - 1 makes the last row reach the end colour exactly: 0 to 100 over
        // five rows gives 0, 25, 50, 75, 100. The minimum of 1 covers a canvas of a single row.
        const int den = std::max(1, c.height() - 1);
        const uint16_t w =
            streamWord(r0 + (r1 - r0) * y / den, g0 + (g1 - g0) * y / den, b0 + (b1 - b0) * y / den);
        c.line(0, y, c.width() - 1, y, w);
    }
}

// Text wider than the canvas gets a negative start and is clipped on both sides. The 0 passed as
// background is not drawn, since the text is transparent.
void centred(Canvas& c, const QByteArray& text, int y, int scale, uint16_t fg) {
    c.text((c.width() - Canvas::textWidth(text, scale)) / 2, y, text, fg, 0, scale, true);
}

QByteArray tag(int n) {
    return QByteArray("P") + QByteArray::number(n) + " " + parts::partLabel(n);
}

// A row of eight icons: a framed tile, a disc and the icon's number across all sets.
void iconRow(Canvas& c, int part) {
    // Counts rows from the first part of the icon set's own kind, so the numbers start again at 0
    // for the second kind. The third part of either kind has set 2, and with eight icons it shows
    // 16 to 23.
    const int set = part - (part < parts::IconSetFirst[1] ? parts::IconSetFirst[0] : parts::IconSetFirst[1]);
    for (int i = 0; i < parts::IconsPerSet; ++i) {
        const int x = i * parts::IconSize;
        // Each tile is inset by one pixel, so neighbouring frames stay two pixels apart and the
        // canvas's fill shows between them.
        c.rect(x + 1, 1, x + parts::IconSize - 2, parts::IconSize - 2, hue(part + i), RasterOp::Copy, true);
        c.rect(x + 1, 1, x + parts::IconSize - 2, parts::IconSize - 2, kWhite, RasterOp::Copy, false);
        c.fillEllipse(x + 20, 14, 8, 8, kWhite);
        c.text(x + 4, 22, QByteArray::number(set * parts::IconsPerSet + i), kWhite, 0, 1, true);
    }
}

// count must be at least 1. Pixels left over by the division stay at the right in the canvas's
// fill colour.
void cells(Canvas& c, int count, const QByteArray& prefix) {
    const int w = c.width() / count;
    for (int i = 0; i < count; ++i) {
        c.rect(i * w, 0, i * w + w - 1, c.height() - 1, hue(i + 3), RasterOp::Copy, true);
        c.rect(i * w, 0, i * w + w - 1, c.height() - 1, kWhite, RasterOp::Copy, false);
        c.text(i * w + 4, 4, prefix + QByteArray::number(i), kWhite, 0, 1, true);
    }
}

// The canvas starts filled with the part's hue. Most cases draw on top of it and then run through
// the shared label and frame code below the switch; only the icon rows return early.
Canvas partCanvas(int n) {
    const QSize s = parts::partSize(n);
    Canvas c(s.width(), s.height(), hue(n));
    switch (n) {
    case 0:
        gradient(c, 10, 40, 120, 0, 0, 0);
        centred(c, "KESTROVA", 180, 6, kWhite);
        centred(c, "SPLASH", 300, 2, streamWord(255, 220, 0));
        break;
    case 1:
        gradient(c, 120, 180, 255, 230, 240, 255);
        c.rect(0, 360, 639, 479, streamWord(70, 150, 60), RasterOp::Copy, true);
        c.fillEllipse(540, 90, 40, 40, streamWord(255, 210, 0));
        centred(c, "MAIN BG", 220, 3, kBlack);
        break;
    case 2:
        c.fill(streamWord(20, 20, 40));
        for (int x = 60; x < 640; x += 40)
            c.line(x, 60, x, 420, streamWord(60, 60, 90));
        for (int y = 60; y <= 420; y += 40)
            c.line(60, y, 620, y, streamWord(60, 60, 90));
        // The axes lie on the first vertical and the last horizontal grid line, so they must be
        // drawn after the grid to stay white.
        c.line(60, 60, 60, 420, kWhite);
        c.line(60, 420, 620, 420, kWhite);
        centred(c, "GRAPH BG", 20, 2, kWhite);
        break;
    case 3: {
        cells(c, 3, "ARROW ");
        for (int i = 0; i < 3; ++i) {
            const int x = i * 80;
            c.rect(x + 10, 26, x + 50, 34, kWhite, RasterOp::Copy, true);
            // The arrow head is made of 12 columns that shrink by one pixel at each end, from 25
            // pixels (18 to 42) to 3 (29 to 31), centred on row 30 like the shaft.
            for (int k = 0; k < 12; ++k)
                c.line(x + 50 + k, 18 + k, x + 50 + k, 42 - k, kWhite);
        }
        break;
    }
    case 4:
        cells(c, 3, "TEXT ");
        break;
    case 5:
        cells(c, 5, "BUTTON ");
        break;
    case 8:
        cells(c, 5, "S");
        break;
    case 9:
    case 10: {
        // One cell per 96 pixels of width, which is also the pitch of the discs below; 48 is the
        // middle of such a cell.
        const int count = c.width() / 96;
        cells(c, count, "ILL ");
        for (int i = 0; i < count; ++i)
            c.fillEllipse(i * 96 + 48, 58, 26, 26, kWhite);
        break;
    }
    case 11:
    case 12:
        c.glyphBox(QRect(0, 0, s.width(), s.height()), '8', kWhite);
        break;
    default:
        if (n >= 20) {
            iconRow(c, n);
            // Returns before the outer frame, which would otherwise run over the edges of the row
            // when the rows are stacked into a set.
            return c;
        }
        break;
    }
    if (n >= 3 && n <= 19 && n != 11 && n != 12) {
        // Tries the number with the label, then the label alone, then just the number, until the
        // text fits with two pixels free on each side.
        QByteArray t = tag(n);
        if (Canvas::textWidth(t) > s.width() - 4) t = parts::partLabel(n);
        if (Canvas::textWidth(t) > s.width() - 4) t = "P" + QByteArray::number(n);
        // The text takes at most about half the height and never more than the width, unless scale
        // 1 is already too large. For a part of 200 x 100 and a text 48 wide, min(100 / 16 / 2,
        // 200 / 48) = min(3, 4) = 3.
        const int scale =
            std::max(1, std::min(s.height() / 16 / 2, s.width() / std::max(1, Canvas::textWidth(t))));
        // Of the parts that get here, only 6, 7 and 13 to 19 have no drawing of their own, so only
        // they show the large label.
        if (n == 6 || n == 7 || n >= 13) centred(c, t, (s.height() - 16 * scale) / 2, scale, kWhite);
    }
    c.rect(0, 0, s.width() - 1, s.height() - 1, kWhite, RasterOp::Copy, false);
    return c;
}
} // namespace

QByteArray headHex() {
    // Starts as zeros, so the fields not set below (reserved words, colour counts) are already
    // right. The last mask, four bytes at 62, ends exactly at 66.
    QByteArray h(proto::HeadHexSize, '\0');
    // The parameter type decides how many bytes are stored; calling qToLittleEndian() directly
    // with an int constant would write four bytes even for a 16-bit field.
    auto put16 = [&h](int at, quint16 v) { qToLittleEndian(v, h.data() + at); };
    auto put32 = [&h](int at, quint32 v) { qToLittleEndian(v, h.data() + at); };
    h[0] = 'B';
    h[1] = 'M';
    put32(2, proto::HeadHexSize + proto::ScreenBytes); // 614466
    put32(10, proto::HeadHexSize);                     // pixels at 66
    put32(14, 40);                                     // information header size
    put32(18, proto::ScreenWidth);
    put32(22, proto::ScreenHeight); // positive: bottom-up
    put16(26, 1);                   // planes
    put16(28, 16);                  // bits per pixel
    put32(30, 3);                   // BI_BITFIELDS: the three masks follow
    put32(34, proto::ScreenBytes);
    put32(38, 2835); // 72 dpi
    put32(42, 2835);
    put32(54, 0x001F); // red in the low bits,
    put32(58, 0x07E0); // green in the middle,
    put32(62, 0xF800); // blue on top: the unit's pixel words
    return h;
}

QImage partPicture(int n) {
    return partCanvas(n).toImage();
}

// kind is the index into IconSetFirst, 0 or 1. Row i comes from part IconSetFirst[kind] + i and
// lands i icon heights down.
QImage iconSetPicture(int kind) {
    Canvas all(parts::iconSetSize().width(), parts::iconSetSize().height());
    for (int i = 0; i < parts::IconSetParts; ++i)
        all.blit(partCanvas(parts::IconSetFirst[kind] + i), 0, i * parts::IconSize);
    return all.toImage();
}

QImage demoPicture() {
    const QSize s = parts::demoSize();
    Canvas c(s.width(), s.height());
    gradient(c, 90, 160, 240, 210, 235, 255);
    // Later shapes cover earlier ones, so the order is sun, hills, wall, roof, door.
    c.fillEllipse(520, 80, 45, 45, streamWord(255, 200, 0));
    c.fillEllipse(160, 420, 300, 140, streamWord(80, 170, 70));
    c.fillEllipse(500, 440, 260, 130, streamWord(50, 140, 60));
    c.rect(250, 190, 370, 280, streamWord(240, 230, 210), RasterOp::Copy, true);
    // The roof narrows by one pixel per side and row, from 240..380 at row 190, ten wider than the
    // wall on each side, to 299..321 at row 131.
    for (int k = 0; k < 60; ++k)
        c.line(250 - 10 + k, 190 - k, 370 + 10 - k, 190 - k, streamWord(170, 50, 40));
    c.rect(295, 230, 325, 280, streamWord(120, 70, 30), RasterOp::Copy, true);
    centred(c, "DEMO", 40, 5, kWhite);
    return c.toImage();
}

// The header takes 12 bytes with its 16-bit values low byte first, while the glyph rows are stored
// high byte first. Each glyph has 16 rows of two bytes, so the result is 12 + 95 * 32 = 3052
// bytes. There is no code table: a glyph's place follows from its code minus first.
QByteArray demoFont() {
    constexpr int first = 0x20, count = 95, cell = 16;
    QByteArray f("KFNT");
    f += char(1), f += char(0); // version 1
    f += char(count), f += char(0);
    f += char(cell), f += char(cell);
    f += char(first), f += char(0);
    for (int code = first; code < first + count; ++code) {
        const uint8_t* rows = font::glyphRows(code);
        for (int y = 0; y < cell; ++y) {
            quint16 bits = 0;
            // Doubles each font row: y 1 and 2 give row 0, y 13 and 14 give row 6, and y 15 gives
            // 7, which is left blank. The test for y >= 1 is needed because -1 / 2 is 0 in C++ and
            // would draw row 0 on the top line too. Columns are doubled by the two-bit mask: x = 0
            // sets 0x1800 and x = 4 sets 0x0018, leaving three blank columns on each side.
            const int r = (y - 1) / 2;
            if (y >= 1 && r < font::GlyphHeight)
                for (int x = 0; x < font::GlyphWidth; ++x)
                    if (rows[r] & (0x10 >> x)) bits |= quint16(0xC000 >> (3 + 2 * x));
            f += char(bits >> 8);
            f += char(bits & 0xFF);
        }
    }
    return f;
}

// error may be null. On failure it gets one message, and the files written before stay in place;
// files of the same name are overwritten.
bool writeAll(const QString& dir, QString* error) {
    const QDir root(dir);
    // mkpath() also creates dir itself and succeeds if the folders exist, so the files directly in
    // dir need no step of their own.
    if (!root.mkpath(QStringLiteral("parts"))) {
        if (error) *error = QStringLiteral("cannot create %1/parts").arg(dir);
        return false;
    }
    const auto writeFile = [&root, error](const QString& name, const QByteArray& bytes) {
        QFile f(root.filePath(name));
        // A short write counts as a failure too. The file is closed when f goes out of scope.
        if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) return true;
        if (error) *error = QStringLiteral("cannot write %1").arg(f.fileName());
        return false;
    };
    const auto writeBmp = [&root, error](const QString& name, const QImage& img) {
        if (img.save(root.filePath(name), "BMP")) return true;
        if (error) *error = QStringLiteral("cannot write %1").arg(root.filePath(name));
        return false;
    };
    if (!writeFile(QStringLiteral("head.hex"), headHex()) ||
        !writeFile(QStringLiteral("kelfont.fontbin"), demoFont()))
        return false;
    // Parts 0 to 30 inclusive, each named by its number.
    for (int n = 0; n <= 30; ++n)
        if (!writeBmp(QStringLiteral("parts/%1.bmp").arg(n), partPicture(n))) return false;
    return writeBmp(QStringLiteral("parts/20_24.bmp"), iconSetPicture(0)) &&
           writeBmp(QStringLiteral("parts/25_29.bmp"), iconSetPicture(1)) &&
           writeBmp(QStringLiteral("parts/demo.bmp"), demoPicture());
}

} // namespace sampledata
