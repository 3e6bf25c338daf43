// Bitmaps through the photo and part loaders: every kind a painter or a scanner writes loads pixel for pixel
// as Qt's reader decodes it, and every bitmap whose pixels cannot all be known is refused with its reason.
// The fixtures are built here, from a known picture.
#include "BmpCheck.h"
#include "Messages.h"
#include "PhotoLoader.h"
#include "PictureFixtures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

enum Compression { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

struct Spec {
    int headerSize = 40;
    int width = 13; // odd: rows need padding
    int height = 7;
    bool topDown = false;
    int bits = 24;
    int compression = Rgb;
    int planes = 1;
    int colours = -1;            ///< palette entries for 1 to 8 bits; -1: 1 << bits
    quint32 declaredColours = 0; ///< the header's count; 0 = all
    quint32 masks[3] = {0, 0, 0};
    quint32 alphaMask = 0; ///< written by headers of 108 bytes and more
};

// The picture every fixture holds: a pattern that uses each palette entry and distinct colours per pixel.
int indexAt(int x, int y, int colours) {
    return (x * 3 + y * 5) % colours;
}
QRgb paletteColour(int i) {
    return qRgb((i * 37) & 0xF8, (i * 91 + 40) & 0xFC, (i * 53 + 100) & 0xF8);
}
QRgb trueColourAt(int x, int y) {
    return qRgb((x * 19 + y * 7) & 0xF8, (x * 5 + y * 23) & 0xFC, (x * 11 + y * 3 + 60) & 0xF8);
}

int paletteSize(const Spec& s) {
    return s.bits > 8 ? 0 : s.colours >= 0 ? s.colours : 1 << s.bits;
}

QRgb expectedAt(const Spec& s, int x, int y) {
    return s.bits <= 8 ? paletteColour(indexAt(x, y, paletteSize(s))) : trueColourAt(x, y);
}

// One row of uncompressed pixels (the file's row r counts from the top when top-down, else from the bottom).
QByteArray packRow(const Spec& s, int y) {
    const int stride = (s.width * s.bits + 31) / 32 * 4;
    QByteArray row(stride, '\0');
    auto* p = reinterpret_cast<uchar*>(row.data());
    for (int x = 0; x < s.width; ++x) {
        if (s.bits <= 8) {
            const int i = indexAt(x, y, paletteSize(s));
            const int bit = x * s.bits;
            p[bit / 8] |= uchar(i << (8 - s.bits - bit % 8));
            continue;
        }
        const QRgb c = trueColourAt(x, y);
        if (s.bits == 16) {
            quint16 v;
            if (s.compression == BitFields) // 5-6-5
                v = quint16((qRed(c) >> 3) << 11 | (qGreen(c) >> 2) << 5 | qBlue(c) >> 3);
            else // 5-5-5
                v = quint16((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | qBlue(c) >> 3);
            qToLittleEndian(v, p + 2 * x);
        } else if (s.bits == 24) {
            p[3 * x] = uchar(qBlue(c)), p[3 * x + 1] = uchar(qGreen(c)), p[3 * x + 2] = uchar(qRed(c));
        } else {
            qToLittleEndian(quint32(qRed(c)) << 16 | quint32(qGreen(c)) << 8 | quint32(qBlue(c)), p + 4 * x);
        }
    }
    return row;
}

// Run-length data as an encoder writes it: runs of equal pixels, absolute runs for the rest, an end of line
// after each row and the end-of-bitmap marker.
QByteArray packRle(const Spec& s) {
    QByteArray out;
    const int colours = paletteSize(s);
    for (int r = 0; r < s.height; ++r) {
        const int y = s.height - 1 - r;
        int x = 0;
        while (x < s.width) {
            int run = 1;
            while (x + run < s.width && run < 255 && indexAt(x + run, y, colours) == indexAt(x, y, colours))
                ++run;
            const int left = s.width - x;
            if (run == 1 && left >= 3) { // an absolute run of three
                out.append('\0').append(char(3));
                if (s.compression == Rle8) {
                    for (int i = 0; i < 3; ++i)
                        out.append(char(indexAt(x + i, y, colours)));
                    out.append('\0'); // pad to 16 bits
                } else {
                    out.append(char(indexAt(x, y, colours) << 4 | indexAt(x + 1, y, colours)));
                    out.append(char(indexAt(x + 2, y, colours) << 4));
                }
                x += 3;
                continue;
            }
            const int i = indexAt(x, y, colours);
            out.append(char(run)).append(char(s.compression == Rle8 ? i : (i << 4 | i)));
            x += run;
        }
        out.append('\0').append('\0');
    }
    out.append('\0').append('\1');
    return out;
}

QByteArray buildBmp(const Spec& s, const QByteArray& pixelsOverride = QByteArray(), bool usePixels = false) {
    const bool core = s.headerSize == 12;
    QByteArray header(s.headerSize, '\0');
    auto* h = reinterpret_cast<uchar*>(header.data());
    qToLittleEndian(quint32(s.headerSize), h);
    if (core) {
        qToLittleEndian(quint16(s.width), h + 4);
        qToLittleEndian(quint16(s.height), h + 6);
        qToLittleEndian(quint16(s.planes), h + 8);
        qToLittleEndian(quint16(s.bits), h + 10);
    } else {
        qToLittleEndian(qint32(s.width), h + 4);
        qToLittleEndian(qint32(s.topDown ? -s.height : s.height), h + 8);
        qToLittleEndian(quint16(s.planes), h + 12);
        qToLittleEndian(quint16(s.bits), h + 14);
        qToLittleEndian(quint32(s.compression), h + 16);
        qToLittleEndian(quint32(s.declaredColours), h + 32);
        if (s.headerSize >= 108) {
            for (int i = 0; i < 3; ++i)
                qToLittleEndian(s.masks[i], h + 40 + 4 * i);
            qToLittleEndian(s.alphaMask, h + 52);
            qToLittleEndian(quint32(0x73524742), h + 56); // sRGB
        }
    }
    QByteArray extra;
    if (s.compression == BitFields && s.headerSize == 40)
        for (quint32 m : s.masks) {
            char b[4];
            qToLittleEndian(m, b);
            extra.append(b, 4);
        }
    const int entries = s.bits <= 8 ? (s.declaredColours ? int(s.declaredColours) : 1 << s.bits) : 0;
    for (int i = 0; i < entries; ++i) {
        const QRgb c = paletteColour(i);
        extra.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        if (!core) extra.append('\0');
    }
    QByteArray pixels;
    if (usePixels) {
        pixels = pixelsOverride;
    } else if (s.compression == Rle8 || s.compression == Rle4) {
        pixels = packRle(s);
    } else {
        for (int r = 0; r < s.height; ++r)
            pixels += packRow(s, s.topDown ? r : s.height - 1 - r);
    }
    const quint32 offset = quint32(14 + header.size() + extra.size());
    QByteArray file("BM");
    char b[4];
    qToLittleEndian(quint32(offset + pixels.size()), b);
    file.append(b, 4).append(QByteArray(4, '\0'));
    qToLittleEndian(offset, b);
    file.append(b, 4);
    return file + header + extra + pixels;
}

Spec spec(int bits, int compression = Rgb) {
    Spec s;
    s.bits = bits;
    s.compression = compression;
    return s;
}

// A field of the file written over (little-endian, width bytes).
QByteArray patched(QByteArray file, int at, qint64 value, int width) {
    for (int i = 0; i < width; ++i)
        file[at + i] = char((value >> (8 * i)) & 0xFF);
    return file;
}

// The RLE8 fixture with its data replaced.
QByteArray rle8With(const QByteArray& data, int colours = -1) {
    Spec s = spec(8, Rle8);
    s.colours = colours;
    s.declaredColours = colours > 0 ? quint32(colours) : 0;
    return buildBmp(s, data, true);
}

} // namespace

class TestBitmaps : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes) { return fixture::writeIn(dir, name, bytes); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void wholeBitmapsLoad_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("colours");

        auto add = [](const char* name, Spec s) {
            QTest::newRow(name) << buildBmp(s) << s.bits << paletteSize(s);
        };
        add("1 bit", spec(1));
        add("4 bits", spec(4));
        add("8 bits", spec(8));
        Spec small = spec(8);
        small.colours = 20;
        small.declaredColours = 20;
        add("8 bits, 20-colour palette", small);
        add("16 bits 5-5-5", spec(16));
        Spec f565 = spec(16, BitFields);
        f565.masks[0] = 0xF800, f565.masks[1] = 0x07E0, f565.masks[2] = 0x001F;
        add("16 bits 5-6-5 bit fields", f565);
        Spec f565v4 = f565;
        f565v4.headerSize = 108; // with an alpha mask of 0: no alpha
        add("16 bits 5-6-5 bit fields, V4 header", f565v4);
        add("24 bits", spec(24));
        add("32 bits", spec(32));
        Spec f32 = spec(32, BitFields);
        f32.masks[0] = 0x00FF0000, f32.masks[1] = 0x0000FF00, f32.masks[2] = 0x000000FF;
        add("32 bits bit fields", f32);
        Spec top = spec(24);
        top.topDown = true;
        add("24 bits top-down", top);
        Spec top8 = spec(8);
        top8.topDown = true;
        add("8 bits top-down", top8);
        add("RLE8", spec(8, Rle8));
        add("RLE4", spec(4, Rle4));
        Spec rleSmall = spec(8, Rle8);
        rleSmall.colours = 12;
        rleSmall.declaredColours = 12;
        add("RLE8, 12-colour palette", rleSmall);
        Spec core24 = spec(24);
        core24.headerSize = 12;
        add("core header 24 bits", core24);
        Spec core8 = spec(8);
        core8.headerSize = 12;
        add("core header 8 bits", core8);
        Spec v5 = spec(24);
        v5.headerSize = 124;
        add("V5 header 24 bits", v5);
        Spec v4 = spec(8);
        v4.headerSize = 108;
        add("V4 header 8 bits", v4);
    }

    // Loaded as Qt's reader decodes the same bytes, and those are the fixture's colours.
    void wholeBitmapsLoad() {
        QFETCH(QByteArray, file);
        QFETCH(int, bits);
        QFETCH(int, colours);
        const BmpCheck check = checkBmp(file);
        QVERIFY2(check.ok, qPrintable(check.reason));
        QCOMPARE(check.dataEnd, qint64(file.size()));
        const QImage qt = QImage::fromData(file, "BMP").convertToFormat(QImage::Format_RGB32);
        QVERIFY(!qt.isNull());
        Spec s;
        s.bits = bits;
        s.colours = bits <= 8 ? colours : -1;
        for (const PictureUse use : {PictureUse::Photo, PictureUse::Part}) {
            // Named as anything: the content decides.
            const LoadedPicture got = loadPicture(write("whole.jpg", file), use);
            QVERIFY2(got.ok(), qPrintable(got.error));
            QCOMPARE(got.image.format(), QImage::Format_RGB32);
            QCOMPARE(got.image, qt);
        }
        const QImage& image = qt;
        QCOMPARE(image.size(), QSize(13, 7));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                const QRgb want = expectedAt(s, x, y), got = image.pixel(x, y);
                // A 1-bit picture may have its two entries swapped by the reader; the colour is what counts.
                QVERIFY2(qAbs(qRed(got) - qRed(want)) <= 8 && qAbs(qGreen(got) - qGreen(want)) <= 8 &&
                             qAbs(qBlue(got) - qBlue(want)) <= 8,
                         qPrintable(QStringLiteral("(%1, %2): %3 for %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(got, 8, 16)
                                        .arg(want, 8, 16)));
            }
    }

    void hostileBitmapsRefused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("tooLarge");

        const QByteArray whole24 = buildBmp(spec(24));
        const QString cut = QStringLiteral("途中で切れています");
        QTest::newRow("24 bits cut short") << whole24.left(whole24.size() - 10) << cut << false;
        QTest::newRow("24 bits without its last row's padding")
            << whole24.left(whole24.size() - 1) << cut << false;
        QTest::newRow("8 bits cut in the first row")
            << buildBmp(spec(8)).left(14 + 40 + 1024 + 3) << cut << false;
        Spec claim = spec(24);
        claim.width = 10000, claim.height = 10000;
        QTest::newRow("10000 x 10000 with 9 KB")
            << buildBmp(claim, QByteArray(9000, '\x40'), true) << cut << false;
        Spec huge = spec(24);
        huge.width = 12000, huge.height = 12000;
        QTest::newRow("over the pixel cap")
            << buildBmp(huge, QByteArray(64, '\0'), true) << msg::PictureTooLarge << true;
        Spec hugeRle = spec(8, Rle8);
        hugeRle.width = 20000, hugeRle.height = 20000;
        QTest::newRow("RLE over the pixel cap")
            << buildBmp(hugeRle, QByteArray("\0\1", 2), true) << msg::PictureTooLarge << true;

        // Run-length data (13 x 7, 256 colours) that breaks its bounds.
        const QByteArray eob("\0\1", 2);
        QTest::newRow("RLE8 run past its row")
            << rle8With(QByteArray("\x0E\x05", 2) + eob) << QStringLiteral("行の端を越えています") << false;
        QTest::newRow("RLE8 absolute run past its row")
            << rle8With(QByteArray("\x0A\x01\0\x04\1\2\3\4", 8) + eob)
            << QStringLiteral("行の端を越えています") << false;
        QTest::newRow("RLE8 rows past the picture")
            << rle8With(QByteArray("\x0D\x01\0\0", 4).repeated(7) + QByteArray("\x02\x01", 2) + eob)
            << QStringLiteral("画像の外に出ています") << false;
        QTest::newRow("RLE8 without its end-of-bitmap marker")
            << rle8With(QByteArray("\x0D\x01\0\0", 4)) << QStringLiteral("終了マーカーの前で切れています")
            << false;
        QTest::newRow("RLE8 absolute run cut short")
            << rle8With(QByteArray("\0\x05\1\2", 4)) << QStringLiteral("終了マーカーの前で切れています")
            << false;
        QTest::newRow("RLE8 delta past the picture") << rle8With(QByteArray("\0\x02\x01\x07", 4) + eob)
                                                     << QStringLiteral("移動先が画像の外です") << false;
        // Pixels the data skips would be whatever the reader's memory held.
        const QString skips = QStringLiteral("画素を飛ばしています");
        QTest::newRow("RLE8 ends its bitmap early")
            << rle8With(QByteArray("\x0D\x01\0\0", 4) + eob) << skips << false;
        QTest::newRow("RLE8 ends a row early")
            << rle8With(QByteArray("\x05\x01\0\0", 4) + eob) << skips << false;
        QTest::newRow("RLE8 delta inside the picture")
            << rle8With(QByteArray("\0\x02\x01\x01", 4) + eob) << skips << false;
        QTest::newRow("RLE8 delta past the row") << rle8With(QByteArray("\0\x02\x0E\x00", 4) + eob)
                                                 << QStringLiteral("移動先が画像の外です") << false;
        QTest::newRow("RLE8 index past the palette") << rle8With(QByteArray("\x03\x09", 2) + eob, 4)
                                                     << QStringLiteral("パレットにない色番号 9") << false;
        QTest::newRow("RLE8 absolute index past the palette")
            << rle8With(QByteArray("\0\x03\1\2\x07\0", 6) + eob, 4)
            << QStringLiteral("パレットにない色番号 7") << false;
        Spec rle4 = spec(4, Rle4);
        rle4.colours = 3, rle4.declaredColours = 3;
        QTest::newRow("RLE4 second colour past the palette")
            << buildBmp(rle4, QByteArray("\x04\x15", 2) + eob, true)
            << QStringLiteral("パレットにない色番号 5") << false;
        Spec rleTop = spec(8, Rle8);
        rleTop.topDown = true;
        QTest::newRow("RLE stored top-down") << buildBmp(rleTop) << QStringLiteral("上から下") << false;

        Spec few = spec(8);
        few.colours = 4, few.declaredColours = 4;
        QByteArray badIndex = buildBmp(few);
        badIndex[badIndex.size() - 8] = char(9); // in the top row, inside the picture's width
        QTest::newRow("8 bits index past the palette")
            << badIndex << QStringLiteral("パレットにない色番号 9") << false;
        Spec one = spec(1);
        one.colours = 1, one.declaredColours = 1;
        QByteArray oneBad = buildBmp(one);
        oneBad[oneBad.size() - 4] = char(0x80); // the top row's first pixel
        QTest::newRow("1 bit with a one-colour palette")
            << oneBad << QStringLiteral("パレットにない色番号 1") << false;

        // Header fields no bitmap can have (offsets: 14 header size, 18 width, 22 height, 26 planes,
        // 28 bit count, 30 compression, 46 colours used).
        const QByteArray whole8 = buildBmp(spec(8));
        const QString impossible = QStringLiteral("ありえない値です");
        QTest::newRow("bit count 7") << patched(whole24, 28, 7, 2) << QStringLiteral("7 ビット") << false;
        QTest::newRow("bit count 0") << patched(whole24, 28, 0, 2) << QStringLiteral("0 ビット") << false;
        QTest::newRow("two planes") << patched(whole24, 26, 2, 2) << QStringLiteral("プレーン数 2") << false;
        QTest::newRow("header size 41")
            << patched(whole24, 14, 41, 4) << QStringLiteral("ヘッダの大きさ 41") << false;
        QTest::newRow("header size 0")
            << patched(whole24, 14, 0, 4) << QStringLiteral("ヘッダの大きさ 0") << false;
        QTest::newRow("300 colours for 8 bits")
            << patched(whole8, 46, 300, 4) << QStringLiteral("パレットの 300 色") << false;
        QTest::newRow("width 0") << patched(whole24, 18, 0, 4) << impossible << false;
        QTest::newRow("negative width") << patched(whole24, 18, -13, 4) << impossible << false;
        QTest::newRow("height 0") << patched(whole24, 22, 0, 4) << impossible << false;
        QTest::newRow("RLE8 declared for 24 bits")
            << patched(whole24, 30, Rle8, 4) << QStringLiteral("圧縮方式 1") << false;
        QTest::newRow("JPEG inside a bitmap")
            << patched(whole24, 30, 4, 4) << QStringLiteral("圧縮方式 4") << false;
        Spec zeroMask = spec(16, BitFields);
        zeroMask.masks[0] = 0xF800, zeroMask.masks[1] = 0, zeroMask.masks[2] = 0x001F;
        QTest::newRow("bit field mask zero") << buildBmp(zeroMask) << QStringLiteral("ビットマスク") << false;
        Spec overlap = spec(16, BitFields);
        overlap.masks[0] = 0xF800, overlap.masks[1] = 0x0FE0, overlap.masks[2] = 0x001F;
        QTest::newRow("bit field masks overlap")
            << buildBmp(overlap) << QStringLiteral("重なっています") << false;
        Spec wide = spec(16, BitFields);
        wide.masks[0] = 0x1F0000, wide.masks[1] = 0x07E0, wide.masks[2] = 0x001F;
        QTest::newRow("bit field mask outside 16 bits")
            << buildBmp(wide) << QStringLiteral("ビットマスク") << false;
        // A later header's alpha mask over a colour's bits: Qt's reader gives rows it never wrote.
        Spec alphaOverRed = spec(16, BitFields);
        alphaOverRed.headerSize = 108;
        alphaOverRed.masks[0] = 0xF800, alphaOverRed.masks[1] = 0x07E0, alphaOverRed.masks[2] = 0x001F;
        alphaOverRed.alphaMask = 0x8000;
        QTest::newRow("16 bits, alpha mask over the red one")
            << buildBmp(alphaOverRed)
            << QStringLiteral("透明度のビットマスクが色のビットマスクに重なっています") << false;
        Spec alphaV5 = alphaOverRed;
        alphaV5.headerSize = 124;
        alphaV5.alphaMask = 0x0001;
        QTest::newRow("16 bits V5, alpha mask over the blue one")
            << buildBmp(alphaV5) << QStringLiteral("重なっています") << false;
        Spec alphaSplit = alphaOverRed;
        alphaSplit.masks[0] = 0x7C00, alphaSplit.masks[1] = 0x03E0;
        alphaSplit.alphaMask = 0x8001 << 0; // not one run of bits
        alphaSplit.masks[2] = 0x001E;
        QTest::newRow("16 bits, alpha mask in two pieces")
            << buildBmp(alphaSplit) << QStringLiteral("透明度のビットマスク 0x00008001") << false;
        QTest::newRow("pixels inside the palette")
            << patched(whole8, 10, 14 + 40 + 100, 4) << QStringLiteral("重なっています") << false;
        QTest::newRow("palette cut short")
            << whole8.left(14 + 40 + 200) << QStringLiteral("パレットが途中で切れています") << false;
        QTest::newRow("header cut short")
            << whole24.left(30) << QStringLiteral("ヘッダが途中で切れています") << false;
        QTest::newRow("file header only")
            << whole24.left(14) << QStringLiteral("ヘッダが途中で切れています") << false;
    }

    // Through both loaders, whatever the name: refused with the file's name and the reason, fast.
    void hostileBitmapsRefused() {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QFETCH(bool, tooLarge);
        const BmpCheck check = checkBmp(file);
        QVERIFY(!check.ok);
        QCOMPARE(check.tooLarge, tooLarge);
        const QString path = write("hostile.bmp", file);
        for (const PictureUse use : {PictureUse::Photo, PictureUse::Part}) {
            QElapsedTimer t;
            t.start();
            const LoadedPicture got = loadPicture(path, use);
            QVERIFY2(t.elapsed() < 2000, "a refusal must not decode or allocate first");
            QVERIFY(!got.ok());
            QCOMPARE(got.tooLarge, tooLarge);
            QVERIFY2(got.error.startsWith(path), qPrintable(got.error));
            QVERIFY2(got.error.contains(reason), qPrintable(got.error));
        }
    }

    // Every whole bitmap cut one byte before the end of what its pixels need is refused: no row, run or
    // palette entry may be guessed.
    void everyCutIsRefused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("24 bits") << buildBmp(spec(24));
        QTest::newRow("1 bit") << buildBmp(spec(1));
        QTest::newRow("RLE8") << buildBmp(spec(8, Rle8));
        QTest::newRow("RLE4") << buildBmp(spec(4, Rle4));
    }

    void everyCutIsRefused() {
        QFETCH(QByteArray, file);
        QVERIFY(checkBmp(file).ok);
        for (qsizetype n = 0; n < file.size(); ++n)
            QVERIFY2(!checkBmp(file.left(n)).ok, qPrintable(QString::number(n)));
    }
};

QTEST_GUILESS_MAIN(TestBitmaps)
#include "tst_bitmaps.moc"
