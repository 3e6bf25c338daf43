// The flash verbs against the in-process virtual unit: what the unit holds afterwards, what it was sent, the
// exit statuses, and the bulk write from the current folder.
#include "../link/WireBytes.h"
#include "Backends.h"
#include "BulkWrite.h"
#include "Cli.h"
#include "FontStream.h"
#include "LinkSettings.h"
#include "SimBackend.h"
#include "SimCli.h"
#include "VirtualUnit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QImage pattern(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((9 * x) & 0xFF, (4 * y) & 0xFF, (x * y) & 0xFF));
    return img;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Restores the current folder when the test leaves it.
struct CurrentFolder {
    QString before = QDir::currentPath();
    explicit CurrentFolder(const QString& to) { QDir::setCurrent(to); }
    ~CurrentFolder() { QDir::setCurrent(before); }
};

} // namespace

class TestPartVerbs : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QByteArray out, err;

    int run(const QStringList& args) { return runSimCli(args, out, err); }

    QString file(const QString& name) const { return dir.filePath(name); }
    VirtualUnit& unit() { return simUnit(); }

private Q_SLOTS:
    void initTestCase() {
        registerLinkBackends();
        registerSimBackend();
        QVERIFY(pattern(18, 30).save(file("digits.bmp"), "BMP"));
        QVERIFY(pattern(320, 200).save(file("icons.bmp"), "BMP"));
        QVERIFY(pattern(320, 40).save(file("part30.bmp"), "BMP"));
        QVERIFY(writeFile(file("font.bin"), QByteArray(1000, 'f') + "end!"));
        QVERIFY(writeFile(file("odd.bin"), QByteArray(131, 'o')));
        QVERIFY(writeFile(file("broken.bmp"), "BM not a picture"));
    }

    void init() {
        linkSettings().replyTimeoutMs = 400;
        unit().reset();
        unit().setStreamTimeoutMs(300);
    }

    void verbs_data() {
        QTest::addColumn<QStringList>("args"); // "@" stands for the test's folder
        QTest::addColumn<int>("exit");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::addColumn<QString>("stored");  // part N, icons0, icons1, font; empty: nothing
        QTest::addColumn<QString>("source");  // the file whose content must be stored
        QTest::addColumn<QString>("message"); // part of standard error
        using L = QList<QByteArray>;
        QTest::newRow("part 11") << QStringList{"write-part", "11", "@/digits.bmp"} << 0 << L{"W0B", "K"}
                                 << "11"
                                 << "digits.bmp"
                                 << "";
        QTest::newRow("part 30") << QStringList{"write-part", "30", "@/part30.bmp"} << 0 << L{"W1E", "K"}
                                 << "30"
                                 << "part30.bmp"
                                 << "";
        QTest::newRow("icon sets") << QStringList{"write-icons", "@/icons.bmp"} << 0 << L{"IW", "K"}
                                   << "icons0"
                                   << "icons.bmp"
                                   << "";
        QTest::newRow("maintenance icon sets")
            << QStringList{"write-maint-icons", "@/icons.bmp"} << 0 << L{"MW", "K"} << "icons1"
            << "icons.bmp"
            << "";
        QTest::newRow("font") << QStringList{"write-font", "@/font.bin"} << 0 << L{"L1004", "K"} << "font"
                              << "font.bin"
                              << "";
        QTest::newRow("font of odd length") << QStringList{"write-font", "@/odd.bin"} << 2 << L{"K"} << ""
                                            << "" << QStringLiteral("奇数");
        QTest::newRow("part number 33") << QStringList{"write-part", "33", "@/digits.bmp"} << 2 << L{} << ""
                                        << ""
                                        << "0 to 32";
        QTest::newRow("part number 0x0B")
            << QStringList{"write-part", "0x0B", "@/digits.bmp"} << 2 << L{} << ""
            << ""
            << "0 to 32";
        QTest::newRow("missing picture") << QStringList{"write-icons", "@/none.bmp"} << 2 << L{} << ""
                                         << ""
                                         << "none.bmp";
        QTest::newRow("broken picture") << QStringList{"write-part", "11", "@/broken.bmp"} << 2 << L{} << ""
                                        << ""
                                        << "broken.bmp";
    }

    void verbs() {
        QFETCH(QStringList, args);
        QFETCH(int, exit);
        QFETCH(QList<QByteArray>, sent);
        QFETCH(QString, stored);
        QFETCH(QString, source);
        QFETCH(QString, message);
        args.replaceInStrings("@", dir.path());
        QCOMPARE(run(args), exit);
        QTRY_COMPARE(unit().receivedLines(), sent);
        QVERIFY2(QString::fromUtf8(err).contains(message), err.constData());
        if (stored.isEmpty()) {
            for (int n = 0; n < 33; ++n)
                QVERIFY(unit().flashPart(n).isEmpty());
            QVERIFY(!unit().fontWritten());
            return;
        }
        QVERIFY2(err.isEmpty(), err.constData());
        QByteArray expected;
        if (stored == "font") {
            QFile f(file(source));
            QVERIFY(f.open(QIODevice::ReadOnly));
            expected = f.readAll();
        } else {
            expected = wireBytes(QImage(file(source)));
        }
        const QByteArray got = stored == "font"     ? unit().font()
                               : stored == "icons0" ? unit().iconSet(0)
                               : stored == "icons1" ? unit().iconSet(1)
                                                    : unit().flashPart(stored.toInt());
        QCOMPARE(got, expected);
    }

    void unitSilent() {
        unit().injectFault(UnitFault::Stall, 0);
        QCOMPARE(run({"write-part", "11", file("digits.bmp")}), 3);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("「W0B」")), err.constData());
    }

    // write-all reads the current folder only and prints the job log.
    void writeAll() {
        QTemporaryDir work;
        const QDir data(qEnvironmentVariable("KESTROVA_DATA_DIR"));
        QVERIFY(QDir(work.path()).mkdir("parts"));
        for (const QString& name : QDir(data.filePath("parts")).entryList(QDir::Files))
            QVERIFY(QFile::copy(data.filePath("parts/" + name), work.filePath("parts/" + name)));
        QVERIFY(QFile::copy(data.filePath(FontFileName), work.filePath(FontFileName)));
        linkSettings().replyTimeoutMs = 1500;

        CurrentFolder here(work.path());
        QCOMPARE(run({"write-all"}), 0);
        QVERIFY2(err.isEmpty(), err.constData());
        const QStringList log = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(log.first(), QStringLiteral("開始:0"));
        QCOMPARE(log.last(), QStringLiteral("demo終了"));
        QVERIFY(log.contains(QStringLiteral("メンテアイコン一括ライト完了")));
        for (int n : bulkPartNumbers())
            QCOMPARE(unit().flashPart(n), wireBytes(QImage(work.filePath(partFileName(n)))));
        QCOMPARE(unit().slotPhoto(5).size(), 640 * 360 * 2);
        QCOMPARE(unit().receivedLines().last(), QByteArray("K"));
    }

    void writeAllWithoutFiles() {
        QTemporaryDir empty;
        CurrentFolder here(empty.path());
        QCOMPARE(run({"write-all"}), 2);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("0.bmp")), err.constData());
        QTRY_COMPARE(unit().receivedLines(), QList<QByteArray>{"K"});
    }
};

QTEST_GUILESS_MAIN(TestPartVerbs)
#include "tst_partverbs.moc"
