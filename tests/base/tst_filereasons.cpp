// The reasons a file message gives, one text of our own for each kind of failure, and the system's or the
// decoder's own words in the wire trace instead of the message.
#include "FileReasons.h"
#include "FontStream.h"
#include "FtdiUSB.h"
#include "Messages.h"
#include "PhotoLoader.h"
#include "PictureFixtures.h"
#include "ScriptedDriver.h"
#include "WireTrace.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

namespace {

QByteArray jpeg(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 37) & 0xFF, (y * 91) & 0xFF, (x ^ y) & 0xFF));
    return fixture::encoded(img, "jpeg", 90);
}

// The reason: the message without its first line (the file's name).
QString reasonOf(const QString& error) {
    return error.section(QLatin1Char('\n'), 1);
}

} // namespace

class TestFileReasons : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        return fixture::save(path, bytes) ? path : QString();
    }

private Q_SLOTS:
    void cleanup() { stopWireTrace(); }

    // Each kind of failure gives its own text and no English words of the system or a decoder.
    void reasons_data() {
        QTest::addColumn<QString>("path"); // "@" stands for the test's folder
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("traced"); // what the trace holds instead; empty: nothing
        const QByteArray whole = jpeg(320, 240);
        QTest::newRow("not found") << "@/none.jpg" << QStringLiteral("ファイルが見つかりません")
                                   << "No such file or directory";
        QTest::newRow("folder on the way missing")
            << "@/none/photo.jpg" << QStringLiteral("ファイルが見つかりません")
            << "No such file or directory";
        QTest::newRow("a folder") << "@"
                                  << QStringLiteral("通常のファイルではないため読み込めません (フォルダ)")
                                  << "";
        QTest::newRow("cut short") << write("cut.jpg", whole.left(whole.size() / 2))
                                   << QStringLiteral("JPEG 形式のデータが途中で切れています")
                                   << "Premature end of JPEG file";
        QByteArray marker = whole;
        marker[whole.size() / 2] = char(0xFF), marker[whole.size() / 2 + 1] = char(0xD9);
        QTest::newRow("broken") << write("broken.jpg", marker)
                                << QStringLiteral("JPEG 形式のデータが壊れています")
                                << "premature end of data segment";
        QTest::newRow("PNG cut short")
            << write("short.png", fixture::handmadePng(640, 360, 180))
            << QStringLiteral("PNG 形式のデータが途中で切れています") << "not enough image data";
        QTest::newRow("format not read") << write("anim.gif", QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14))
                                         << QStringLiteral("GIF 形式の画像には対応していません") << "";
        const QByteArray ihdr = fixture::be32(20000) + fixture::be32(10000) + QByteArray("\x08\x02\0\0\0", 5);
        QTest::newRow("too large") << write("huge.png",
                                            QByteArray("\x89PNG\r\n\x1A\n", 8) +
                                                fixture::pngChunk("IHDR", ihdr) +
                                                fixture::pngChunk("IDAT", fixture::zlibStream("")) +
                                                fixture::pngChunk("IEND", {}))
                                   << msg::PictureTooLarge + QStringLiteral(" (20000 x 10000)") << "";
    }

    void reasons() {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QFETCH(QString, traced);
        path.replace(QLatin1Char('@'), dir.path());
        const QString trace = dir.filePath(QStringLiteral("trace-%1.txt").arg(QTest::currentDataTag()));
        QString error;
        QVERIFY2(startWireTrace(trace, QStringLiteral("test"), QStringLiteral("none"), &error),
                 qPrintable(error));
        const LoadedPicture p = loadPicture(path, PictureUse::Photo);
        stopWireTrace();
        QVERIFY(!p.ok());
        QVERIFY2(p.error.startsWith(path + '\n'), qPrintable(p.error));
        QVERIFY2(reasonOf(p.error).startsWith(reason), qPrintable(p.error));
        // No English sentence: format names are upper case, numbers and sizes are allowed.
        QVERIFY2(!reasonOf(p.error).contains(QRegularExpression(QStringLiteral("[a-z]{3,}"))),
                 qPrintable(p.error));
        QFile f(trace);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        if (!traced.isEmpty()) {
            QVERIFY2(log.contains(QStringLiteral(" # ") + path + QStringLiteral(": ")), qPrintable(log));
            QVERIFY2(log.contains(traced, Qt::CaseInsensitive), qPrintable(log));
        }
    }

    // The errors of opening a file map to their kinds; permission cannot be refused to root, so it is
    // checked through the mapping.
    void errnoKinds_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("kind");
        QTest::newRow("ENOENT") << ENOENT << int(FileReason::NotFound);
        QTest::newRow("ENOTDIR") << ENOTDIR << int(FileReason::NotFound);
        QTest::newRow("EACCES") << EACCES << int(FileReason::NoPermission);
        QTest::newRow("EPERM") << EPERM << int(FileReason::NoPermission);
        QTest::newRow("EISDIR") << EISDIR << int(FileReason::NotRegular);
        QTest::newRow("EIO") << EIO << int(FileReason::Unreadable);
    }

    void errnoKinds() {
        QFETCH(int, error);
        QFETCH(int, kind);
        QCOMPARE(int(fileReasonOf(error)), kind);
    }

    void texts() {
        QCOMPARE(fileReasonText(FileReason::NoPermission), QStringLiteral("ファイルを読む権限がありません"));
        QCOMPARE(fileReasonText(FileReason::TooSmall), msg::PhotoTooSmall);
        QCOMPARE(fileReasonText(FileReason::TooLarge), QString::fromUtf8(NoMemoryText));
        QCOMPARE(fileReasonText(FileReason::Broken, QStringLiteral("WebP")),
                 QStringLiteral("WebP 形式のデータが壊れています"));
        QCOMPARE(fileReasonText(FileReason::FormatNotRead, QStringLiteral("AVIF")),
                 QStringLiteral("AVIF 形式の画像は読み込めません"));
    }

    // The font: a missing file and an empty one, in our words.
    void font() {
        auto driver = std::make_unique<ScriptedDriver>();
        ScriptedDriver* unit = driver.get();
        TFtdiUSB usb(std::move(driver));
        const FontWriteResult none = writeFont(usb, dir.filePath("none.fontbin"));
        QCOMPARE(none.outcome.end, WriteEnd::FileError);
        QVERIFY2(none.outcome.message.endsWith(QStringLiteral("ファイルが見つかりません")),
                 qPrintable(none.outcome.message));
        const QString empty = dir.filePath("empty.fontbin");
        QFile e(empty);
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.close();
        const FontWriteResult nothing = writeFont(usb, empty);
        QCOMPARE(nothing.outcome.end, WriteEnd::EmptyFont);
        QVERIFY(!nothing.announced);
        QVERIFY(unit->writes().isEmpty()); // no "L0"
        QVERIFY2(nothing.outcome.message.contains(QStringLiteral("フォントファイルが空です")),
                 qPrintable(nothing.outcome.message));
    }
};

QTEST_GUILESS_MAIN(TestFileReasons)
#include "tst_filereasons.moc"
