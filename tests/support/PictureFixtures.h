#pragma once
// Photo files made by the tests with each format's own library: Qt's writers for PNG, WebP and TIFF
// (libpng, libwebp, libtiff underneath), libheif's encoder for HEIF; and the container edits a test needs
// (an EXIF orientation added, a chunk cut).

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QTemporaryDir>
#include <QtEndian>

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>

namespace fixture {

inline quint32 crc32(const QByteArray& data) {
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
inline QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

/// A TIFF structure (little-endian) whose IFD0 holds only the orientation tag: what eXIf and EXIF chunks
/// carry.
inline QByteArray exifTiff(int orientation) {
    QByteArray t("II*\0", 4);
    t += le32(8);
    t += QByteArray("\x01\x00", 2);                              // one entry
    t += QByteArray("\x12\x01\x03\x00", 4) + le32(1);            // 0x0112, SHORT, count 1
    t += QByteArray(1, char(orientation)) + QByteArray(3, '\0'); // value
    t += le32(0);                                                // no next IFD
    return t;
}

/// A little-endian TIFF structure as a camera writes the date taken: IFD0 holds the Exif directory's offset
/// (0x8769, or `exifAt` instead of the right one when not 0), which holds DateTimeOriginal (0x9003, ASCII)
/// `taken` with its NUL; `inIfd0` puts the date in IFD0 instead, where it does not belong.
inline QByteArray exifTiffWithDate(const QByteArray& taken, quint32 exifAt = 0, bool inIfd0 = false) {
    const QByteArray text = taken + QByteArray(1, '\0');
    QByteArray t("II*\0", 4);
    t += le32(8);
    t += QByteArray("\x01\x00", 2); // IFD0 (at 8): one entry, 18 bytes
    if (inIfd0)
        t += QByteArray("\x03\x90\x02\x00", 4) + le32(quint32(text.size())) + le32(26);
    else
        t += QByteArray("\x69\x87\x04\x00", 4) + le32(1) + le32(exifAt ? exifAt : 26);
    t += le32(0);
    if (!inIfd0) { // the Exif directory (at 26): one entry, the text after it (at 44)
        t += QByteArray("\x01\x00", 2);
        t += QByteArray("\x03\x90\x02\x00", 4) + le32(quint32(text.size())) + le32(44);
        t += le32(0);
    }
    return t + text;
}

/// A JPEG with an APP1 Exif segment holding `tiff` right after its start marker.
inline QByteArray jpegWithExif(const QByteArray& jpeg, const QByteArray& tiff) {
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    const quint16 length = quint16(body.size() + 2);
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body +
           jpeg.mid(2);
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

/// The PNG with an eXIf chunk carrying `orientation`, put before the first IDAT.
inline QByteArray pngWithOrientation(const QByteArray& png, int orientation) {
    const qsizetype idat = png.indexOf("IDAT") - 4;
    return png.left(idat) + pngChunk("eXIf", exifTiff(orientation)) + png.mid(idat);
}

/// A lossless WebP (libwebp through Qt) wrapped in an extended container with an EXIF chunk.
inline QByteArray webpWithOrientation(const QByteArray& webp, QSize size, int orientation) {
    const QByteArray image = webp.mid(12); // the VP8L or VP8 chunk
    QByteArray vp8x("VP8X", 4);
    QByteArray flags(10, '\0');
    flags[0] = 0x08; // EXIF present
    const quint32 w = quint32(size.width() - 1), h = quint32(size.height() - 1);
    flags[4] = char(w & 0xFF), flags[5] = char((w >> 8) & 0xFF), flags[6] = char((w >> 16) & 0xFF);
    flags[7] = char(h & 0xFF), flags[8] = char((h >> 8) & 0xFF), flags[9] = char((h >> 16) & 0xFF);
    vp8x += le32(10) + flags;
    QByteArray exif = exifTiff(orientation);
    QByteArray exifChunk = QByteArray("EXIF", 4) + le32(quint32(exif.size())) + exif;
    if (exif.size() & 1) exifChunk += '\0';
    const QByteArray body = QByteArray("WEBP", 4) + vp8x + image + exifChunk;
    return QByteArray("RIFF", 4) + le32(quint32(body.size())) + body;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1,
                          QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    writer.setTransformation(turn);
    return writer.write(image) ? out : QByteArray();
}

/// A HEIC file through libheif's encoder (x265), near-lossless; `orientation` becomes irot/imir boxes.
/// A picture with an alpha channel keeps it (an auxiliary alpha image). `exif` ("Exif\0\0" and a TIFF
/// structure), when given, is stored as the image's Exif block.
inline QByteArray heic(const QImage& source, int orientation = 1, const QByteArray& exif = {}) {
    const bool alpha = source.hasAlphaChannel();
    const QImage rgb = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const size_t pixelBytes = alpha ? 4 : 3;
    heif_context* ctx = heif_context_alloc();
    heif_image* img = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &img);
    heif_image_add_plane(img, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * pixelBytes);
    heif_encoder* enc = nullptr;
    heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc);
    heif_encoder_set_lossy_quality(enc, 95);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(orientation);
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(ctx, img, enc, options, &handle);
    if (handle && !exif.isEmpty())
        heif_context_add_exif_metadata(ctx, handle, exif.constData(), int(exif.size()));
    if (handle) heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_encoder_release(enc);
    heif_image_release(img);
    QByteArray out;
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* user) {
                           static_cast<QByteArray*>(user)->append(static_cast<const char*>(data),
                                                                  qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                       }};
    heif_context_write(ctx, &writer, &out);
    heif_context_free(ctx);
    return out;
}

/// A fuzzer's find (561 bytes): a HEIC whose primary image is a grid of one 64 x 64 tile that declares
/// 40 x 30 pixels (ispe) while its grid box asks for a 10240 x 7680 canvas.
inline QByteArray heicGridLargerThanDeclared() {
    return QByteArray::fromHex(
        "0000001c6674797068656963000000006d696631686569636d696166000001ad6d657461000000000000002168646c72"
        "000000000000000070696374000000000000000000000000000000000e7069746d000000000002000000106964617400"
        "0000000028001e00000038696c6f630100000044400002000100000000000001d1000100000000000000600002000100"
        "0000000001000100000000000000080000003869696e6600000000000200000015696e66650200000100010000687663"
        "310000000015696e666502000000000200006772696400000000d869707270000000b66970636f000000766876634301"
        "03700000000000000000001ef000fcfdf8f800000f03200001001840010c01ffff03700000030090000003000003001e"
        "ba0240210001002a42010103700000030090000003000003001ea020810596eaae9ae6e04040c0800000030080000003"
        "008422000100064401c173c1890000001469737065000000000000004000000040000000146973706500000000000000"
        "280000001e000000107069786900000000030808080000001a69706d6100000000000000020001028102000202038400"
        "00001a69726566000000000000000e64696d67000200010001000000686d6461740000005c2801af13216f5f40f541c1"
        "85f5e565162888529ef3105bcc439fff8e4ee8c660bbceb6c9bf72c53affa9ebe4c48400b0fb0121ec45a83eabaee8a5"
        "f27411efa5ded48755357e3917bfee1c742ebaed67decc6f9d80be0483bd2b51f0");
}

/// A zlib stream of `raw` (qCompress without its length prefix).
inline QByteArray zlibStream(const QByteArray& raw) {
    return qCompress(raw, 6).mid(4);
}

/// A PNG of 8-bit RGB rows put together by hand, checksums right: `rows` rows of `width` pixels, each a
/// filter byte (`filter`, or 7 in row `badFilterRow`) and a colour ramp; the header may declare another
/// height.
inline QByteArray handmadePng(int width, int declaredHeight, int rows, int badFilterRow = -1) {
    QByteArray raw;
    for (int y = 0; y < rows; ++y) {
        raw += char(y == badFilterRow ? 7 : 0);
        for (int x = 0; x < width; ++x)
            raw += char(x & 0xFF), raw += char(y & 0xFF), raw += char((x + y) & 0xFF);
    }
    const QByteArray ihdr =
        be32(quint32(width)) + be32(quint32(declaredHeight)) + QByteArray("\x08\x02\0\0\0", 5);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlibStream(raw)) +
           pngChunk("IEND", {});
}

/// A complete interlaced (Adam7) grey PNG of width x height, every pixel 0x80, made by hand.
inline QByteArray interlacedPng(int width, int height) {
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray raw;
    for (const auto& p : passes) {
        const int w = width > p[0] ? (width - p[0] + p[2] - 1) / p[2] : 0;
        const int h = height > p[1] ? (height - p[1] + p[3] - 1) / p[3] : 0;
        if (!w || !h) continue;
        for (int y = 0; y < h; ++y)
            raw += char(0) + QByteArray(w, char(0x80));
    }
    const QByteArray ihdr = be32(quint32(width)) + be32(quint32(height)) + QByteArray("\x08\0\0\0\x01", 5);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlibStream(raw)) +
           pngChunk("IEND", {});
}

/// An uncompressed 8-bit RGB TIFF (little-endian, one strip) of width x height whose strip byte count says
/// `stripBytes` (the whole strip is in the file either way), with a private field `privateTag` if not 0.
inline QByteArray uncompressedTiff(int width, int height, quint32 stripBytes, quint16 privateTag = 0) {
    const quint32 pixels = quint32(width * height * 3);
    const int entries = privateTag ? 10 : 9;
    const quint32 ifd = 8, bitsAt = ifd + 2 + entries * 12 + 4, dataAt = bitsAt + 6;
    auto entry = [](quint16 tag, quint16 type, quint32 count, quint32 value) {
        QByteArray e(4, '\0');
        qToLittleEndian(tag, e.data());
        qToLittleEndian(type, e.data() + 2);
        return e + le32(count) + le32(value);
    };
    QByteArray t = QByteArray("II*\0", 4) + le32(ifd);
    t += QByteArray(1, char(entries)) + QByteArray(1, '\0');
    t += entry(256, 4, 1, quint32(width)) + entry(257, 4, 1, quint32(height)) + entry(258, 3, 3, bitsAt) +
         entry(259, 3, 1, 1) + entry(262, 3, 1, 2) + entry(273, 4, 1, dataAt) + entry(277, 3, 1, 3) +
         entry(278, 4, 1, quint32(height)) + entry(279, 4, 1, stripBytes);
    if (privateTag) t += entry(privateTag, 4, 1, 1234); // a maker's own field, unknown to libtiff
    t += le32(0);
    t += QByteArray("\x08\0\x08\0\x08\0", 6);
    for (quint32 i = 0; i < pixels; ++i)
        t += char((i * 7) & 0xFF);
    return t;
}

/// A little-endian TIFF whose first directory holds exactly these fields, each a LONG (or SHORTs for
/// BitsPerSample), with one strip of `strip` at its offset: for header fields near the limits of their
/// types, whatever the rest says.
inline QByteArray tiffWithFields(quint32 width, quint32 height, quint16 bits, quint16 samples,
                                 quint32 rowsPerStrip, quint32 compression, const QByteArray& strip) {
    const int entries = 9;
    const quint32 ifd = 8, dataAt = ifd + 2 + entries * 12 + 4;
    auto entry = [](quint16 tag, quint16 type, quint32 count, quint32 value) {
        QByteArray e(4, '\0');
        qToLittleEndian(tag, e.data());
        qToLittleEndian(type, e.data() + 2);
        return e + le32(count) + le32(value);
    };
    QByteArray t = QByteArray("II*\0", 4) + le32(ifd);
    t += QByteArray(1, char(entries)) + QByteArray(1, '\0');
    t += entry(256, 4, 1, width) + entry(257, 4, 1, height) + entry(258, 3, 1, bits) +
         entry(259, 3, 1, compression) + entry(262, 3, 1, samples >= 3 ? 2 : 1) + entry(273, 4, 1, dataAt) +
         entry(277, 3, 1, samples) + entry(278, 4, 1, rowsPerStrip) + entry(279, 4, 1, quint32(strip.size()));
    t += le32(0);
    return t + strip;
}

/// An 8-bit RGB TIFF of width x height (a colour ramp) in strips of `rowsPerStrip` rows, each strip Deflate
/// coded (Compression 8) on its own, as a scanner or an editor writes it; `stripAt` gets where each strip's
/// coded bytes begin, for a test that damages one.
inline QByteArray deflateTiff(int width, int height, int rowsPerStrip, QList<quint32>* stripAt = nullptr) {
    QList<QByteArray> strips;
    for (int y0 = 0; y0 < height; y0 += rowsPerStrip) {
        QByteArray raw;
        for (int y = y0; y < std::min(height, y0 + rowsPerStrip); ++y)
            for (int x = 0; x < width; ++x)
                raw += char(x & 0xFF), raw += char(y & 0xFF), raw += char((x * y) & 0xFF);
        strips << zlibStream(raw);
    }
    const quint32 n = quint32(strips.size());
    const int entries = 10;
    const quint32 ifd = 8, bitsAt = ifd + 2 + entries * 12 + 4, offsetsAt = bitsAt + 6,
                  countsAt = offsetsAt + 4 * n;
    auto entry = [](quint16 tag, quint16 type, quint32 count, quint32 value) {
        QByteArray e(4, '\0');
        qToLittleEndian(tag, e.data());
        qToLittleEndian(type, e.data() + 2);
        return e + le32(count) + le32(value);
    };
    QByteArray t = QByteArray("II*\0", 4) + le32(ifd);
    t += QByteArray(1, char(entries)) + QByteArray(1, '\0');
    t += entry(256, 4, 1, quint32(width)) + entry(257, 4, 1, quint32(height)) + entry(258, 3, 3, bitsAt) +
         entry(259, 3, 1, 8) + entry(262, 3, 1, 2) + entry(273, 4, n, offsetsAt) + entry(277, 3, 1, 3) +
         entry(278, 4, 1, quint32(rowsPerStrip)) + entry(279, 4, n, countsAt) + entry(284, 3, 1, 1);
    t += le32(0);
    t += QByteArray("\x08\0\x08\0\x08\0", 6);
    quint32 at = countsAt + 4 * n;
    QByteArray offsets, counts;
    for (const QByteArray& s : strips) {
        if (stripAt) *stripAt << at;
        offsets += le32(at);
        counts += le32(quint32(s.size()));
        at += quint32(s.size());
    }
    t += offsets + counts;
    for (const QByteArray& s : strips)
        t += s;
    return t;
}

/// An uncompressed 8-bit RGB TIFF of width x height in tiles of tile x tile pixels; tile `shortTile` (if >=
/// 0) declares only 100 bytes (all of its bytes are in the file either way).
inline QByteArray tiledTiff(int width, int height, int tile, int shortTile = -1) {
    const int across = (width + tile - 1) / tile, down = (height + tile - 1) / tile;
    const quint32 n = quint32(across * down), tileBytes = quint32(tile * tile * 3);
    const int entries = 11;
    const quint32 ifd = 8, bitsAt = ifd + 2 + entries * 12 + 4, offsetsAt = bitsAt + 6,
                  countsAt = offsetsAt + 4 * n, dataAt = countsAt + 4 * n;
    auto entry = [](quint16 tag, quint16 type, quint32 count, quint32 value) {
        QByteArray e(4, '\0');
        qToLittleEndian(tag, e.data());
        qToLittleEndian(type, e.data() + 2);
        return e + le32(count) + le32(value);
    };
    QByteArray t = QByteArray("II*\0", 4) + le32(ifd);
    t += QByteArray(1, char(entries)) + QByteArray(1, '\0');
    t += entry(256, 4, 1, quint32(width)) + entry(257, 4, 1, quint32(height)) + entry(258, 3, 3, bitsAt) +
         entry(259, 3, 1, 1) + entry(262, 3, 1, 2) + entry(277, 3, 1, 3) + entry(284, 3, 1, 1) +
         entry(322, 4, 1, quint32(tile)) + entry(323, 4, 1, quint32(tile)) + entry(324, 4, n, offsetsAt) +
         entry(325, 4, n, countsAt);
    t += le32(0);
    t += QByteArray("\x08\0\x08\0\x08\0", 6);
    for (quint32 i = 0; i < n; ++i)
        t += le32(dataAt + i * tileBytes);
    for (quint32 i = 0; i < n; ++i)
        t += le32(int(i) == shortTile ? 100 : tileBytes);
    for (quint32 i = 0; i < n * tileBytes; ++i)
        t += char((i * 7 + i / tileBytes * 50) & 0xFF);
    return t;
}

/// Writes bytes (none too) as the file name in dir: its path, or empty when it could not be written.
inline QString writeIn(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return path;
}

inline bool save(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return !bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace fixture
