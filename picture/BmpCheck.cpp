#include "BmpCheck.h"

#include "PhotoLoader.h"

#include <QtEndian>

namespace {

constexpr int kFileHeader = 14;
constexpr int kCoreHeader = 12; // OS/2 1.x and Windows 2: 16-bit sizes, 3-byte palette entries
constexpr int kInfoHeader = 40; // Windows 3
constexpr int kV4Header = 108;
constexpr int kV5Header = 124;

enum Compression : quint32 { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : p_(reinterpret_cast<const uchar*>(bytes.constData())), size_(bytes.size()) {}
    qint64 size() const { return size_; }
    quint8 u8(qint64 at) const { return p_[at]; }
    quint16 u16(qint64 at) const { return qFromLittleEndian<quint16>(p_ + at); }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(p_ + at); }
    qint32 i32(qint64 at) const { return qFromLittleEndian<qint32>(p_ + at); }
    const uchar* at(qint64 at) const { return p_ + at; }

private:
    const uchar* p_;
    qint64 size_;
};

BmpCheck refuse(BmpCheck r, const QString& why) {
    r.ok = false;
    r.reason = why;
    return r;
}

QString cutShort(qint64 need, qint64 have) {
    return QStringLiteral("画素データが途中で切れています (%1 バイト必要なところ %2 バイトしかありません)")
        .arg(need)
        .arg(have);
}

QString pastPalette(unsigned index, int colours) {
    return QStringLiteral("パレットにない色番号 %1 があります (パレットは %2 色)").arg(index).arg(colours);
}

// A channel mask must be one run of set bits inside the pixel; Qt's reader takes no wider channel than 8
// bits without losing it.
bool usableMask(quint32 mask, int bits) {
    if (mask == 0) return false;
    if (bits < 32 && (mask >> bits) != 0) return false;
    while (!(mask & 1))
        mask >>= 1;
    return (mask & (mask + 1)) == 0 && mask <= 0xFF;
}

// Every pixel's colour index of an uncompressed 1-, 4- or 8-bit picture must name a palette entry.
QString checkIndices(const Reader& in, qint64 start, qint64 stride, int width, int rows, int bits,
                     int colours) {
    if (colours >= (1 << bits)) return {};
    for (int y = 0; y < rows; ++y) {
        const uchar* row = in.at(start + y * stride);
        for (int x = 0; x < width; ++x) {
            unsigned index;
            if (bits == 8)
                index = row[x];
            else if (bits == 4)
                index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
            else
                index = (row[x / 8] >> (7 - x % 8)) & 1;
            if (int(index) >= colours) return pastPalette(index, colours);
        }
    }
    return {};
}

// Walks the run-length codes without drawing: every run must stay in its row and in the picture, every index
// in the palette, and the data must reach its end-of-bitmap marker. The format lets a file skip pixels (an
// early end of line or of the bitmap, a delta); what they hold is left to the reader, and Qt's leaves them
// as whatever its memory held. So every pixel must be coded.
QString checkRle(const Reader& in, qint64 start, int width, int rows, bool four, int colours, qint64* end) {
    const QString pastRow = QStringLiteral("RLE データが行の端を越えています (行 %1)");
    const QString pastPicture = QStringLiteral("RLE データが画像の外に出ています");
    const QString noEnd = QStringLiteral("RLE データが終了マーカーの前で切れています");
    const QString skipped =
        QStringLiteral("RLE データが画素を飛ばしています。飛ばした画素の色は決まりません (行 %1)");
    auto indexOk = [colours](unsigned index) { return int(index) < colours; };
    qint64 pos = start;
    qint64 x = 0, y = 0;
    for (;;) {
        if (pos + 2 > in.size()) return noEnd;
        const unsigned count = in.u8(pos), value = in.u8(pos + 1);
        pos += 2;
        if (count > 0) {
            if (y >= rows) return pastPicture;
            if (x + count > width) return pastRow.arg(y);
            const unsigned first = four ? value >> 4 : value;
            if (!indexOk(first)) return pastPalette(first, colours);
            if (four && count > 1 && !indexOk(value & 0x0F)) return pastPalette(value & 0x0F, colours);
            x += count;
            continue;
        }
        switch (value) {
        case 0: // end of line
            if (y >= rows) return pastPicture;
            if (x < width) return skipped.arg(y);
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap: after the last row's end of line, or right after its last pixel
            if (y < rows - 1 || (y == rows - 1 && x < width)) return skipped.arg(y);
            *end = pos;
            return {};
        case 2: { // delta
            if (pos + 2 > in.size()) return noEnd;
            const unsigned dx = in.u8(pos), dy = in.u8(pos + 1);
            pos += 2;
            if (x + dx > width || y + dy >= rows) return QStringLiteral("RLE データの移動先が画像の外です");
            if (dx != 0 || dy != 0) return skipped.arg(y);
            break;
        }
        default: { // absolute run of `value` pixels, padded to a 16-bit boundary
            const qint64 bytes = four ? (value + 1) / 2 : value;
            const qint64 padded = (bytes + 1) & ~qint64(1);
            if (pos + padded > in.size()) return noEnd;
            if (y >= rows) return pastPicture;
            if (x + value > width) return pastRow.arg(y);
            for (unsigned i = 0; i < value; ++i) {
                const unsigned index = four ? (in.u8(pos + i / 2) >> (i % 2 ? 0 : 4)) & 0x0F : in.u8(pos + i);
                if (!indexOk(index)) return pastPalette(index, colours);
            }
            x += value;
            pos += padded;
            break;
        }
        }
    }
}

} // namespace

BmpCheck checkBmp(const QByteArray& file) {
    BmpCheck r;
    const Reader in(file);
    const QString shortHeader = QStringLiteral("ヘッダが途中で切れています");
    if (in.size() < kFileHeader + 4 || file.at(0) != 'B' || file.at(1) != 'M') return refuse(r, shortHeader);
    const quint32 pixelOffset = in.u32(10);
    const quint32 headerSize = in.u32(kFileHeader);
    if (headerSize != kCoreHeader && headerSize != kInfoHeader && headerSize != kV4Header &&
        headerSize != kV5Header)
        return refuse(r, QStringLiteral("ヘッダの大きさ %1 バイトはこの形式にありません").arg(headerSize));
    if (in.size() < kFileHeader + qint64(headerSize)) return refuse(r, shortHeader);

    const bool core = headerSize == kCoreHeader;
    const qint64 width = core ? qint16(in.u16(18)) : in.i32(18);
    const qint64 signedHeight = core ? qint16(in.u16(20)) : in.i32(22);
    const int planes = in.u16(core ? 22 : 26);
    const int bits = in.u16(core ? 24 : 28);
    const quint32 compression = core ? Rgb : in.u32(30);
    const quint32 coloursUsed = core ? 0 : in.u32(46);
    const qint64 height = signedHeight < 0 ? -signedHeight : signedHeight;

    if (width <= 0 || height == 0 || width > 0x7FFFFFFF / 32 || height > 0x7FFFFFFF)
        return refuse(r, QStringLiteral("幅 %1、高さ %2 はありえない値です").arg(width).arg(signedHeight));
    r.width = int(width);
    r.height = int(height);
    // The header's claim decides, before anything is allocated or read further.
    if (width * height > MaxPicturePixels) {
        r.tooLarge = true;
        return refuse(r, QStringLiteral("%1 x %2").arg(width).arg(height));
    }
    if (planes != 1) return refuse(r, QStringLiteral("プレーン数 %1 はありえない値です").arg(planes));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refuse(r, QStringLiteral("1 画素 %1 ビットはこの形式にありません").arg(bits));
    const bool rle = compression == Rle8 || compression == Rle4;
    if (!(compression == Rgb || (compression == Rle8 && bits == 8) || (compression == Rle4 && bits == 4) ||
          (compression == BitFields && (bits == 16 || bits == 32))))
        return refuse(
            r, QStringLiteral("圧縮方式 %1 (%2 ビット) には対応していません").arg(compression).arg(bits));
    if (rle && signedHeight < 0)
        return refuse(r, QStringLiteral("RLE 圧縮の画像が上から下の順に格納されています"));

    // Bit-field masks follow a Windows 3 header; later headers hold them.
    qint64 pos = kFileHeader + headerSize;
    if (compression == BitFields) {
        const qint64 masksAt = headerSize == kInfoHeader ? pos : kFileHeader + kInfoHeader;
        if (headerSize == kInfoHeader) pos += 12;
        if (in.size() < pos) return refuse(r, shortHeader);
        const quint32 masks[3] = {in.u32(masksAt), in.u32(masksAt + 4), in.u32(masksAt + 8)};
        for (quint32 m : masks)
            if (!usableMask(m, bits))
                return refuse(r, QStringLiteral("色のビットマスク 0x%1 はありえない値です")
                                     .arg(m, 8, 16, QLatin1Char('0')));
        if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2]))
            return refuse(r, QStringLiteral("色のビットマスクが重なっています"));
        // A later header's alpha mask is read too: one that shares bits with a colour leaves Qt's reader
        // without a picture it can make (it has been seen to give rows it never wrote).
        if (headerSize >= kV4Header) {
            const quint32 alpha = in.u32(masksAt + 12);
            if (alpha != 0 && !usableMask(alpha, bits))
                return refuse(r, QStringLiteral("透明度のビットマスク 0x%1 はありえない値です")
                                     .arg(alpha, 8, 16, QLatin1Char('0')));
            if (alpha & (masks[0] | masks[1] | masks[2]))
                return refuse(r, QStringLiteral("透明度のビットマスクが色のビットマスクに重なっています"));
        }
    }

    int colours = 0;
    if (bits <= 8) {
        if (coloursUsed > (1u << bits))
            return refuse(r, QStringLiteral("パレットの %1 色は %2 ビットの画像にありえません")
                                 .arg(coloursUsed)
                                 .arg(bits));
        colours = coloursUsed ? int(coloursUsed) : 1 << bits;
        pos += qint64(colours) * (core ? 3 : 4);
        if (in.size() < pos) return refuse(r, QStringLiteral("パレットが途中で切れています"));
    }
    if (pixelOffset < pos)
        return refuse(
            r, QStringLiteral("画素データの位置 %1 がヘッダかパレットに重なっています").arg(pixelOffset));
    const qint64 start = pixelOffset;

    if (rle) {
        const QString why = checkRle(in, start, r.width, r.height, compression == Rle4, colours, &r.dataEnd);
        if (!why.isEmpty()) return refuse(r, why);
    } else {
        const qint64 stride = (width * bits + 31) / 32 * 4;
        const qint64 need = stride * height;
        const qint64 have = qMax<qint64>(0, in.size() - start);
        if (have < need) return refuse(r, cutShort(need, have));
        r.dataEnd = start + need;
        if (bits <= 8) {
            const QString why = checkIndices(in, start, stride, r.width, r.height, bits, colours);
            if (!why.isEmpty()) return refuse(r, why);
        }
    }
    r.ok = true;
    return r;
}
