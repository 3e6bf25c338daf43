// Loading photos and part pictures: every JPEG kind a camera or an editor writes, and the files that must be
// refused (damaged, truncated, oversized, hostile) with a message that names the file.
#include "JpegDecoder.h"
#include "Messages.h"
#include "PhotoLoader.h"
#include "PictureFixtures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
// jpeglib.h first: jerror.h depends on its configuration.
#include <jpeglib.h>

namespace {

enum class Kind { Rgb, Progressive, Gray, CmykAdobe, YcckAdobe, CmykPlain, ManyScans };

const QRgb kQuadrants[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};

// 64 x 32: red, green on top; blue, white below (edges on MCU boundaries, so centres survive compression).
QImage quadrants() {
    QImage img(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, kQuadrants[(y >= 16) * 2 + (x >= 32)]);
    return img;
}

// Our own small compressor, so that every kind of file is made here from a known picture.
QByteArray encodeJpeg(const QImage& picture, Kind kind, const QByteArray& app1 = {}) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = JDIMENSION(picture.width());
    c.image_height = JDIMENSION(picture.height());
    const bool four = kind == Kind::CmykAdobe || kind == Kind::YcckAdobe || kind == Kind::CmykPlain;
    const bool gray = kind == Kind::Gray || kind == Kind::ManyScans;
    c.input_components = four ? 4 : gray ? 1 : 3;
    c.in_color_space = four ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (kind == Kind::YcckAdobe) jpeg_set_colorspace(&c, JCS_YCCK);
    if (kind == Kind::CmykPlain) c.write_Adobe_marker = FALSE;
    if (kind == Kind::Progressive) jpeg_simple_progression(&c);
    std::vector<jpeg_scan_info> scans;
    if (kind == Kind::ManyScans) {
        // DC, then every AC coefficient on its own in nine successive-approximation passes: 568 scans.
        scans.push_back({1, {0}, 0, 0, 0, 0});
        for (int k = 1; k <= 63; ++k) {
            scans.push_back({1, {0}, k, k, 0, 8});
            for (int al = 8; al > 0; --al)
                scans.push_back({1, {0}, k, k, al, al - 1});
        }
        c.scan_info = scans.data();
        c.num_scans = int(scans.size());
    }
    jpeg_start_compress(&c, TRUE);
    if (!app1.isEmpty())
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.constData()),
                          unsigned(app1.size()));
    std::vector<JSAMPLE> row(size_t(picture.width()) * size_t(c.input_components));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            JSAMPLE* s = &row[size_t(x) * size_t(c.input_components)];
            if (gray) {
                s[0] = JSAMPLE(qGray(p));
            } else if (kind == Kind::CmykPlain) {
                s[0] = JSAMPLE(255 - qRed(p)), s[1] = JSAMPLE(255 - qGreen(p)),
                s[2] = JSAMPLE(255 - qBlue(p));
                s[3] = 0;
            } else if (four) { // Adobe files hold CMYK inverted: the stored values are R, G, B, 255 - K
                s[0] = JSAMPLE(qRed(p)), s[1] = JSAMPLE(qGreen(p)), s[2] = JSAMPLE(qBlue(p)), s[3] = 255;
            } else {
                s[0] = JSAMPLE(qRed(p)), s[1] = JSAMPLE(qGreen(p)), s[2] = JSAMPLE(qBlue(p));
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

// A minimal Exif segment: IFD0 with the orientation tag only.
// APP1 segments put right after the start marker, in this order.
QByteArray withApp1(const QByteArray& jpeg, const QList<QByteArray>& segments) {
    QByteArray out = jpeg.left(2);
    for (const QByteArray& s : segments) {
        const int length = int(s.size()) + 2;
        out += QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + s;
    }
    return out + jpeg.mid(2);
}

// An XMP packet as exiftool writes it, saying orientation 1 (which must not count either way).
QByteArray xmpSegment(bool extension = false) {
    const QByteArray header = extension ? QByteArray("http://ns.adobe.com/xmp/extension/\0", 35)
                                        : QByteArray("http://ns.adobe.com/xap/1.0/\0", 29);
    return header + "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/"
                    "22-rdf-syntax-ns#'><rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/' "
                    "tiff:Orientation='1'/></rdf:RDF></x:xmpmeta>";
}

QByteArray exifOrientation(int value, bool bigEndian) {
    QByteArray e("Exif\0\0", 6);
    auto put16 = [&](int v) {
        if (bigEndian)
            e.append(char(v >> 8)).append(char(v & 0xFF));
        else
            e.append(char(v & 0xFF)).append(char(v >> 8));
    };
    auto put32 = [&](int v) {
        if (bigEndian)
            put16(v >> 16), put16(v & 0xFFFF);
        else
            put16(v & 0xFFFF), put16(v >> 16);
    };
    e.append(bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4));
    put32(8);      // IFD0 offset
    put16(1);      // one entry
    put16(0x0112); // orientation
    put16(3);      // SHORT
    put32(1);
    put16(value);
    put16(0);
    put32(0); // no next IFD
    return e;
}

QImage noise(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            img.setPixel(x, y, seed | 0xFF000000u);
        }
    return img;
}

// Start of the entropy-coded data: just after the SOS segment.
qsizetype scanStart(const QByteArray& jpeg) {
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    return sos + 2 + ((uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]));
}

QByteArray withSofSize(QByteArray jpeg, int width, int height) {
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    qToBigEndian(quint16(height), jpeg.data() + sof + 5);
    qToBigEndian(quint16(width), jpeg.data() + sof + 7);
    return jpeg;
}

QByteArray bmpBytes(const QImage& img) {
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return b;
}

// A 24-bit BMP header declaring width x height; the pixels follow (or not).
QByteArray bmpHeader(qint32 width, qint32 height) {
    QByteArray h(54, '\0');
    const quint32 stride = (quint32(width) * 3 + 3) & ~3u;
    h[0] = 'B', h[1] = 'M';
    qToLittleEndian(quint32(54 + quint64(stride) * quint32(height)), h.data() + 2);
    qToLittleEndian(quint32(54), h.data() + 10);
    qToLittleEndian(quint32(40), h.data() + 14);
    qToLittleEndian(width, h.data() + 18);
    qToLittleEndian(height, h.data() + 22);
    qToLittleEndian(quint16(1), h.data() + 26);
    qToLittleEndian(quint16(24), h.data() + 28);
    return h;
}

bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
           std::abs(qBlue(a) - qBlue(b)) <= 12;
}

using Colours = QList<QRgb>; // expected at the centres of the loaded picture's quadrants: TL, TR, BL, BR

} // namespace

class TestPhotoLoader : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes) { return fixture::writeIn(dir, name, bytes); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void loads_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("use");
        QTest::addColumn<QSize>("size");        // invalid: must be refused
        QTest::addColumn<Colours>("colours");   // at the quadrant centres of the result
        QTest::addColumn<QString>("errorPart"); // in the message of a refusal
        QTest::addColumn<bool>("tooLarge");

        const int photo = int(PictureUse::Photo), part = int(PictureUse::Part);
        const QImage q = quadrants();
        const Colours asStored(std::begin(kQuadrants), std::end(kQuadrants));
        Colours grays;
        for (QRgb c : kQuadrants)
            grays << qRgb(qGray(c), qGray(c), qGray(c));
        const QSize stored(64, 32), upright(32, 64);
        const QString none;
        const QByteArray baseline = encodeJpeg(q, Kind::Rgb);
        const QByteArray rotated = encodeJpeg(q, Kind::Rgb, exifOrientation(6, false));

        QTest::newRow("baseline") << baseline << "a.jpg" << photo << stored << asStored << none << false;
        QTest::newRow("upper-case JPG")
            << baseline << "a.JPG" << photo << stored << asStored << none << false;
        QTest::newRow("progressive") << encodeJpeg(q, Kind::Progressive) << "p.jpeg" << photo << stored
                                     << asStored << none << false;
        QTest::newRow("grayscale") << encodeJpeg(q, Kind::Gray) << "g.JPEG" << photo << stored << grays
                                   << none << false;
        QTest::newRow("CMYK Adobe") << encodeJpeg(q, Kind::CmykAdobe) << "c.jpg" << photo << stored
                                    << asStored << none << false;
        QTest::newRow("YCCK Adobe") << encodeJpeg(q, Kind::YcckAdobe) << "y.jpg" << photo << stored
                                    << asStored << none << false;
        QTest::newRow("CMYK plain") << encodeJpeg(q, Kind::CmykPlain) << "k.jpg" << photo << stored
                                    << asStored << none << false;
        // Turned 90 degrees clockwise: the stored bottom-left (blue) comes to the top-left.
        const Colours turned{kQuadrants[2], kQuadrants[0], kQuadrants[3], kQuadrants[1]};
        QTest::newRow("EXIF 6 little-endian")
            << rotated << "r.jpg" << photo << upright << turned << none << false;
        QTest::newRow("EXIF 6 big-endian") << encodeJpeg(q, Kind::Rgb, exifOrientation(6, true)) << "m.jpg"
                                           << photo << upright << turned << none << false;
        const Colours turnedBack{kQuadrants[1], kQuadrants[3], kQuadrants[0], kQuadrants[2]};
        QTest::newRow("EXIF 8") << encodeJpeg(q, Kind::Rgb, exifOrientation(8, false)) << "e.jpg" << photo
                                << upright << turnedBack << none << false;
        // The other orientations, each named by where the stored quadrants land (TL, TR, BL, BR).
        const struct {
            int tag;
            int order[4];
        } others[] = {{2, {1, 0, 3, 2}}, {4, {2, 3, 0, 1}}, {5, {0, 2, 1, 3}}, {7, {3, 1, 2, 0}}};
        for (const auto& o : others) {
            Colours expected;
            for (int i : o.order)
                expected << kQuadrants[i];
            QTest::addRow("EXIF %d", o.tag)
                << encodeJpeg(q, Kind::Rgb, exifOrientation(o.tag, o.tag % 2)) << "o.jpg" << photo
                << (o.tag >= 5 ? upright : stored) << expected << none << false;
        }
        const Colours halfTurn{kQuadrants[3], kQuadrants[2], kQuadrants[1], kQuadrants[0]};
        QTest::newRow("EXIF 3") << encodeJpeg(q, Kind::Rgb, exifOrientation(3, false)) << "h.jpg" << photo
                                << stored << halfTurn << none << false;
        // Only the first Exif segment tells the orientation: XMP (before or after it, or its extension)
        // and a second Exif copy never do.
        QTest::newRow("XMP after EXIF 6") << withApp1(baseline, {exifOrientation(6, false), xmpSegment()})
                                          << "x6.jpg" << photo << upright << turned << none << false;
        QTest::newRow("XMP before EXIF 6") << withApp1(baseline, {xmpSegment(), exifOrientation(6, true)})
                                           << "x6.jpg" << photo << upright << turned << none << false;
        QTest::newRow("XMP extension after EXIF 6")
            << withApp1(baseline, {exifOrientation(6, false), xmpSegment(), xmpSegment(true)}) << "x6.jpg"
            << photo << upright << turned << none << false;
        QTest::newRow("two EXIF segments, 6 then 8: the first")
            << withApp1(baseline, {exifOrientation(6, false), exifOrientation(8, false)}) << "x6.jpg" << photo
            << upright << turned << none << false;
        QTest::newRow("two EXIF segments, 1 then 6: the first")
            << withApp1(baseline, {exifOrientation(1, false), exifOrientation(6, false)}) << "x1.jpg" << photo
            << stored << asStored << none << false;
        QTest::newRow("XMP alone") << withApp1(baseline, {xmpSegment()}) << "x.jpg" << photo << stored
                                   << asStored << none << false;
        QTest::newRow("EXIF 6 ignored for a part")
            << rotated << "r.jpg" << part << stored << asStored << none << false;
        QTest::newRow("no end marker")
            << baseline.left(baseline.size() - 2) << "n.jpg" << photo << stored << asStored << none << false;
        QByteArray extraneous = baseline;
        extraneous.insert(extraneous.indexOf(QByteArray("\xFF\xDB", 2)), QByteArray("\x00\x11\x22", 3));
        QTest::newRow("extraneous bytes before a marker")
            << extraneous << "x.jpg" << photo << stored << asStored << none << false;

        const QByteArray big = encodeJpeg(noise(256, 256), Kind::Rgb);
        QTest::newRow("truncated") << big.left(big.size() * 6 / 10) << "t.jpg" << photo << QSize()
                                   << Colours() << QStringLiteral("JPEG 形式のデータが途中で切れています")
                                   << false;
        const QByteArray bigProgressive = encodeJpeg(noise(256, 256), Kind::Progressive);
        QTest::newRow("progressive truncated in a scan")
            << bigProgressive.left(bigProgressive.size() * 6 / 10) << "t.jpg" << photo << QSize() << Colours()
            << QStringLiteral("JPEG 形式のデータが途中で切れています") << false;
        QTest::newRow("progressive without its last scan")
            << bigProgressive.left(bigProgressive.lastIndexOf(QByteArray("\xFF\xDA", 2))) << "t.jpg" << photo
            << QSize() << Colours() << QStringLiteral("JPEG 形式のデータが途中で切れています") << false;
        QByteArray marker = big;
        const qsizetype mid = scanStart(big) + (big.size() - scanStart(big)) / 2;
        marker[mid] = char(0xFF), marker[mid + 1] = char(0xD9);
        QTest::newRow("marker inside the data") << marker << "b.jpg" << photo << QSize() << Colours()
                                                << QStringLiteral("JPEG 形式のデータが壊れています") << false;
        QTest::newRow("huge declared size") << withSofSize(baseline, 60000, 60000) << "s.jpg" << photo
                                            << QSize() << Colours() << msg::PictureTooLarge << true;
        QTest::newRow("too many scans")
            << encodeJpeg(q, Kind::ManyScans) << "v.jpg" << photo << QSize() << Colours() << "500" << false;
        QTest::newRow("not a picture")
            << QByteArray("hello, world\n") << "t.jpg" << photo << QSize() << Colours() << "JPEG" << false;
        QTest::newRow("empty") << QByteArray() << "z.jpg" << photo << QSize() << Colours() << "空のファイル"
                               << false;
        // The content decides, not the name.
        for (const char* name : {"a.Jpg", "a.jpe", "a.jfif", "a.bmp", "a", "a.JPG.txt"})
            QTest::addRow("JPEG named %s", name)
                << baseline << name << photo << stored << asStored << none << false;
        QTest::newRow("JPEG part named .bmp")
            << rotated << "r.bmp" << part << stored << asStored << none << false;

        const QImage wide = q.scaled(700, 400);
        QTest::newRow("BMP") << bmpBytes(wide) << "w.bmp" << photo << QSize(700, 400) << asStored << none
                             << false;
        QTest::newRow("BMP by any other name")
            << bmpBytes(wide) << "w.png" << photo << QSize(700, 400) << asStored << none << false;
        QTest::newRow("BMP beyond the reader's own bounds")
            << bmpHeader(100000, 100000) << "h.bmp" << photo << QSize() << Colours() << msg::PictureTooLarge
            << true;
        QTest::newRow("BMP hostile size") << bmpHeader(12000, 12000) << "h.bmp" << photo << QSize()
                                          << Colours() << msg::PictureTooLarge << true;
        QTest::newRow("BMP damaged header")
            << bmpBytes(wide).left(20) << "d.bmp" << photo << QSize() << Colours() << "BMP" << false;

        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        q.save(&buf, "PNG");
        QTest::newRow("part PNG by extension")
            << png << "q.png" << part << stored << asStored << none << false;
        QTest::newRow("part BMP") << bmpBytes(q) << "q.bmp" << part << stored << asStored << none << false;
        QTest::newRow("part BMP with an unknown extension")
            << bmpBytes(q) << "q.xyz" << part << stored << asStored << none << false;
        QTest::newRow("part PNG named .bmp") << png << "q.bmp" << part << stored << asStored << none << false;
        QTest::newRow("BMP named .jpg")
            << bmpBytes(wide) << "w.jpg" << photo << QSize(700, 400) << asStored << none << false;
        // PNG photos open by their content, whatever the name says.
        QTest::newRow("PNG photo") << png << "p.png" << photo << stored << asStored << none << false;
        QTest::newRow("PNG photo named .jpg")
            << png << "p.jpg" << photo << stored << asStored << none << false;
        // A format the photo view does not read is named, not reported as a broken bitmap or JPEG; the newer
        // formats cut to a few bytes are refused by their own names.
        QTest::newRow("GIF photo") << QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14) << "g.bmp" << photo
                                   << QSize() << Colours() << "GIF 形式" << false;
        QTest::newRow("TIFF photo") << QByteArray("II*\0\x08\0\0\0", 8) << "t.bmp" << photo << QSize()
                                    << Colours() << "TIFF 形式" << false;
        QTest::newRow("WebP photo") << QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16) << "w.jpg" << photo << QSize()
                                    << Colours() << "WebP 形式" << false;
        QTest::newRow("HEIF photo") << QByteArray("\0\0\0\x18"
                                                  "ftypheic\0\0\0\0mif1heic",
                                                  24)
                                    << "h.jpg" << photo << QSize() << Colours() << "HEIF 形式" << false;
        QTest::newRow("text as a part") << QByteArray("hello, world\n") << "t.bmp" << part << QSize()
                                        << Colours() << "画像の形式が分かりません" << false;
    }

    void loads() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(int, use);
        QFETCH(QSize, size);
        QFETCH(Colours, colours);
        QFETCH(QString, errorPart);
        QFETCH(bool, tooLarge);

        const QString path = write(name, bytes);
        QVERIFY(!path.isEmpty());
        QElapsedTimer t;
        t.start();
        const LoadedPicture got = loadPicture(path, PictureUse(use));
        QVERIFY2(t.elapsed() < 5000, "no decode may hang");
        QCOMPARE(got.tooLarge, tooLarge);
        if (!size.isValid()) {
            QVERIFY(!got.ok());
            QVERIFY2(got.error.contains(name), qPrintable(got.error));
            QVERIFY2(got.error.contains(errorPart), qPrintable(got.error));
            return;
        }
        QVERIFY2(got.ok(), qPrintable(got.error));
        QVERIFY(got.error.isEmpty());
        QCOMPARE(got.image.format(), QImage::Format_RGB32);
        QCOMPARE(got.image.size(), size);
        const int w = size.width(), h = size.height();
        const QPoint centres[4] = {
            {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
        for (int i = 0; i < 4; ++i) {
            const QRgb c = got.image.pixel(centres[i]);
            QVERIFY2(near(c, colours[i]), qPrintable(QString("quadrant %1: %2").arg(i).arg(c, 8, 16)));
            QCOMPARE(qAlpha(c), 255); // RGB32 pads with 0xFF
        }
    }

    // Every orientation, on a picture large enough to take the big-picture memory path, pixel for pixel
    // against Qt's own transforms of the picture as stored.
    void orientationMatchesQt() {
        const QByteArray plain = encodeJpeg(noise(2100, 1300), Kind::Rgb);
        const QString storedPath = write("plain.jpg", plain);
        const LoadedPicture stored = loadPicture(storedPath, PictureUse::Photo);
        QVERIFY(stored.ok());
        const QImage& s = stored.image;
        const QImage expected[9] = {s,
                                    s,
                                    s.mirrored(true, false),
                                    s.mirrored(true, true),
                                    s.mirrored(false, true),
                                    s.transformed(QTransform().rotate(90)).mirrored(true, false),
                                    s.transformed(QTransform().rotate(90)),
                                    s.transformed(QTransform().rotate(90)).mirrored(false, true),
                                    s.transformed(QTransform().rotate(270))};
        for (int tag = 1; tag <= 8; ++tag) {
            QByteArray withExif = plain;
            const QByteArray exif = exifOrientation(tag, false);
            QByteArray segment("\xFF\xE1", 2);
            segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xFF)).append(exif);
            withExif.insert(2, segment); // right after SOI
            const LoadedPicture got = loadPicture(write("o.jpg", withExif), PictureUse::Photo);
            QVERIFY2(got.ok(), qPrintable(got.error));
            QVERIFY2(got.image == expected[tag].convertToFormat(QImage::Format_RGB32),
                     qPrintable(QString::number(tag)));
            // The decoder gives the picture as stored and the orientation it found; the loader turns it.
            int found = 0;
            const LoadedPicture decoded = decodeJpeg(withExif, QStringLiteral("o.jpg"), &found);
            QCOMPARE(found, tag);
            QVERIFY2(decoded.image == s, qPrintable(QString::number(tag)));
        }
    }

    void missingFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("jpeg") << "missing.jpg";
        QTest::newRow("bmp") << "missing.bmp";
    }

    void missingFile() {
        QFETCH(QString, name);
        const LoadedPicture got = loadPicture(dir.filePath(name), PictureUse::Photo);
        QVERIFY(!got.ok());
        QVERIFY(got.error.contains(name));
    }

    // Larger than Qt's own 128 MB allocation limit, well under ours: a legitimate photo that must open.
    void largeBmpOverQtDefaultLimit() {
        const int w = 6000, h = 6000; // 144 MB as RGB32
        QVERIFY(qint64(w) * h * 4 > 128ll * 1024 * 1024);
        QVERIFY(qint64(w) * h <= MaxPicturePixels);
        const QString path = dir.filePath("large.bmp");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray head = bmpHeader(w, h);
            head.append(QByteArray("\x00\x00\xFF", 3)); // bottom-left pixel red (B, G, R)
            QVERIFY(f.write(head) == head.size());
            QVERIFY(f.resize(54 + qint64(w) * 3 * h)); // the rest stays a hole: black, and cheap to make
        }
        const LoadedPicture got = loadPicture(path, PictureUse::Photo);
        QVERIFY2(got.ok(), qPrintable(got.error));
        QCOMPARE(got.image.size(), QSize(w, h));
        QCOMPARE(got.image.pixel(0, h - 1), qRgb(255, 0, 0));
        QCOMPARE(got.image.pixel(1, h - 1), qRgb(0, 0, 0));
        QFile::remove(path);
    }

    // Decoding into the picture's own rows gives exactly libjpeg's pixels: compare with djpeg where present.
    void matchesDjpeg() {
        const QString djpeg = QStandardPaths::findExecutable("djpeg");
        if (djpeg.isEmpty()) QSKIP("djpeg (libjpeg-turbo-progs) is not installed");
        const QString path = write("n.jpg", encodeJpeg(noise(100, 60), Kind::Rgb));
        QProcess p;
        p.start(djpeg, {"-ppm", path});
        QVERIFY(p.waitForFinished(10000));
        const QImage reference = QImage::fromData(p.readAllStandardOutput(), "PPM");
        QVERIFY(!reference.isNull());
        const LoadedPicture got = loadPicture(path, PictureUse::Photo);
        QVERIFY(got.ok());
        QCOMPARE(got.image, reference.convertToFormat(QImage::Format_RGB32));
    }
};

QTEST_GUILESS_MAIN(TestPhotoLoader)
#include "tst_photoloader.moc"
