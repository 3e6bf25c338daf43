// PNG, WebP, TIFF and HEIF photos: known pixels from files each format's own library wrote, orientation,
// transparency on black, and files cut short or too large refused before any pixel memory is taken.
#include "Messages.h"
#include "PhotoLoader.h"
#include "PictureFixtures.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Four flat quadrants (so that a lossy codec keeps them recognisable) with a fine pattern in one of them
// (so that a lossless one must keep every pixel).
QImage quadrants(int w = 700, int h = 420) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            QRgb c = !right && !bottom  ? qRgb(200, 30, 30)
                     : right && !bottom ? qRgb(30, 200, 30)
                     : !right           ? qRgb(30, 30, 200)
                                        : qRgb(230, 230, 230);
            if (right && bottom && ((x + y) % 7 == 0)) c = qRgb(x & 0xFF, y & 0xFF, 77);
            img.setPixel(x, y, c);
        }
    return img;
}

// The picture as it is displayed under an EXIF orientation, by Qt's own turns.
QImage displayed(const QImage& stored, int orientation) {
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.transformed(QTransform().rotate(180));
    case 4:
        return stored.mirrored(false, true);
    case 6:
        return stored.transformed(QTransform().rotate(90));
    case 8:
        return stored.transformed(QTransform().rotate(270));
    default:
        return stored;
    }
}

bool near(QRgb a, QRgb b, int tolerance) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Through the loader the window and kestrova-cli use: the content decides the format.
LoadedPicture load(const QString& path) {
    return loadPicture(path, PictureUse::Photo);
}

} // namespace

class TestPhotoFormats : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        return fixture::save(path, bytes) ? path : QString();
    }

private Q_SLOTS:
    void knownPixels_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<int>("tolerance"); // 0: every pixel exact; otherwise the quadrants' centres
        const QImage q = quadrants();
        QTest::newRow("PNG 8 bits") << fixture::encoded(q, "png") << q << 0;
        const QImage deep = q.convertToFormat(QImage::Format_RGBX64);
        QTest::newRow("PNG 16 bits") << fixture::encoded(deep, "png")
                                     << deep.convertToFormat(QImage::Format_RGB32) << 0;
        const QImage grey = q.convertToFormat(QImage::Format_Grayscale8);
        QTest::newRow("PNG grey") << fixture::encoded(grey, "png")
                                  << grey.convertToFormat(QImage::Format_RGB32) << 0;
        const QImage grey16 = q.convertToFormat(QImage::Format_Grayscale16);
        QTest::newRow("PNG grey 16 bits")
            << fixture::encoded(grey16, "png") << grey16.convertToFormat(QImage::Format_RGB32) << 0;
        const QImage palette = q.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        QTest::newRow("PNG palette") << fixture::encoded(palette, "png")
                                     << palette.convertToFormat(QImage::Format_RGB32) << 0;
        QTest::newRow("WebP lossless") << fixture::encoded(q, "webp", 100) << q << 0;
        QTest::newRow("WebP lossy") << fixture::encoded(q, "webp", 90) << q << 12;
        QTest::newRow("TIFF") << fixture::encoded(q, "tiff") << q << 0;
        QTest::newRow("HEIC") << fixture::heic(q) << q << 12;
    }
    void knownPixels() {
        QFETCH(QByteArray, file);
        QFETCH(QImage, expected);
        QFETCH(int, tolerance);
        QVERIFY(!file.isEmpty());
        const LoadedPicture p = load(write(QTest::currentDataTag(), file));
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(p.image.format(), QImage::Format_RGB32);
        QCOMPARE(p.image.size(), expected.size());
        if (tolerance == 0) {
            QCOMPARE(p.image, expected.convertToFormat(QImage::Format_RGB32));
            return;
        }
        for (QPoint at : {QPoint(175, 105), QPoint(525, 105), QPoint(175, 315), QPoint(530, 312)})
            QVERIFY2(near(p.image.pixel(at), expected.pixel(at), tolerance),
                     qPrintable(QStringLiteral("%1,%2: %3 against %4")
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(p.image.pixel(at), 0, 16)
                                    .arg(expected.pixel(at), 0, 16)));
    }

    void orientation_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("tolerance");
        const QImage q = quadrants();
        const QByteArray png = fixture::encoded(q, "png"), webp = fixture::encoded(q, "webp", 100);
        for (int o : {1, 2, 3, 6, 8}) {
            QTest::addRow("PNG eXIf %d", o) << fixture::pngWithOrientation(png, o) << o << 0;
            QTest::addRow("WebP EXIF %d", o) << fixture::webpWithOrientation(webp, q.size(), o) << o << 0;
            QTest::addRow("HEIC irot-imir %d", o) << fixture::heic(q, o) << o << 12;
        }
        QTest::newRow("TIFF orientation 6")
            << fixture::encoded(q, "tiff", -1, QImageIOHandler::TransformationRotate90) << 6 << 0;
    }
    void orientation() {
        QFETCH(QByteArray, file);
        QFETCH(int, orientation);
        QFETCH(int, tolerance);
        const QImage expected = displayed(quadrants(), orientation);
        const LoadedPicture p = load(write(QTest::currentDataTag(), file));
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(p.image.size(), expected.size());
        if (tolerance == 0) {
            QCOMPARE(p.image, expected);
            return;
        }
        const int w = expected.width(), h = expected.height();
        for (QPoint at : {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4)})
            QVERIFY2(near(p.image.pixel(at), expected.pixel(at), tolerance),
                     qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
    }

    // Transparency is laid on black, the colour the unit shows around a photo.
    void transparencyOnBlack_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("PNG") << QByteArray("png") << 1;
        QTest::newRow("WebP") << QByteArray("webp") << 1;
        QTest::newRow("TIFF") << QByteArray("tiff") << 1;
        QTest::newRow("HEIC") << QByteArray("heic") << 6; // lossy colour and alpha
    }
    void transparencyOnBlack() {
        QFETCH(QByteArray, format);
        QFETCH(int, tolerance);
        QImage img(640, 360, QImage::Format_ARGB32);
        img.fill(qRgba(255, 255, 255, 255));
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 100; ++x)
                img.setPixel(x, y, x < 50 ? qRgba(250, 120, 10, 0) : qRgba(255, 200, 100, 128));
        const QByteArray file =
            format == "heic" ? fixture::heic(img) : fixture::encoded(img, format.constData(), 100);
        const LoadedPicture p = load(write("alpha." + format, file));
        QVERIFY2(p.ok(), qPrintable(p.error));
        QVERIFY(near(p.image.pixel(10, 10), qRgb(0, 0, 0), tolerance - 1));
        QVERIFY(near(p.image.pixel(60, 10), qRgb(128, 100, 50), tolerance));
        QVERIFY(near(p.image.pixel(300, 200), qRgb(255, 255, 255), tolerance - 1));
    }

    // A file cut short is refused, never shown half grey; so is one that declares more than the cap.
    void refused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("tooLarge");
        const QImage q = quadrants();
        for (const char* f : {"png", "webp", "tiff"}) {
            const QByteArray whole = fixture::encoded(q, f, 100);
            QTest::addRow("%s cut in half", f) << whole.left(whole.size() / 2) << false;
            QTest::addRow("%s without its last byte", f) << whole.left(whole.size() - 1) << false;
        }
        const QByteArray png = fixture::encoded(q, "png");
        QTest::newRow("PNG without IEND") << png.left(png.size() - 12) << false;
        const QByteArray heif = fixture::heic(q);
        QTest::newRow("HEIC cut in half") << heif.left(heif.size() / 2) << false;
        QTest::newRow("HEIC cut near the end") << heif.left(heif.size() - 100) << false;
        QTest::newRow("HEIC grid canvas larger than its picture")
            << fixture::heicGridLargerThanDeclared() << false;
        // A complete PNG whose header declares 20000 x 10000 pixels: refused from the header alone.
        QByteArray ihdr = fixture::be32(20000) + fixture::be32(10000) + QByteArray("\x08\x02\x00\x00\x00", 5);
        const QByteArray huge = QByteArray("\x89PNG\r\n\x1A\n", 8) + fixture::pngChunk("IHDR", ihdr) +
                                fixture::pngChunk("IDAT", QByteArray("\x78\x9C\x03\x00\x00\x00\x00\x01", 8)) +
                                fixture::pngChunk("IEND", {});
        QTest::newRow("PNG declaring 200 megapixels") << huge << true;
        ihdr = fixture::be32(0x7FFFFFFF) + fixture::be32(0x7FFFFFFF) + QByteArray("\x10\x06\x00\x00\x01", 5);
        QTest::newRow("PNG declaring 2^31-1 x 2^31-1, 64 bits a pixel, interlaced")
            << QByteArray("\x89PNG\r\n\x1A\n", 8) + fixture::pngChunk("IHDR", ihdr) +
                   fixture::pngChunk("IDAT", QByteArray("\x78\x9C\x03\x00\x00\x00\x00\x01", 8)) +
                   fixture::pngChunk("IEND", {})
            << true;
    }
    // Image data that is short, left over or damaged inside a file whose container is whole: refused as cut
    // short or broken, never decoded with rows made up. Each damaged file has a whole twin that loads.
    void damagedData_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason"); // empty: the file loads
        const QString cut = QStringLiteral("途中で切れています"), broken = QStringLiteral("壊れています");
        QTest::newRow("PNG whole") << fixture::handmadePng(640, 360, 360) << QString();
        QTest::newRow("PNG with 180 of its 360 rows")
            << fixture::handmadePng(640, 360, 180) << QStringLiteral("PNG 形式のデータが") + cut;
        QTest::newRow("PNG with 359 of its 360 rows") << fixture::handmadePng(640, 360, 359) << cut;
        QTest::newRow("PNG with a row too many") << fixture::handmadePng(640, 360, 361) << broken;
        QTest::newRow("PNG with filter type 7 in row 100")
            << fixture::handmadePng(640, 360, 360, 100) << QStringLiteral("PNG 形式のデータが") + broken;
        QByteArray crc = fixture::handmadePng(64, 32, 32);
        crc[crc.indexOf("IDAT") + 40] = char(crc[crc.indexOf("IDAT") + 40] ^ 0x01);
        QTest::newRow("PNG image data with a wrong checksum") << crc << broken;
        QByteArray adler = fixture::handmadePng(64, 32, 32);
        const qsizetype idat = adler.indexOf("IDAT");
        const quint32 idatLength = qFromBigEndian<quint32>(adler.constData() + idat - 4);
        QByteArray stream = adler.mid(idat + 4, idatLength);
        stream[stream.size() - 1] = char(stream[stream.size() - 1] ^ 0x55); // the zlib stream's own checksum
        adler =
            adler.left(idat - 4) + fixture::pngChunk("IDAT", stream) + adler.mid(idat + 4 + idatLength + 4);
        QTest::newRow("PNG image data failing its zlib checksum") << adler << broken;
        QByteArray unended = fixture::handmadePng(64, 32, 32);
        const QByteArray full = unended.mid(idat + 4, idatLength);
        unended = unended.left(idat - 4) + fixture::pngChunk("IDAT", full.left(full.size() - 4)) +
                  unended.mid(idat + 4 + idatLength + 4);
        QTest::newRow("PNG image data stream without its end") << unended << cut;
        QTest::newRow("PNG interlaced whole") << fixture::interlacedPng(37, 21) << QString();
        const QByteArray interlaced = fixture::interlacedPng(37, 21);
        const qsizetype iIdat = interlaced.indexOf("IDAT");
        const quint32 iLength = qFromBigEndian<quint32>(interlaced.constData() + iIdat - 4);
        const QByteArray iRaw = qUncompress(fixture::be32(100000) + interlaced.mid(iIdat + 4, iLength));
        QTest::newRow("PNG interlaced without its last pass row")
            << interlaced.left(iIdat - 4) + fixture::pngChunk("IDAT", fixture::zlibStream(iRaw.chopped(38))) +
                   fixture::pngChunk("IEND", {})
            << cut;
        QTest::newRow("TIFF uncompressed whole")
            << fixture::uncompressedTiff(64, 32, 64 * 32 * 3) << QString();
        // libtiff warns about a field it does not know while the header is read: about the file, not its
        // pixels (traced, loaded).
        QTest::newRow("TIFF with a private field")
            << fixture::uncompressedTiff(64, 32, 64 * 32 * 3, 50000) << QString();
        QTest::newRow("TIFF strip declaring half its rows")
            << fixture::uncompressedTiff(64, 32, 64 * 16 * 3) << QStringLiteral("TIFF 形式のデータが") + cut;
        // Deflate strips, as scanners write them: one strip's coded data damaged (libtiff only says so).
        QList<quint32> stripAt;
        const QByteArray deflate = fixture::deflateTiff(640, 360, 16, &stripAt);
        QTest::newRow("TIFF Deflate whole") << deflate << QString();
        QByteArray damagedStrip = deflate;
        for (quint32 i = stripAt[8] + 20; i < stripAt[8] + 60; ++i)
            damagedStrip[i] = char(damagedStrip[i] ^ 0x55);
        QTest::newRow("TIFF Deflate with a damaged strip")
            << damagedStrip << QStringLiteral("TIFF 形式のデータが") + broken;
        QByteArray lastStrip = deflate;
        lastStrip[stripAt.last() + 4] = char(lastStrip[stripAt.last() + 4] ^ 0xFF);
        QTest::newRow("TIFF Deflate with its last strip damaged") << lastStrip << broken;
        // An uncompressed tile shorter than its pixels: libtiff stops with an error, Qt keeps what it had.
        QTest::newRow("TIFF tiled whole") << fixture::tiledTiff(128, 96, 64) << QString();
        QTest::newRow("TIFF tiled, tile 2 declaring 100 bytes")
            << fixture::tiledTiff(128, 96, 64, 2) << QStringLiteral("TIFF 形式のデータが") + broken;
        // Header fields near the limits of their types: the sizes they make are checked, not wrapped.
        QTest::newRow("TIFF 2^32-1 pixels wide, 65535 samples of 65535 bits")
            << fixture::tiffWithFields(0xFFFFFFFFu, 2, 0xFFFF, 0xFFFF, 1, 1, QByteArray(64, '\x10')) << cut;
        QTest::newRow("TIFF 2^32-1 rows of 2^32-1 pixels in one strip")
            << fixture::tiffWithFields(0xFFFFFFFFu, 0xFFFFFFFFu, 8, 3, 0xFFFFFFFFu, 1, QByteArray(64, '\x10'))
            << cut;
        QTest::newRow("TIFF 2^31-1 rows in strips of 2^31-1")
            << fixture::tiffWithFields(3, 0x7FFFFFFFu, 8, 3, 0x7FFFFFFFu, 1, QByteArray(64, '\x10')) << cut;
        QTest::newRow("TIFF Deflate, 2^31-1 x 2 declared")
            << fixture::tiffWithFields(0x7FFFFFFFu, 2, 8, 3, 2, 8,
                                       fixture::zlibStream(QByteArray(96, '\x10')))
            << msg::PictureTooLarge;
        // A lossless WebP whose image chunk (and the RIFF size) is cut to half: the container is whole.
        const QByteArray webp = fixture::encoded(quadrants(), "webp", 100);
        const QByteArray chunk = webp.mid(12, 4);
        const quint32 chunkLength = qFromLittleEndian<quint32>(webp.constData() + 16);
        const QByteArray half = webp.mid(20, chunkLength / 2 & ~1u);
        const QByteArray body = QByteArray("WEBP", 4) + chunk + fixture::le32(quint32(half.size())) + half;
        QTest::newRow("WebP image data cut, container whole")
            << QByteArray("RIFF", 4) + fixture::le32(quint32(body.size())) + body
            << QStringLiteral("WebP 形式のデータが");
        const QByteArray heif = fixture::heic(quadrants());
        QTest::newRow("HEIC cut") << heif.left(heif.size() * 2 / 3) << QStringLiteral("HEIF 形式のデータが");
    }

    void damagedData() {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        const QString path = write(QTest::currentDataTag(), file);
        for (PictureUse use : {PictureUse::Photo, PictureUse::Part}) {
            if (use == PictureUse::Part && file.startsWith("\0\0")) continue; // HEIF is no part format
            const LoadedPicture p = loadPicture(path, use);
            if (reason.isEmpty()) {
                QVERIFY2(p.ok(), qPrintable(p.error));
                continue;
            }
            QVERIFY(!p.ok());
            QVERIFY2(p.error.startsWith(path + '\n'), qPrintable(p.error));
            QVERIFY2(p.error.contains(reason), qPrintable(p.error));
        }
    }

    void refused() {
        QFETCH(QByteArray, file);
        QFETCH(bool, tooLarge);
        const QString path = write(QTest::currentDataTag(), file);
        const LoadedPicture p = load(path);
        QVERIFY(!p.ok());
        QVERIFY2(p.error.startsWith(path + '\n'), qPrintable(p.error));
        QCOMPARE(p.tooLarge, tooLarge);
    }
};

QTEST_GUILESS_MAIN(TestPhotoFormats)
#include "tst_photoformats.moc"
