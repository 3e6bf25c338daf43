#include "PictureOrientation.h"

#include "PictureFile.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t read16(const uchar* p, bool le) {
    return le ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}
uint32_t read32(const uchar* p, bool le) {
    return le ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
              : uint32_t(uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

constexpr uint16_t kAscii = 2, kShort = 3, kLong = 4;

} // namespace

TiffDirectory::TiffDirectory(const uchar* data, size_t size) : data_(data), size_(size) {
    if (size < 8) return;
    if (std::memcmp(data, "II*\0", 4) == 0)
        le_ = true;
    else if (std::memcmp(data, "MM\0*", 4) == 0)
        le_ = false;
    else
        return;
    readEntries(read32(data + 4, le_));
}

TiffDirectory::TiffDirectory(const uchar* data, size_t size, bool le, uint32_t ifd)
    : data_(data), size_(size), le_(le) {
    readEntries(ifd);
}

void TiffDirectory::readEntries(uint32_t ifd) {
    if (ifd < 8 || size_t(ifd) + 2 > size_) return;
    const unsigned count = read16(data_ + ifd, le_);
    for (unsigned i = 0; i < count; ++i) {
        const size_t at = size_t(ifd) + 2 + size_t(i) * 12;
        if (at + 12 > size_) return;
        const uint16_t type = read16(data_ + at + 2, le_);
        const uint32_t n = read32(data_ + at + 4, le_);
        const size_t width = type == kShort ? 2 : type == kLong ? 4 : type == kAscii ? 1 : 0;
        const bool inside = width && uint64_t(n) * width <= 4;
        entries_.push_back(
            {read16(data_ + at, le_), type, n, inside ? at + 8 : size_t(read32(data_ + at + 8, le_))});
    }
    valid_ = true;
}

TiffDirectory TiffDirectory::subDirectory(uint16_t tag) const {
    const auto e = find(tag);
    if (!e || e->count != 1) return TiffDirectory(data_, size_, le_, 0);
    const std::vector<uint32_t> v = values(*e);
    return TiffDirectory(data_, size_, le_, v.size() == 1 ? v[0] : 0);
}

std::optional<TiffDirectory::Entry> TiffDirectory::find(uint16_t tag) const {
    for (const Entry& e : entries_)
        if (e.tag == tag) return e;
    return std::nullopt;
}

std::vector<uint32_t> TiffDirectory::values(const Entry& e, uint32_t maxCount) const {
    const size_t width = e.type == kShort ? 2 : e.type == kLong ? 4 : 0;
    if (!width || e.count > maxCount || e.valueAt > size_ || uint64_t(e.count) * width > size_ - e.valueAt)
        return {};
    std::vector<uint32_t> out(e.count);
    for (uint32_t i = 0; i < e.count; ++i) {
        const uchar* p = data_ + e.valueAt + size_t(i) * width;
        out[i] = width == 2 ? read16(p, le_) : read32(p, le_);
    }
    return out;
}

QByteArray TiffDirectory::text(const Entry& e) const {
    if (e.type != kAscii || e.valueAt > size_ || e.count > size_ - e.valueAt) return {};
    const auto* p = reinterpret_cast<const char*>(data_ + e.valueAt);
    return QByteArray(p, qsizetype(std::find(p, p + e.count, '\0') - p));
}

int tiffOrientation(const uchar* tiff, size_t size) {
    const TiffDirectory dir(tiff, size);
    const auto e = dir.find(0x0112);
    if (!e || e->type != kShort || e->count != 1) return 1;
    const std::vector<uint32_t> v = dir.values(*e);
    return v.size() == 1 && v[0] >= 1 && v[0] <= 8 ? int(v[0]) : 1;
}

bool isExifSegment(const uchar* data, size_t size) {
    return size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0;
}

int exifOrientation(const uchar* data, size_t size) {
    if (size < 14 || !isExifSegment(data, size)) return 1;
    return tiffOrientation(data + 6, size - 6);
}

int exifChunkOrientation(const uchar* data, size_t size) {
    if (isExifSegment(data, size)) return exifOrientation(data, size);
    return tiffOrientation(data, size);
}

namespace {

// "YYYY:MM:DD HH:MM:SS", as Exif writes every date.
QDateTime exifDate(const QByteArray& text) {
    QDateTime t =
        QDateTime::fromString(QString::fromLatin1(text.left(19)), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    return t.isValid() ? t : QDateTime();
}

} // namespace

QDateTime exifDateTaken(const uchar* data, size_t size) {
    if (isExifSegment(data, size)) data += 6, size -= 6;
    const TiffDirectory dir(data, size);
    if (!dir.valid()) return {};
    const TiffDirectory exif = dir.subDirectory(0x8769);
    if (const auto e = exif.valid() ? exif.find(0x9003) : std::nullopt)
        if (QDateTime t = exifDate(exif.text(*e)); t.isValid()) return t;
    if (const auto e = dir.find(0x0132))
        if (QDateTime t = exifDate(dir.text(*e)); t.isValid()) return t;
    return {};
}

// Each orientation is an affine map from a target pixel to its source pixel: source x = ax * x + ay * y + cx,
// source y = bx * x + by * y + cy. Copied in tiles so that a rotation reads the source with few cache misses.
QImage uprightPicture(const QImage& image, int orientation) {
    struct Map {
        int ax, ay, bx, by;
        bool flipX, flipY; // cx = w - 1, cy = h - 1
    };
    static const Map maps[9] = {
        {1, 0, 0, 1, false, false}, {1, 0, 0, 1, false, false}, {-1, 0, 0, 1, true, false},
        {-1, 0, 0, -1, true, true}, {1, 0, 0, -1, false, true}, {0, 1, 1, 0, false, false},
        {0, 1, -1, 0, false, true}, {0, -1, -1, 0, true, true}, {0, -1, 1, 0, true, false},
    };
    if (orientation < 2 || orientation > 8) return image;
    const Map& m = maps[orientation];
    const int w = image.width(), h = image.height();
    const bool swap = orientation >= 5;
    const int tw = swap ? h : w, th = swap ? w : h;
    QImage target = newPicture(tw, th);
    if (target.isNull()) return target;

    const auto* src = reinterpret_cast<const QRgb*>(image.constBits());
    const qsizetype srcStride = image.bytesPerLine() / 4;
    const qsizetype cx = m.flipX ? w - 1 : 0, cy = m.flipY ? h - 1 : 0;
    const qsizetype step = m.ax + qsizetype(m.bx) * srcStride;
    constexpr int kTile = 64;
    for (int ty = 0; ty < th; ty += kTile)
        for (int tx = 0; tx < tw; tx += kTile) {
            const int xEnd = std::min(tx + kTile, tw), yEnd = std::min(ty + kTile, th);
            for (int y = ty; y < yEnd; ++y) {
                auto* dst = reinterpret_cast<QRgb*>(target.scanLine(y));
                const qsizetype sx = qsizetype(m.ax) * tx + qsizetype(m.ay) * y + cx;
                const qsizetype sy = qsizetype(m.bx) * tx + qsizetype(m.by) * y + cy;
                const QRgb* p = src + sy * srcStride + sx;
                for (int x = tx; x < xEnd; ++x, p += step)
                    dst[x] = *p;
            }
        }
    return target;
}
