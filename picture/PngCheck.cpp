#include "PngCheck.h"

#include <QtEndian>

#include <zlib.h>

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kSignature = 8;
constexpr int kInflateChunk = 64 * 1024;
constexpr int kLastFilter = 4;                // None, Sub, Up, Average, Paeth
constexpr quint32 kLibpngMaxSide = 1'000'000; // libpng's own limit on each side (PNG_USER_WIDTH_MAX)

struct Pass {
    int x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> kAdam7 = {
    {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

PngCheck cut(const QString& detail) {
    return {false, true, detail};
}

PngCheck broken(const QString& detail) {
    return {false, false, detail};
}

// A refusal that keeps the declared size for the caller's size cap.
PngCheck sized(PngCheck c, qint64 width, qint64 height) {
    c.width = width;
    c.height = height;
    return c;
}

int channels(int colourType) {
    switch (colourType) {
    case 0:
    case 3:
        return 1;
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    }
    return 0;
}

bool depthAllowed(int colourType, int depth) {
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    }
    return false;
}

// The rows of the image data in order (one pass, or the seven of an interlaced picture), each a filter
// byte and its pixel bytes; fed the inflated bytes piece by piece.
class RowWalker {
public:
    RowWalker(quint32 width, quint32 height, int bitsPerPixel, bool interlaced) : bits_(bitsPerPixel) {
        if (!interlaced) {
            rows_.push_back({height, rowBytes(width)});
            return;
        }
        for (const Pass& p : kAdam7) {
            const quint64 w = width > quint32(p.x0) ? (width - p.x0 + p.dx - 1) / p.dx : 0;
            const quint64 h = height > quint32(p.y0) ? (height - p.y0 + p.dy - 1) / p.dy : 0;
            if (w && h) rows_.push_back({h, rowBytes(w)});
        }
    }

    /// False at a bad filter byte or at data past the last row.
    bool feed(const uchar* p, qint64 n, QString* why) {
        for (qint64 i = 0; i < n;) {
            if (pass_ >= rows_.size()) {
                *why = QStringLiteral("more image data than the picture holds");
                return false;
            }
            if (left_ == 0) { // a filter byte
                if (p[i] > kLastFilter) {
                    *why =
                        QStringLiteral("filter type %1 in row %2 of pass %3").arg(p[i]).arg(row_).arg(pass_);
                    return false;
                }
                left_ = rows_[pass_].bytes;
                ++i;
                continue;
            }
            const qint64 take = qMin<qint64>(left_, n - i);
            left_ -= quint64(take);
            i += take;
            if (left_ == 0 && ++row_ == rows_[pass_].count) {
                row_ = 0;
                ++pass_;
            }
        }
        return true;
    }

    bool complete() const { return pass_ == rows_.size(); }

private:
    struct Rows {
        quint64 count;
        quint64 bytes; ///< pixel bytes of each row, after its filter byte
    };
    quint64 rowBytes(quint64 w) const { return (w * quint64(bits_) + 7) / 8; }

    int bits_;
    std::vector<Rows> rows_;
    size_t pass_ = 0;
    quint64 row_ = 0;
    quint64 left_ = 0; ///< pixel bytes still to come in the current row; 0: a filter byte comes next
};

} // namespace

namespace {
PngCheck walkPng(const QByteArray& file, qint64* declaredWidth, qint64* declaredHeight);
} // namespace

PngCheck checkPng(const QByteArray& file) {
    qint64 width = 0, height = 0;
    const PngCheck c = walkPng(file, &width, &height);
    return sized(c, width, height);
}

namespace {

PngCheck walkPng(const QByteArray& file, qint64* declaredWidth, qint64* declaredHeight) {
    const auto* data = reinterpret_cast<const uchar*>(file.constData());
    const qint64 size = file.size();
    if (size < kSignature || file.left(kSignature) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return broken(QStringLiteral("no PNG signature"));

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return broken(QStringLiteral("zlib could not start"));
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    std::vector<uchar> out(kInflateChunk);

    qint64 at = kSignature;
    bool header = false, palette = false, streamEnded = false, idatSeen = false, idatDone = false;
    bool paletted = false, plteSeen = false;
    std::unique_ptr<RowWalker> rows;
    QString why;
    while (true) {
        if (at + 12 > size) return cut(QStringLiteral("the file ends inside a chunk header at %1").arg(at));
        const quint32 length = qFromBigEndian<quint32>(data + at);
        const QByteArray type = file.mid(at + 4, 4);
        if (length > 0x7FFFFFFFu) return broken(QStringLiteral("chunk length %1").arg(length));
        if (qint64(length) > size - at - 12)
            return cut(QStringLiteral("chunk %1 at %2 runs past the end of the file")
                           .arg(QString::fromLatin1(type))
                           .arg(at));
        const uchar* body = data + at + 8;
        const quint32 stored = qFromBigEndian<quint32>(body + length);
        const quint32 crc = quint32(crc32(crc32(0, data + at + 4, 4), body, length));
        if (crc != stored)
            return broken(
                QStringLiteral("checksum of chunk %1 at %2").arg(QString::fromLatin1(type)).arg(at));

        if (!header) {
            if (type != "IHDR" || length != 13) return broken(QStringLiteral("the first chunk is not IHDR"));
            const quint32 width = qFromBigEndian<quint32>(body), height = qFromBigEndian<quint32>(body + 4);
            const int depth = body[8], colourType = body[9], interlace = body[12];
            *declaredWidth = width;
            *declaredHeight = height;
            if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
                !depthAllowed(colourType, depth) || body[10] != 0 || body[11] != 0 || interlace > 1)
                return broken(QStringLiteral("IHDR fields"));
            if (width > kLibpngMaxSide || height > kLibpngMaxSide)
                return broken(QStringLiteral("%1 x %2: libpng reads no side longer than %3")
                                  .arg(width)
                                  .arg(height)
                                  .arg(kLibpngMaxSide));
            rows = std::make_unique<RowWalker>(width, height, channels(colourType) * depth, interlace == 1);
            paletted = colourType == 3;
            palette = !paletted;
            header = true;
        } else if (type == "IHDR") {
            return broken(QStringLiteral("a second IHDR"));
        } else if (type == "PLTE") {
            if (plteSeen) return broken(QStringLiteral("a second PLTE"));
            if (idatSeen) return broken(QStringLiteral("PLTE after the image data"));
            if (paletted && (length == 0 || length % 3 != 0 || length > 3 * 256))
                return broken(QStringLiteral("PLTE of %1 bytes").arg(length));
            plteSeen = palette = true;
        } else if (type == "IDAT") {
            if (idatDone) return broken(QStringLiteral("image data chunks are not all together"));
            if (!palette) return broken(QStringLiteral("image data before the palette"));
            idatSeen = true;
            if (streamEnded) {
                if (length) return broken(QStringLiteral("data after the end of the image data stream"));
            } else {
                z.next_in = const_cast<uchar*>(body);
                z.avail_in = length;
                do {
                    z.next_out = out.data();
                    z.avail_out = uInt(out.size());
                    const int rc = inflate(&z, Z_NO_FLUSH);
                    if (rc == Z_BUF_ERROR) break; // nothing more to do before the next chunk
                    if (rc != Z_OK && rc != Z_STREAM_END)
                        return broken(QStringLiteral("image data: %1")
                                          .arg(QString::fromLatin1(z.msg ? z.msg : "zlib error")));
                    if (!rows->feed(out.data(), qint64(out.size() - z.avail_out), &why)) return broken(why);
                    streamEnded = rc == Z_STREAM_END;
                } while (!streamEnded && (z.avail_in > 0 || z.avail_out == 0));
                if (streamEnded && z.avail_in > 0)
                    return broken(QStringLiteral("data after the end of the image data stream"));
            }
        } else if (idatSeen) {
            idatDone = true;
        }
        if (type == "IEND") break;
        at += 12 + qint64(length);
    }
    if (!header || !idatSeen) return broken(QStringLiteral("no image data"));
    if (!streamEnded) return cut(QStringLiteral("the image data stream ends early"));
    if (!rows->complete()) return cut(QStringLiteral("not enough image data for every row"));
    return {true, false, {}};
}

} // namespace
