// A picture's format from its first bytes: each format's magic, near misses, and inputs too short to decide.
#include "ImageFormat.h"

#include <QTest>

#include <utility>

Q_DECLARE_METATYPE(ImageFormat)

namespace {
QByteArray bytes(const char* text, int length) {
    return QByteArray(text, length);
}
// An ISO base media file's first box: size, "ftyp", major brand, minor version, compatible brands.
QByteArray ftyp(const QByteArray& major, const QList<QByteArray>& compatible) {
    QByteArray box = "ftyp" + major + QByteArray(4, '\0');
    for (const QByteArray& b : compatible)
        box += b;
    const int size = int(box.size()) + 4;
    return QByteArray(1, char(size >> 24)) + char(size >> 16) + char(size >> 8) + char(size) + box;
}
} // namespace

class TestImageFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sniff_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<ImageFormat>("format");
        QTest::addColumn<QString>("name");

        QTest::newRow("JPEG JFIF") << bytes("\xFF\xD8\xFF\xE0\0\x10JFIF", 10) << ImageFormat::Jpeg << "JPEG";
        QTest::newRow("JPEG Exif") << bytes("\xFF\xD8\xFF\xE1\x12\x34"
                                            "Exif",
                                            10)
                                   << ImageFormat::Jpeg << "JPEG";
        QTest::newRow("JPEG start only") << bytes("\xFF\xD8\xFF", 3) << ImageFormat::Jpeg << "JPEG";
        QTest::newRow("JPEG cut before the marker") << bytes("\xFF\xD8", 2) << ImageFormat::Unknown << "";
        QTest::newRow("BMP") << bytes("BM\x36\0\0\0", 6) << ImageFormat::Bmp << "BMP";
        QTest::newRow("BMP lower-case is not") << bytes("bm\x36\0", 4) << ImageFormat::Unknown << "";
        QTest::newRow("PNG") << bytes("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) << ImageFormat::Png << "PNG";
        QTest::newRow("PNG with its line ends converted")
            << bytes("\x89PNG\n\x1A\n\0", 8) << ImageFormat::Unknown << "";
        QTest::newRow("GIF87a") << bytes("GIF87a", 6) << ImageFormat::Gif << "GIF";
        QTest::newRow("GIF89a") << bytes("GIF89a\x01\0", 8) << ImageFormat::Gif << "GIF";
        QTest::newRow("TIFF little-endian") << bytes("II*\0\x08\0\0\0", 8) << ImageFormat::Tiff << "TIFF";
        QTest::newRow("TIFF big-endian") << bytes("MM\0*\0\0\0\x08", 8) << ImageFormat::Tiff << "TIFF";
        QTest::newRow("WebP") << bytes("RIFF\x24\0\0\0WEBPVP8 ", 16) << ImageFormat::WebP << "WebP";
        QTest::newRow("RIFF that is a WAVE")
            << bytes("RIFF\x24\0\0\0WAVEfmt ", 16) << ImageFormat::Unknown << "";
        QTest::newRow("HEIC") << ftyp("heic", {"mif1", "heic"}) << ImageFormat::Heif << "HEIF";
        QTest::newRow("HEIF by compatible brand") << ftyp("xxxx", {"mif1"}) << ImageFormat::Heif << "HEIF";
        QTest::newRow("AVIF") << ftyp("avif", {"mif1", "avif"}) << ImageFormat::Avif << "AVIF";
        // Every brand that names the format, alone, as the major brand and as a compatible one.
        const std::pair<const char*, ImageFormat> brands[] = {
            {"heic", ImageFormat::Heif}, {"heix", ImageFormat::Heif}, {"heim", ImageFormat::Heif},
            {"heis", ImageFormat::Heif}, {"hevc", ImageFormat::Heif}, {"hevx", ImageFormat::Heif},
            {"mif1", ImageFormat::Heif}, {"msf1", ImageFormat::Heif}, {"avif", ImageFormat::Avif},
            {"avis", ImageFormat::Avif}};
        for (const auto& [brand, format] : brands) {
            const QString name = format == ImageFormat::Heif ? "HEIF" : "AVIF";
            QTest::addRow("brand %s major", brand) << ftyp(brand, {}) << format << name;
            QTest::addRow("brand %s compatible", brand) << ftyp("isom", {"mp41", brand}) << format << name;
        }
        // The minor version is no brand, even when its bytes spell one.
        QTest::newRow("minor version heic") << QByteArray("\0\0\0\x14"
                                                          "ftypisomheicmp41",
                                                          20)
                                            << ImageFormat::Unknown << "";
        QTest::newRow("MP4 video") << ftyp("isom", {"isom", "mp41"}) << ImageFormat::Unknown << "";
        QTest::newRow("JPEG XL codestream") << bytes("\xFF\x0A\xFA", 3) << ImageFormat::JpegXl << "JPEG XL";
        QTest::newRow("JPEG XL container")
            << bytes("\0\0\0\x0CJXL \r\n\x87\n", 12) << ImageFormat::JpegXl << "JPEG XL";
        QTest::newRow("ICO") << bytes("\0\0\1\0\1\0", 6) << ImageFormat::Ico << "ICO";
        QTest::newRow("PSD") << bytes("8BPS\0\1", 6) << ImageFormat::Psd << "PSD";
        QTest::newRow("PPM") << bytes("P6\n640 360\n255\n", 15) << ImageFormat::Pnm << "PNM";
        QTest::newRow("P7 is not a PNM") << bytes("P7\n", 3) << ImageFormat::Unknown << "";
        QTest::newRow("text") << QByteArray("hello, world\n") << ImageFormat::Unknown << "";
        QTest::newRow("empty") << QByteArray() << ImageFormat::Unknown << "";
        QTest::newRow("one byte") << bytes("B", 1) << ImageFormat::Unknown << "";
        QTest::newRow("a lone zero") << bytes("\0", 1) << ImageFormat::Unknown << "";
    }

    void sniff() {
        QFETCH(QByteArray, head);
        QFETCH(ImageFormat, format);
        QFETCH(QString, name);
        QCOMPARE(sniffImageFormat(head), format);
        QCOMPARE(imageFormatName(format), name);
        // More bytes after the magic never change the answer, nor does asking with exactly the sniff length.
        QCOMPARE(sniffImageFormat(head + QByteArray(64, 'x')), format);
        QCOMPARE(sniffImageFormat((head + QByteArray(64, '\0')).left(ImageFormatSniffBytes)), format);
    }
};

QTEST_GUILESS_MAIN(TestImageFormat)
#include "tst_imageformat.moc"
