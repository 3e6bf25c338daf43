// Damaged and unreadable pictures of every format through kestrova-cli photo and write-part, as the built
// program against kestrova-unit on a pseudo-terminal and in this process: refused with exit 2 before the
// unit hears a word, the reason in Japanese and the decoding library's English only in the wire trace
// (never on standard error); each damaged file has a whole twin that goes through. And names that are not
// UTF-8: opened by their bytes, shown \xNN.
#include "FileNames.h"
#include "PictureFixtures.h"
#include "SimBackend.h"
#include "UnitProcess.h"
#include "VirtualUnit.h"

#include <QRegularExpression>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

namespace {

// 640 x 480: a photo to fit, and the size of screen part 0.
constexpr int kWidth = 640, kHeight = 480;

QImage gradient() {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            img.setPixel(x, y, qRgb(x * 255 / (kWidth - 1), y * 255 / (kHeight - 1), (x + y) & 0xFF));
    return img;
}

// A 640 x 480 bitmap of 16-bit pixels with a V4 header: 5-6-5 colour masks and the given alpha mask.
QByteArray bitfieldsBmp(quint32 alphaMask) {
    const int w = kWidth, h = kHeight, stride = w * 2;
    QByteArray info(108, '\0');
    auto* p = reinterpret_cast<uchar*>(info.data());
    qToLittleEndian<quint32>(108, p);
    qToLittleEndian<qint32>(w, p + 4);
    qToLittleEndian<qint32>(h, p + 8);
    qToLittleEndian<quint16>(1, p + 12);
    qToLittleEndian<quint16>(16, p + 14);
    qToLittleEndian<quint32>(3, p + 16); // bit fields
    qToLittleEndian<quint32>(0xF800, p + 40);
    qToLittleEndian<quint32>(0x07E0, p + 44);
    qToLittleEndian<quint32>(0x001F, p + 48);
    qToLittleEndian<quint32>(alphaMask, p + 52);
    QByteArray pixels(stride * h, '\0');
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char((i * 37 + 5) & 0xFF);
    const quint32 offset = 14 + 108;
    return QByteArray("BM", 2) + fixture::le32(offset + quint32(pixels.size())) + fixture::le32(0) +
           fixture::le32(offset) + info + pixels;
}

// The PNG with its IDAT chunk's data replaced (checksum made right again).
QByteArray withIdat(const QByteArray& png, const std::function<QByteArray(QByteArray)>& change) {
    const qsizetype at = png.indexOf("IDAT") - 4;
    const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
    return png.left(at) + fixture::pngChunk("IDAT", change(png.mid(at + 8, length))) +
           png.mid(at + 12 + length);
}

QString withoutNames(QString text, const QString& path) {
    return text.remove(path);
}

const QRegularExpression kEnglish(QStringLiteral("[a-z]{3,}"));

} // namespace

class TestDamagedPictures : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    e2e::UnitProcess unit;

    QString file(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        registerLinkBackends();
        registerSimBackend();
        QVERIFY(unit.start({}));
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("."))); }

    void refusedBeforeTheUnitHearsAWord_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // empty: the whole twin, which goes through
        QTest::addColumn<QString>("traced"); // what the library said, in the wire trace
        const QString broken = QStringLiteral("形式のデータが壊れています");
        const QString cut = QStringLiteral("形式のデータが途中で切れています");
        const QImage picture = gradient();

        QList<quint32> strips;
        const QByteArray tiff = fixture::deflateTiff(kWidth, kHeight, 16, &strips);
        QByteArray damagedStrip = tiff;
        for (quint32 i = strips[8] + 20; i < strips[8] + 60; ++i)
            damagedStrip[i] = char(damagedStrip[i] ^ 0x55);
        QTest::newRow("TIFF Deflate") << tiff << QString() << QString();
        QTest::newRow("TIFF Deflate, strip 8 damaged") << damagedStrip << "TIFF " + broken << "ZIPDecode";
        QTest::newRow("TIFF Deflate, cut in a strip") << tiff.left(strips[12] + 10) << "TIFF " + cut << "";

        const QByteArray png = fixture::handmadePng(kWidth, kHeight, kHeight);
        QByteArray badCrc = png;
        badCrc[badCrc.indexOf("IDAT") + 100] = char(badCrc[badCrc.indexOf("IDAT") + 100] ^ 0x01);
        QTest::newRow("PNG") << png << QString() << QString();
        QTest::newRow("PNG, a chunk's checksum wrong")
            << badCrc << "PNG " + broken << "checksum of chunk IDAT";
        QTest::newRow("PNG, image data not zlib") << withIdat(png, [](QByteArray d) {
            for (int i = 10; i < 40; ++i)
                d[i] = char(d[i] ^ 0xA5);
            return d;
        }) << "PNG " + broken << "image data";
        QTest::newRow("PNG, cut") << png.left(png.size() / 2) << "PNG " + cut << "";

        const QByteArray jpeg = fixture::encoded(picture, "jpg", 90);
        QByteArray marker = jpeg;
        marker[jpeg.size() / 2] = char(0xFF), marker[jpeg.size() / 2 + 1] = char(0xD9);
        QTest::newRow("JPEG") << jpeg << QString() << QString();
        QTest::newRow("JPEG, cut") << jpeg.left(jpeg.size() * 6 / 10) << "JPEG " + cut << "Premature end";
        QTest::newRow("JPEG, scan data damaged")
            << marker << "JPEG " + broken << "premature end of data segment";

        QByteArray bmp;
        {
            QBuffer b(&bmp);
            b.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&b, "BMP"));
        }
        QTest::newRow("BMP") << bmp << QString() << QString();
        QTest::newRow("BMP 16 bits, alpha mask 0") << bitfieldsBmp(0) << QString() << QString();
        QTest::newRow("BMP 16 bits, alpha mask over red")
            << bitfieldsBmp(0x8000)
            << QStringLiteral("透明度のビットマスクが色のビットマスクに重なっています") << "";
        QTest::newRow("BMP, cut") << bmp.left(bmp.size() - 100)
                                  << QStringLiteral("画素データが途中で切れています") << "";

        const QByteArray webp = fixture::encoded(picture, "webp", 100);
        const quint32 chunkLength = qFromLittleEndian<quint32>(webp.constData() + 16);
        const QByteArray half = webp.mid(20, chunkLength / 2 & ~1u);
        const QByteArray body =
            QByteArray("WEBP", 4) + webp.mid(12, 4) + fixture::le32(quint32(half.size())) + half;
        QTest::newRow("WebP") << webp << QString() << QString();
        QTest::newRow("WebP, image data cut, container whole")
            << QByteArray("RIFF", 4) + fixture::le32(quint32(body.size())) + body
            << QStringLiteral("WebP 形式") << "";
    }

    void refusedBeforeTheUnitHearsAWord() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFETCH(QString, traced);
        const QString path =
            fixture::writeIn(dir, QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'), bytes);
        QVERIFY(!path.isEmpty());
        const bool whole = reason.isEmpty();
        for (const QStringList& verb : {QStringList{"photo", "1"}, QStringList{"write-part", "0"}}) {
            const bool photo = verb[0] == "photo";
            // In this process, on the in-process virtual unit, with the wire trace.
            simUnit().reset();
            const QString trace = file(QStringLiteral("trace-%1.txt").arg(verb[0]));
            QFile::remove(trace);
            const e2e::CliRun here = e2e::runHere(
                QStringLiteral("sim"), QStringList{"--trace", trace} + verb + QStringList{path}, dir.path());
            const int rc = here.exitCode;
            if (whole) {
                QVERIFY2(rc == 0, qPrintable(here.err));
                QVERIFY(photo ? !simUnit().slotPhoto(1).isEmpty() : !simUnit().flashPart(0).isEmpty());
            } else {
                QCOMPARE(rc, 2);
                const QString& said = here.err;
                QVERIFY2(said.startsWith(path + '\n'), qPrintable(said));
                QVERIFY2(said.contains(reason), qPrintable(said));
                QVERIFY2(!withoutNames(said, path).contains(kEnglish), qPrintable(said));
                QCOMPARE(simUnit().receivedLines(), QList<QByteArray>());
                QVERIFY(simUnit().slotPhoto(1).isEmpty());
                QVERIFY(simUnit().flashPart(0).isEmpty());
                QFile t(trace);
                QVERIFY(t.open(QIODevice::ReadOnly));
                QVERIFY2(t.readAll().contains(traced.toUtf8()), qPrintable(traced));
            }

            // The built program against kestrova-unit: the same exit, nothing sent, and its standard error
            // holds our words alone (libtiff and libpng would write theirs there themselves).
            const qsizetype heard = unit.lines().size();
            const e2e::CliRun run = e2e::runProgram(unit.address(), verb + QStringList{path}, dir.path());
            QVERIFY(run.ended && !run.crashed);
            QCOMPARE(run.exitCode, whole ? 0 : 2);
            if (!whole) {
                QCOMPARE(unit.lines().size(), heard);
                QVERIFY2(run.err.startsWith(path + '\n') && run.err.contains(reason), qPrintable(run.err));
                QVERIFY2(!withoutNames(run.err, path).contains(kEnglish), qPrintable(run.err));
            } else {
                QVERIFY(unit.lines().size() > heard);
            }
        }
    }

    // A name that is not UTF-8 (a file copied from an old Latin-1 or CP932 system): it opens, and a
    // refusal shows the name with its odd bytes as \xNN.
    void namesThatAreNotUtf8_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QByteArray bmp;
        {
            QBuffer b(&bmp);
            b.open(QIODevice::WriteOnly);
            QVERIFY(gradient().save(&b, "BMP"));
        }
        QTest::newRow("Latin-1 é, whole") << QByteArray("caf\xE9.bmp") << bmp << 0 << QString();
        QTest::newRow("CP932 写真, whole") << QByteArray("\x8E\xCA\x90\x5E.bmp") << bmp << 0 << QString();
        QTest::newRow("0xFF, damaged") << QByteArray("bad\xFF.bmp") << bitfieldsBmp(0x8000) << 2
                                       << QStringLiteral("bad\\xFF.bmp\nBMP 形式の画像として読み取れません");
        QTest::newRow("0xFF, not there") << QByteArray("none\xFF.bmp") << QByteArray() << 2
                                         << QStringLiteral("none\\xFF.bmp\nファイルが見つかりません");
    }
    void namesThatAreNotUtf8() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        struct Unlink { // Qt could not remove it with the folder
            QByteArray path;
            ~Unlink() { ::unlink(path.constData()); }
        } unlink{path};
        if (!bytes.isEmpty()) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        }
        // In this process: the name as the command line's words keep it.
        simUnit().reset();
        const e2e::CliRun here =
            e2e::runHere(QStringLiteral("sim"), {"photo", "1", fileNameFromNative(path)}, dir.path());
        QCOMPARE(here.exitCode, exitCode);
        if (!said.isEmpty()) QVERIFY2(here.err.contains(said), qPrintable(here.err));
        // The built program, given the bytes by a shell.
        QProcess sh;
        sh.setWorkingDirectory(dir.path());
        QString octal;
        for (const char c : name)
            octal += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
        sh.start(QStringLiteral("/bin/sh"),
                 {"-c", QStringLiteral("exec \"$0\" --device \"$1\" photo 1 \"$(printf '%1')\"").arg(octal),
                  e2e::cliProgram(), unit.address()});
        QVERIFY(sh.waitForFinished(e2e::kRunLimitMs));
        const QString programSaid = QString::fromUtf8(sh.readAllStandardError());
        QVERIFY2(sh.exitCode() == exitCode, qPrintable(programSaid));
        if (!said.isEmpty()) QVERIFY2(programSaid.contains(said), qPrintable(programSaid));
    }
};

QTEST_GUILESS_MAIN(TestDamagedPictures)
#include "tst_damagedpictures.moc"
