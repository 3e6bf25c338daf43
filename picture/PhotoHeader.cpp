#include "PhotoHeader.h"

#include "HeifLoader.h"
#include "InputFile.h"
#include "PhotoLoader.h"
#include "PictureOrientation.h"

#include <QFile>
#include <QImageReader>

namespace {

int read16(const QByteArray& b, qsizetype at) {
    return uchar(b[at]) << 8 | uchar(b[at + 1]);
}
quint32 read32(const QByteArray& b, qsizetype at) {
    return quint32(read16(b, at)) << 16 | quint32(read16(b, at + 2));
}

QSize upright(QSize stored, int orientation) {
    return orientation >= 5 ? stored.transposed() : stored;
}

// The segments up to the first frame header: the first Exif APP1 gives the orientation and the date, the
// SOF marker the stored size. Nothing after the frame header is read.
bool readJpeg(QFile& file, PhotoHeader& h) {
    if (file.read(2) != QByteArray("\xFF\xD8", 2)) return false;
    int orientation = 1;
    bool exifSeen = false;
    for (;;) {
        QByteArray m = file.read(2);
        while (m.size() == 2 && uchar(m[0]) == 0xFF && uchar(m[1]) == 0xFF)
            m = m.mid(1) + file.read(1); // fill
        if (m.size() != 2 || uchar(m[0]) != 0xFF) return false;
        const uchar marker = uchar(m[1]);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        if (marker == 0xD9 || marker == 0xDA) return false;                 // pixels before any frame header
        const QByteArray len = file.read(2);
        if (len.size() != 2 || read16(len, 0) < 2) return false;
        const int length = read16(len, 0) - 2;
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            const QByteArray f = file.read(5);
            if (f.size() != 5) return false;
            const QSize stored(read16(f, 3), read16(f, 1));
            if (stored.isEmpty()) return false;
            h.size = upright(stored, orientation);
            return true;
        }
        if (marker == 0xE1 && !exifSeen) {
            const QByteArray data = file.read(length);
            if (data.size() != length) return false;
            const auto* p = reinterpret_cast<const uchar*>(data.constData());
            if (isExifSegment(p, size_t(data.size()))) {
                exifSeen = true; // the first Exif segment counts, as for the decoder
                orientation = exifOrientation(p, size_t(data.size()));
                h.taken = exifDateTaken(p, size_t(data.size()));
            }
            continue;
        }
        if (!file.seek(file.pos() + length)) return false;
    }
}

bool readPng(QFile& file, PhotoHeader& h) {
    const QByteArray b = file.read(24);
    if (b.size() != 24 || b.mid(12, 4) != "IHDR") return false;
    h.size = QSize(int(qMin<quint32>(read32(b, 16), INT_MAX)), int(qMin<quint32>(read32(b, 20), INT_MAX)));
    return !h.size.isEmpty();
}

// BMP, WebP, TIFF: Qt's reader gives the size from the header and the orientation it would apply.
bool readWithQt(QFile& file, const char* plugin, PhotoHeader& h) {
    QImageReader reader(&file, plugin);
    const QSize stored = reader.size();
    if (stored.isEmpty()) return false;
    h.size = reader.transformation() & QImageIOHandler::TransformationRotate90 ? stored.transposed() : stored;
    return true;
}

} // namespace

std::optional<PhotoHeader> readPhotoHeader(const QString& path) {
    QFile file(path);
    QString why;
    if (!openRegularFile(file, &why)) return std::nullopt;
    PhotoHeader h;
    h.format = sniffImageFormat(file.peek(ImageFormatSniffBytes));
    const ImageFormatInfo& info = imageFormatInfo(h.format);
    bool ok = false;
    switch (info.photo) {
    case PictureDecoder::None:
    case PictureDecoder::QtPart:
        return std::nullopt;
    case PictureDecoder::Jpeg:
        ok = readJpeg(file, h);
        break;
    case PictureDecoder::Heif:
        // Cap as the loader caps HEIF files: the boxes are parsed from memory.
        ok = file.size() <= MaxPicturePixels * 8 && (h.size = heifUprightSize(file.readAll())).isValid() &&
             !h.size.isEmpty();
        break;
    case PictureDecoder::Bitmap:
    case PictureDecoder::QtPhoto:
        ok = h.format == ImageFormat::Png ? readPng(file, h) : readWithQt(file, info.qtPlugin, h);
        break;
    }
    if (!ok) return std::nullopt;
    return h;
}
