#include "ImageFormat.h"

namespace {

bool startsWith(const QByteArray& head, const char* magic, int length, int at = 0) {
    return head.size() >= at + length && head.mid(at, length) == QByteArray::fromRawData(magic, length);
}

// An ISO base media file starts with an "ftyp" box: size, "ftyp", the major brand, a version, then
// compatible brands. Phones write "heic"/"mif1"; AVIF files say "avif"/"avis".
ImageFormat isoBrandFormat(const QByteArray& head) {
    if (!startsWith(head, "ftyp", 4, 4)) return ImageFormat::Unknown;
    const quint32 boxSize =
        (quint8(head[0]) << 24) | (quint8(head[1]) << 16) | (quint8(head[2]) << 8) | quint8(head[3]);
    const int end = int(qMin<quint32>(boxSize, quint32(head.size())));
    bool heif = false;
    for (int at = 8; at + 4 <= end; at += 4) {
        if (at == 12) continue; // minor version, not a brand
        const QByteArray brand = head.mid(at, 4);
        if (brand == "avif" || brand == "avis") return ImageFormat::Avif;
        if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc" ||
            brand == "hevx" || brand == "mif1" || brand == "msf1")
            heif = true;
    }
    return heif ? ImageFormat::Heif : ImageFormat::Unknown;
}

} // namespace

ImageFormat sniffImageFormat(const QByteArray& head) {
    if (startsWith(head, "\xFF\xD8\xFF", 3)) return ImageFormat::Jpeg;
    if (startsWith(head, "BM", 2)) return ImageFormat::Bmp;
    if (startsWith(head, "\x89PNG\r\n\x1A\n", 8)) return ImageFormat::Png;
    if (startsWith(head, "GIF87a", 6) || startsWith(head, "GIF89a", 6)) return ImageFormat::Gif;
    if (startsWith(head, "II*\0", 4) || startsWith(head, "MM\0*", 4)) return ImageFormat::Tiff;
    if (startsWith(head, "RIFF", 4) && startsWith(head, "WEBP", 4, 8)) return ImageFormat::WebP;
    if (startsWith(head, "\xFF\x0A", 2) || startsWith(head, "\0\0\0\x0CJXL \r\n\x87\n", 12))
        return ImageFormat::JpegXl;
    if (startsWith(head, "\0\0\1\0", 4)) return ImageFormat::Ico;
    if (startsWith(head, "8BPS", 4)) return ImageFormat::Psd;
    if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
        (head[2] == '\n' || head[2] == ' ' || head[2] == '\r' || head[2] == '\t'))
        return ImageFormat::Pnm;
    return isoBrandFormat(head);
}

QString imageFormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Unknown:
        return {};
    case ImageFormat::Jpeg:
        return QStringLiteral("JPEG");
    case ImageFormat::Bmp:
        return QStringLiteral("BMP");
    case ImageFormat::Png:
        return QStringLiteral("PNG");
    case ImageFormat::Gif:
        return QStringLiteral("GIF");
    case ImageFormat::Tiff:
        return QStringLiteral("TIFF");
    case ImageFormat::WebP:
        return QStringLiteral("WebP");
    case ImageFormat::Heif:
        return QStringLiteral("HEIF");
    case ImageFormat::Avif:
        return QStringLiteral("AVIF");
    case ImageFormat::JpegXl:
        return QStringLiteral("JPEG XL");
    case ImageFormat::Ico:
        return QStringLiteral("ICO");
    case ImageFormat::Psd:
        return QStringLiteral("PSD");
    case ImageFormat::Pnm:
        return QStringLiteral("PNM");
    }
    return {};
}
