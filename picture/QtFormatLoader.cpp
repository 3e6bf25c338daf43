#include "QtFormatLoader.h"

#include "BmpCheck.h"
#include "FileReasons.h"
#include "PictureFile.h"
#include "PictureOrientation.h"

#include <QImageReader>
#include <QtEndian>

namespace {

// Qt's reader allocates the whole picture; 16-bit PNGs take 8 bytes a pixel.
constexpr int kPhotoAllocationLimitMb = int((MaxPicturePixels * 8 + (1 << 20) - 1) >> 20);
// Bitmaps and part pictures at 4 bytes a pixel; Qt's own default limit is 128 MB.
constexpr int kRgb32AllocationLimitMb = int((MaxPicturePixels * 4 + (1 << 20) - 1) >> 20);

// What the container says before any pixel is decoded.
struct Structure {
    bool complete = false;
    QByteArray exif; ///< EXIF block, if the file carries one
    int tiffOrientation = 1;
    QDateTime tiffTaken;
};

// PNG: chunks (length, type, data, CRC) from the signature to IEND, each wholly inside the file.
Structure pngStructure(const QByteArray& b) {
    Structure s;
    qint64 at = 8;
    while (at + 12 <= b.size()) {
        const quint32 length = qFromBigEndian<quint32>(b.constData() + at);
        const QByteArray type = b.mid(at + 4, 4);
        if (qint64(length) > b.size() - at - 12) return s;
        if (type == "eXIf" && s.exif.isEmpty()) s.exif = b.mid(at + 8, length); // the first one counts
        if (type == "IEND") {
            s.complete = true;
            return s;
        }
        at += 12 + qint64(length);
    }
    return s;
}

// WebP: a RIFF file whose declared size is all there; chunks padded to even sizes.
Structure webpStructure(const QByteArray& b) {
    Structure s;
    if (b.size() < 12) return s;
    const quint32 riffSize = qFromLittleEndian<quint32>(b.constData() + 4);
    if (qint64(riffSize) + 8 > b.size() || riffSize < 4) return s;
    const qint64 end = qint64(riffSize) + 8;
    qint64 at = 12;
    while (at + 8 <= end) {
        const quint32 length = qFromLittleEndian<quint32>(b.constData() + at + 4);
        if (qint64(length) > end - at - 8) return s;
        if (b.mid(at, 4) == "EXIF" && s.exif.isEmpty()) s.exif = b.mid(at + 8, length);
        at += 8 + qint64(length) + (length & 1);
    }
    s.complete = at >= end - 1; // the last pad byte may be missing in files from some writers
    return s;
}

// One value of a TIFF field, or `absent` when the field is not there.
qint64 tiffValue(const TiffDirectory& dir, uint16_t tag, qint64 absent) {
    const auto e = dir.find(tag);
    if (!e) return absent;
    const std::vector<uint32_t> v = dir.values(*e, 16); // BitsPerSample has one value per sample
    return v.empty() ? -1 : qint64(v[0]);
}

// Uncompressed strips hold every byte of their rows: libtiff reads a short one without a word, and Qt
// passes on whatever the rest of its buffer held. Every field is the file's, up to 2^32 - 1: the sizes are
// worked out with checked products and anything past what a strip count can say is not whole.
bool uncompressedStripsWhole(const TiffDirectory& dir, const std::vector<uint32_t>& counts) {
    if (tiffValue(dir, 259, 1) != 1 || tiffValue(dir, 284, 1) != 1)
        return true; // compressed, planar: libtiff's
    const qint64 width = tiffValue(dir, 256, -1), height = tiffValue(dir, 257, -1);
    const qint64 bits = tiffValue(dir, 258, 1), samples = tiffValue(dir, 277, 1);
    qint64 rowsPerStrip = tiffValue(dir, 278, height);
    if (width <= 0 || height <= 0 || bits <= 0 || samples <= 0) return false;
    if (rowsPerStrip <= 0 || rowsPerStrip > height) rowsPerStrip = height;
    qint64 rowBits = 0;
    if (qMulOverflow(width, bits, &rowBits) || qMulOverflow(rowBits, samples, &rowBits)) return false;
    const qint64 rowBytes = rowBits / 8 + (rowBits % 8 != 0);
    const qint64 strips = (height - 1) / rowsPerStrip + 1;
    if (qint64(counts.size()) < strips) return false;
    for (qint64 i = 0; i < strips; ++i) {
        const qint64 rows = qMin(rowsPerStrip, height - i * rowsPerStrip); // i * rowsPerStrip < height
        qint64 need = 0;
        if (qMulOverflow(rows, rowBytes, &need) || qint64(counts[size_t(i)]) < need) return false;
    }
    return true;
}

// TIFF: every strip or tile of the first image lies inside the file, and uncompressed strips are whole.
Structure tiffStructure(const QByteArray& b) {
    Structure s;
    const auto* data = reinterpret_cast<const uchar*>(b.constData());
    const TiffDirectory dir(data, size_t(b.size()));
    if (!dir.valid()) return s;
    s.tiffOrientation = tiffOrientation(data, size_t(b.size()));
    s.tiffTaken = tiffDateTaken(data, size_t(b.size()));
    const bool tiled = dir.find(324).has_value();
    const auto offsets = dir.find(tiled ? 324 : 273), counts = dir.find(tiled ? 325 : 279);
    if (!offsets || !counts) return s;
    const std::vector<uint32_t> o = dir.values(*offsets), c = dir.values(*counts);
    if (o.empty() || o.size() != c.size()) return s;
    for (size_t i = 0; i < o.size(); ++i)
        if (qint64(o[i]) + qint64(c[i]) > b.size()) return s;
    s.complete = tiled || uncompressedStripsWhole(dir, c);
    return s;
}

// Transparent pixels over black: premultiplied colour is exactly that, so only the alpha byte is dropped.
QImage onBlack(QImage image) {
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

// Whether the container is whole (every chunk, strip or tile inside the file, uncompressed TIFF strips
// holding all their rows); true for the formats it does not look at.
bool containerWhole(const QByteArray& bytes, ImageFormat format) {
    switch (format) {
    case ImageFormat::Png:
        return pngStructure(bytes).complete;
    case ImageFormat::WebP:
        return webpStructure(bytes).complete;
    case ImageFormat::Tiff:
        return tiffStructure(bytes).complete;
    default:
        return true;
    }
}

// Qt's decode of a bitmap or a part picture, as RGB32 like every picture of the program.
LoadedPicture decodeRgb32WithQt(QByteArray bytes, const QString& name, const QByteArray& plugin,
                                const QString& formatName) {
    LoadedPicture r =
        decodeWithQt(std::move(bytes), name, plugin, formatName, kRgb32AllocationLimitMb, false);
    if (r.ok() && r.image.format() != QImage::Format_RGB32) {
        const QSize size = r.image.size();
        r.image = r.image.convertToFormat(QImage::Format_RGB32);
        if (r.image.isNull())
            return noMemoryPicture(name, QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
    }
    return r;
}

// The format table names Qt's reader of each format (that of PBM, PGM and PPM answers to any of their names).
QByteArray partPlugin(ImageFormat format) {
    return QByteArray(imageFormatInfo(format).qtPlugin);
}

} // namespace

LoadedPicture decodeQtFormat(QByteArray bytes, const QString& name, ImageFormat format, int* orientation,
                             QDateTime* taken) {
    LoadedPicture r;
    const QString formatName = imageFormatName(format);
    Structure s;
    QByteArray plugin;
    switch (format) {
    case ImageFormat::Png:
        s = pngStructure(bytes);
        plugin = "png";
        break;
    case ImageFormat::WebP:
        s = webpStructure(bytes);
        plugin = "webp";
        break;
    case ImageFormat::Tiff:
        s = tiffStructure(bytes);
        plugin = "tiff";
        break;
    default:
        r.error = pictureError(name, QStringLiteral("この形式の画像は読み込めません (%1)").arg(formatName));
        return r;
    }
    if (!s.complete) {
        r.error = pictureError(name, fileReasonText(FileReason::CutShort, formatName));
        return r;
    }
    if (!QImageReader::supportedImageFormats().contains(plugin)) {
        r.error = pictureError(
            name, QStringLiteral("%1 を読む Qt のプラグインがありません (qt6-image-formats-plugins)")
                      .arg(formatName));
        return r;
    }

    // The bytes go with the decode: laying the picture on black needs only the picture.
    r = decodeWithQt(std::move(bytes), name, plugin, formatName, kPhotoAllocationLimitMb, true);
    if (!r.ok()) return r;
    const QSize size = r.image.size();
    r.image = onBlack(std::move(r.image));
    if (r.image.isNull())
        return noMemoryPicture(name, QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
    if (orientation)
        *orientation = s.exif.isEmpty()
                           ? s.tiffOrientation
                           : exifChunkOrientation(reinterpret_cast<const uchar*>(s.exif.constData()),
                                                  size_t(s.exif.size()));
    if (taken)
        *taken = s.exif.isEmpty() ? s.tiffTaken
                                  : exifChunkDateTaken(reinterpret_cast<const uchar*>(s.exif.constData()),
                                                       size_t(s.exif.size()));
    return r;
}

LoadedPicture decodeBmp(QByteArray bytes, const QString& name) {
    const BmpCheck check = checkBmp(bytes);
    if (check.tooLarge) return tooLargePicture(name, check.reason);
    if (!check.ok) {
        LoadedPicture r;
        r.error =
            pictureError(name, QStringLiteral("BMP 形式の画像として読み取れません (%1)").arg(check.reason));
        return r;
    }
    return decodeRgb32WithQt(std::move(bytes), name, "BMP", QStringLiteral("BMP"));
}

bool qtReadsPart(ImageFormat format) {
    return QImageReader::supportedImageFormats().contains(partPlugin(format));
}

LoadedPicture decodeQtPart(QByteArray bytes, const QString& name, ImageFormat format) {
    // A part goes into the unit's flash: no more guessed pixels there than in a photo.
    if (!containerWhole(bytes, format)) {
        LoadedPicture r;
        r.error = pictureError(name, fileReasonText(FileReason::CutShort, imageFormatName(format)));
        return r;
    }
    return decodeRgb32WithQt(std::move(bytes), name, partPlugin(format), imageFormatName(format));
}
