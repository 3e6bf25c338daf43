#include "ImageFormat.h"

#include <algorithm>

namespace {

bool startsWith(const QByteArray& head, const char* magic, int length, int at = 0) {
    return head.size() >= at + length && head.mid(at, length) == QByteArray::fromRawData(magic, length);
}

// An ISO base media file starts with an "ftyp" box: size, "ftyp", the major brand, a version, then
// compatible brands. Phones write "heic"/"mif1"; AVIF files say "avif"/"avis".
bool hasIsoBrand(const QByteArray& head, std::initializer_list<const char*> brands) {
    if (!startsWith(head, "ftyp", 4, 4)) return false;
    const quint32 boxSize =
        (quint8(head[0]) << 24) | (quint8(head[1]) << 16) | (quint8(head[2]) << 8) | quint8(head[3]);
    const int end = int(qMin<quint32>(boxSize, quint32(head.size())));
    for (int at = 8; at + 4 <= end; at += 4) {
        if (at == 12) continue; // minor version, not a brand
        const QByteArray brand = head.mid(at, 4);
        for (const char* b : brands)
            if (brand == b) return true;
    }
    return false;
}

bool isJpeg(const QByteArray& h) {
    return startsWith(h, "\xFF\xD8\xFF", 3);
}
bool isBmp(const QByteArray& h) {
    return startsWith(h, "BM", 2);
}
bool isPng(const QByteArray& h) {
    return startsWith(h, "\x89PNG\r\n\x1A\n", 8);
}
bool isWebP(const QByteArray& h) {
    return startsWith(h, "RIFF", 4) && startsWith(h, "WEBP", 4, 8);
}
bool isTiff(const QByteArray& h) {
    return startsWith(h, "II*\0", 4) || startsWith(h, "MM\0*", 4);
}
bool isGif(const QByteArray& h) {
    return startsWith(h, "GIF87a", 6) || startsWith(h, "GIF89a", 6);
}
bool isJpegXl(const QByteArray& h) {
    return startsWith(h, "\xFF\x0A", 2) || startsWith(h, "\0\0\0\x0CJXL \r\n\x87\n", 12);
}
// Before the ISO brands: an ftyp box 256 bytes long starts like an icon.
bool isIco(const QByteArray& h) {
    return startsWith(h, "\0\0\1\0", 4);
}
bool isPsd(const QByteArray& h) {
    return startsWith(h, "8BPS", 4);
}
bool isPnm(const QByteArray& h) {
    return h.size() >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6' &&
           (h[2] == '\n' || h[2] == ' ' || h[2] == '\r' || h[2] == '\t');
}
// An AVIF brand wins over the HEIF brands it is listed with: its row comes first.
bool isAvif(const QByteArray& h) {
    return hasIsoBrand(h, {"avif", "avis"});
}
bool isHeif(const QByteArray& h) {
    return hasIsoBrand(h, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"});
}

using D = PictureDecoder;

// clang-format off
const std::vector<ImageFormatInfo> kFormats = {
    // format             sniff     name       manual       dialog label
    //                    extensions                     MIME types
    //                    photo        part        Qt plugin  fuzz target       Debian packages
    {ImageFormat::Jpeg,   isJpeg,   "JPEG",    "JPEG",      "JPEGファイル",
                          {"jpg", "jpeg", "jpe", "jfif"}, {"image/jpeg"},
                          D::Jpeg,     D::Jpeg,    "jpeg",    "fuzz_jpeg",      {"libjpeg62-turbo-dev", "libjpeg-turbo-progs"}},
    {ImageFormat::Bmp,    isBmp,    "BMP",     "bitmap",    "ビットマップファイル",
                          {"bmp"},                       {"image/bmp"},
                          D::Bitmap,   D::Bitmap,  "bmp",     "fuzz_bmp",       {}},
    {ImageFormat::Png,    isPng,    "PNG",     "PNG",       "PNGファイル",
                          {"png"},                       {"image/png"},
                          D::QtPhoto,  D::QtPart,  "png",     "fuzz_qtformats", {"zlib1g-dev"}},
    {ImageFormat::WebP,   isWebP,   "WebP",    "WebP",      "WebPファイル",
                          {"webp"},                      {"image/webp"},
                          D::QtPhoto,  D::QtPart,  "webp",    "fuzz_qtformats", {"qt6-image-formats-plugins"}},
    {ImageFormat::Tiff,   isTiff,   "TIFF",    "TIFF",      "TIFFファイル",
                          {"tif", "tiff"},               {"image/tiff"},
                          D::QtPhoto,  D::QtPart,  "tiff",    "fuzz_qtformats", {"qt6-image-formats-plugins", "libtiff-dev"}},
    {ImageFormat::Gif,    isGif,    "GIF",     "GIF",       nullptr, {}, {},
                          D::None,     D::QtPart,  "gif",     nullptr,          {}},
    {ImageFormat::JpegXl, isJpegXl, "JPEG XL", "JPEG XL",   nullptr, {}, {},
                          D::None,     D::None,    nullptr,   nullptr,          {}},
    {ImageFormat::Ico,    isIco,    "ICO",     "ICO",       nullptr, {}, {},
                          D::None,     D::QtPart,  "ico",     nullptr,          {}},
    {ImageFormat::Psd,    isPsd,    "PSD",     "PSD",       nullptr, {}, {},
                          D::None,     D::None,    nullptr,   nullptr,          {}},
    {ImageFormat::Pnm,    isPnm,    "PNM",     "PNM",       nullptr, {}, {},
                          D::None,     D::QtPart,  "ppm",     nullptr,          {}},
    {ImageFormat::Avif,   isAvif,   "AVIF",    "AVIF",      nullptr, {}, {},
                          D::None,     D::None,    nullptr,   nullptr,          {}},
    {ImageFormat::Heif,   isHeif,   "HEIF",    "HEIF/HEIC", "HEIFファイル",
                          {"heic", "heif"},              {"image/heif", "image/heic"},
                          D::Heif,     D::None,    nullptr,   "fuzz_heif",      {"libheif-dev", "libheif-examples"}},
};
// clang-format on

const ImageFormatInfo kUnknown = {
    ImageFormat::Unknown, nullptr, "", "", nullptr, {}, {}, D::None, D::None, nullptr, nullptr, {}};

// "A, B or C" as the manual pages write a list.
QString manualList(const QStringList& names) {
    if (names.size() < 2) return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + names.last();
}

} // namespace

const std::vector<ImageFormatInfo>& imageFormatTable() {
    return kFormats;
}

const ImageFormatInfo& imageFormatInfo(ImageFormat format) {
    const auto row = std::find_if(kFormats.begin(), kFormats.end(),
                                  [format](const ImageFormatInfo& f) { return f.format == format; });
    return row == kFormats.end() ? kUnknown : *row;
}

std::vector<ImageFormat> photoFormats() {
    std::vector<ImageFormat> out;
    for (const ImageFormatInfo& f : kFormats)
        if (f.photo != PictureDecoder::None) out.push_back(f.format);
    return out;
}

std::vector<ImageFormat> photoFormatsDecodedBy(PictureDecoder decoder) {
    std::vector<ImageFormat> out;
    for (const ImageFormatInfo& f : kFormats)
        if (f.photo == decoder) out.push_back(f.format);
    return out;
}

ImageFormat sniffImageFormat(const QByteArray& head) {
    for (const ImageFormatInfo& f : kFormats)
        if (f.sniff(head)) return f.format;
    return ImageFormat::Unknown;
}

QString imageFormatName(ImageFormat format) {
    return QString::fromUtf8(imageFormatInfo(format).name);
}

QString photoFormatNames() {
    QStringList names;
    for (ImageFormat f : photoFormats())
        names << imageFormatName(f);
    return names.join(QStringLiteral("、"));
}

QString photoDialogFilter() {
    // Phones and cameras write upper-case extensions, and some platforms' dialogs compare case-sensitively.
    auto patterns = [](const QStringList& extensions) {
        QStringList out;
        for (const QString& e : extensions)
            out << "*." + e << "*." + e.toUpper();
        return out;
    };
    QStringList all, filters;
    for (ImageFormat format : photoFormats()) {
        const ImageFormatInfo& f = imageFormatInfo(format);
        const QStringList p = patterns(f.extensions);
        all << p;
        filters
            << QStringLiteral("%1 (%2)|%3").arg(QString::fromUtf8(f.dialogLabel), p.join(' '), p.join(';'));
    }
    return QStringLiteral("画像ファイル (%1)|%2|").arg(all.join(' '), all.join(';')) + filters.join('|') +
           QStringLiteral("|すべてのファイル (*)|*");
}

QString photoMimeTypes() {
    QString out;
    for (ImageFormat f : photoFormats())
        for (const QString& type : imageFormatInfo(f).mimeTypes)
            out += type + QLatin1Char(';');
    return out;
}

QString photoFormatsForManual() {
    QStringList names;
    for (ImageFormat f : photoFormats())
        names << QString::fromUtf8(imageFormatInfo(f).manualName);
    return manualList(names);
}

QString refusedFormatsForManual() {
    QStringList names;
    for (const ImageFormatInfo& f : kFormats)
        if (f.photo == PictureDecoder::None) names << QString::fromUtf8(f.manualName);
    return manualList(names);
}
