// The flash verbs against the in-process virtual unit: what the unit holds afterwards, what it was sent, the
// exit statuses, and the bulk write from the current folder.
#include "Backends.h"
#include "BulkWrite.h"
#include "Cli.h"
#include "FontStream.h"
#include "LinkSettings.h"
#include "SimBackend.h"
#include "SimCli.h"
#include "VirtualUnit.h"
#include "WireBytes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Red follows x, green follows y and blue their product, with different factors, so shifted rows
// or swapped axes change the bytes. Pixel (17,29) has red 153, green 116 and blue 493 & 0xFF =
// 237.
QImage pattern(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((9 * x) & 0xFF, (4 * y) & 0xFF, (x * y) & 0xFF));
    return img;
}

// A short write counts as a failure. An empty array passes, since 0 bytes written equals its size,
// and the file is still created; the empty font depends on that.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Restores the current folder when the test leaves it.
struct CurrentFolder {
    // Member initialisers run before the constructor body, so this holds the old folder before
    // setCurrent() changes it.
    QString before = QDir::currentPath();
    explicit CurrentFolder(const QString& to) { QDir::setCurrent(to); }
    ~CurrentFolder() { QDir::setCurrent(before); }
};

} // namespace

// Most tests are tables of command lines with the exit status, messages and stored data they must
// lead to. The statuses used are 0 for success, 1 for a refusal by the unit, 2 for unusable input
// and 3 for an answer that did not come. The virtual unit is shared and is reset between rows.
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
        // The sizes matter: 18 x 30 is what the unit asks for with "W0B" and 320 x 200 what it
        // asks for with "IW". The wrong-size rows simply swap these two files.
        QVERIFY(pattern(18, 30).save(file("digits.bmp"), "BMP"));
        QVERIFY(pattern(320, 200).save(file("icons.bmp"), "BMP"));
        QVERIFY(pattern(320, 40).save(file("part30.bmp"), "BMP"));
        // 1000 + 4 = 1004 bytes, the number in "L1004". The different ending shows whether the
        // last bytes arrived.
        QVERIFY(writeFile(file("font.bin"), QByteArray(1000, 'f') + "end!"));
        QVERIFY(writeFile(file("odd.bin"), QByteArray(131, 'o')));
        QVERIFY(writeFile(file("empty.bin"), QByteArray()));
        // It begins with the BMP signature but has no valid header after it, so the file exists
        // and loading it fails.
        QVERIFY(writeFile(file("broken.bmp"), "BM not a picture"));
    }

    void init() {
        // Set again for each row because several tests change it, and it belongs to the link
        // settings, which resetting the unit is not relied on to restore.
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
        // The part number goes out as two hexadecimal digits: 11 becomes "W0B" and 30 becomes
        // "W1E".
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
        // The same picture as for "IW", but "MW" must put it in icon set 1 and not in set 0.
        QTest::newRow("maintenance icon sets")
            << QStringList{"write-maint-icons", "@/icons.bmp"} << 0 << L{"MW", "K"} << "icons1"
            << "icons.bmp"
            << "";
        QTest::newRow("font") << QStringList{"write-font", "@/font.bin"} << 0 << L{"L1004", "K"} << "font"
                              << "font.bin"
                              << "";
        // The length is checked once the link is open, so "K" is sent, but no "L" command
        // announces a font the unit would then wait for.
        QTest::newRow("font of odd length") << QStringList{"write-font", "@/odd.bin"} << 2 << L{"K"} << ""
                                            << "" << QStringLiteral("奇数");
        // The part number is checked before the link opens, so not even "K" goes out.
        QTest::newRow("part number 33") << QStringList{"write-part", "33", "@/digits.bmp"} << 2 << L{} << ""
                                        << ""
                                        << "0 to 32";
        // 0x0B would be 11, a valid part, but only decimal numbers are accepted.
        QTest::newRow("part number 0x0B")
            << QStringList{"write-part", "0x0B", "@/digits.bmp"} << 2 << L{} << ""
            << ""
            << "0 to 32";
        // The picture is loaded before the unit is contacted, hence the empty list, unlike the
        // font rows.
        QTest::newRow("missing picture") << QStringList{"write-icons", "@/none.bmp"} << 2 << L{} << ""
                                         << ""
                                         << "none.bmp";
        QTest::newRow("broken picture") << QStringList{"write-part", "11", "@/broken.bmp"} << 2 << L{} << ""
                                        << ""
                                        << "broken.bmp";
        // The unit's answer to W0B says 18x30: nothing is sent, and the closing "K" is read as a command
        // (the unit is not left waiting for pixels).
        QTest::newRow("part of the wrong size")
            << QStringList{"write-part", "11", "@/icons.bmp"} << 2 << L{"W0B", "K"} << ""
            << ""
            << QStringLiteral(
                   "画像の大きさ (320 x 200) が、表示ユニットが「W0B」に求める大きさ (18 x 30) と違います");
        // The size is known only from the unit's answer, so "IW" has to be sent before the picture
        // can be turned down.
        QTest::newRow("icon sets of the wrong size")
            << QStringList{"write-icons", "@/digits.bmp"} << 2 << L{"IW", "K"} << ""
            << "" << QStringLiteral("(18 x 30) が、表示ユニットが「IW」に求める大きさ (320 x 200)");
        QTest::newRow("empty font") << QStringList{"write-font", "@/empty.bin"} << 2 << L{"K"} << ""
                                    << "" << QStringLiteral("フォントファイルが空です");
    }

    // Every block goes out whatever the unit answers; the answers decide the exit status and the message
    // names the blocks. The unit's stream time-out is longer than the reply time-out here, so that a
    // dropped answer is a missing one (not the unit's own time-out line).
    void blockFaults_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("fault"); // UnitFault
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // what holds the picture afterwards when the unit kept it
        const QStringList part{"write-part", "11", "@/digits.bmp"}, icons{"write-icons", "@/icons.bmp"},
            maint{"write-maint-icons", "@/icons.bmp"}, font{"write-font", "@/font.bin"};
        // The columns are declared int, so the enum values are converted here and back again in
        // blockFaults().
        const int refuse = int(UnitFault::RefuseBlock), drop = int(UnitFault::DropBlockReply);
        QTest::newRow("part, block 1 refused")
            << part << refuse << 1 << 1
            << QStringLiteral("表示ユニットが画像データのブロック 1 を受け付けませんでした") << "";
        // Block 0 stands for every block. Refused blocks in a row are reported as one range,
        // "1-8", for the 18 x 30 x 2 = 1080 bytes of the part.
        QTest::newRow("part, every block refused")
            << part << refuse << 0 << 1 << QStringLiteral("画像データのブロック 1-8 を受け付けませんでした")
            << "";
        QTest::newRow("part, last full block refused")
            << part << refuse << 8 << 1 << QStringLiteral("画像データのブロック 8 を受け付けませんでした")
            << "";
        // A missing answer differs from a refusal: the unit took the block and keeps the part, but
        // the run cannot know that and exits 3.
        QTest::newRow("part, answer 3 missing")
            << part << drop << 3 << 3
            << QStringLiteral("表示ユニットから画像データのブロック 3 への応答が届きませんでした") << "11";
        // With no answers at all the expected message stops at block 2 and the unit holds nothing,
        // unlike the row with a single answer missing.
        QTest::newRow("part, no block answered")
            << part << drop << 0 << 3 << QStringLiteral("画像データのブロック2への応答が届きません") << "";
        QTest::newRow("icon sets, block 5 refused")
            << icons << refuse << 5 << 1 << QStringLiteral("画像データのブロック 5 を受け付けませんでした")
            << "";
        QTest::newRow("icon sets, answer 7 missing")
            << icons << drop << 7 << 3 << QStringLiteral("画像データのブロック 7 への応答が届きませんでした")
            << "icons0";
        // A large number on purpose of the row: 320 x 200 pixels at two bytes are 128000, so the
        // count has to go far beyond one byte.
        QTest::newRow("maintenance icon sets, block 1000 refused")
            << maint << refuse << 1000 << 1
            << QStringLiteral("画像データのブロック 1000 を受け付けませんでした") << "";
        QTest::newRow("font, block 2 refused")
            << font << refuse << 2 << 1 << QStringLiteral("フォントデータのブロック 2 を受け付けませんでした")
            << "";
        QTest::newRow("font, answer 4 missing")
            << font << drop << 4 << 3
            << QStringLiteral("フォントデータのブロック 4 への応答が届きませんでした") << "font";
    }

    void blockFaults() {
        QFETCH(QStringList, args);
        QFETCH(int, fault);
        QFETCH(int, block);
        QFETCH(int, exit);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        // Short, because a dropped answer costs a full wait. It must stay well below the 3000 ms
        // of the stream time-out set next.
        linkSettings().replyTimeoutMs = 150;
        unit().setStreamTimeoutMs(3000);
        unit().injectFault(UnitFault(fault), block);
        // Changes only this row's copy: "@/digits.bmp" becomes the path of digits.bmp in the
        // test's folder.
        args.replaceInStrings("@", dir.path());
        QCOMPARE(run(args), exit);
        QVERIFY2(QString::fromUtf8(err).contains(message), err.constData());
        // The text must speak of writing and must not claim completion, whatever block message it
        // carries.
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("書き込み")), err.constData());
        QVERIFY2(!QString::fromUtf8(err).contains(QStringLiteral("完了しました")), err.constData());
        // The unit read the closing command as a command: no stream was left open.
        QTRY_COMPARE(unit().receivedLines().last(), QByteArray("K"));
        // Rows that expect nothing stored also fall through to part 11 here, but got is read only
        // in the else branch.
        const QByteArray got = stored == "font"     ? unit().font()
                               : stored == "icons0" ? unit().iconSet(0)
                                                    : unit().flashPart(11);
        // A refused block must leave no partial data behind, so all the places these commands can
        // write to are checked.
        if (stored.isEmpty()) {
            QVERIFY(unit().flashPart(11).isEmpty());
            QVERIFY(unit().iconSet(0).isEmpty() && unit().iconSet(1).isEmpty());
            QVERIFY(!unit().fontWritten());
        } else {
            // Only presence is checked here; verbs() compares the content.
            QVERIFY(!got.isEmpty());
        }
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
        // QTRY_COMPARE keeps the event loop running and retries, because the closing "K" may reach
        // the unit after run() has returned.
        QTRY_COMPARE(unit().receivedLines(), sent);
        // An empty message matches any text; for the rows that store something, the check further
        // down that err is empty makes up for it.
        QVERIFY2(QString::fromUtf8(err).contains(message), err.constData());
        if (stored.isEmpty()) {
            // Part numbers 0 to 32, the range the verb accepts, so a write that went to the wrong
            // part is found too.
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
            // The reference is packed from the source picture, so the comparison covers the order
            // of the pixels as well as their colours.
            expected = wireBytes(QImage(file(source)));
        }
        const QByteArray got = stored == "font"     ? unit().font()
                               : stored == "icons0" ? unit().iconSet(0)
                               : stored == "icons1" ? unit().iconSet(1)
                                                    : unit().flashPart(stored.toInt());
        QCOMPARE(got, expected);
    }

    void unitSilent() {
        // 0 means silent from the first command on, so the message has to name "W0B" as the one
        // without an answer.
        unit().injectFault(UnitFault::Stall, 0);
        QCOMPARE(run({"write-part", "11", file("digits.bmp")}), 3);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("「W0B」")), err.constData());
    }

    // The sample parts and font in a folder of their own, as write-all reads them.
    static bool copySamples(const QTemporaryDir& work) {
        // The environment variable must name a folder that holds the font and a "parts" folder;
        // otherwise the tests that call this fail at their QVERIFY.
        const QDir data(qEnvironmentVariable("KESTROVA_DATA_DIR"));
        // QFile::copy() does not create folders, so "parts" has to exist before the loop.
        if (!QDir(work.path()).mkdir("parts")) return false;
        for (const QString& name : QDir(data.filePath("parts")).entryList(QDir::Files))
            if (!QFile::copy(data.filePath("parts/" + name), work.filePath("parts/" + name))) return false;
        return QFile::copy(data.filePath(FontFileName), work.filePath(FontFileName));
    }

    // write-all reads the current folder only and prints the job log.
    void writeAll() {
        QTemporaryDir work;
        QVERIFY(copySamples(work));
        linkSettings().replyTimeoutMs = 1500;

        // Declared after work, so it is destroyed first: the process leaves the temporary folder
        // before that is removed. The samples are copied earlier, while a relative data path still
        // resolves.
        CurrentFolder here(work.path());
        QCOMPARE(run({"write-all"}), 0);
        QVERIFY2(err.isEmpty(), err.constData());
        // Without SkipEmptyParts the final newline would add an empty entry, and log.last() would
        // not be the closing line.
        const QStringList log = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(log.first(), QStringLiteral("開始:0"));
        QCOMPARE(log.last(), QStringLiteral("demo終了"));
        QVERIFY(log.contains(QStringLiteral("メンテアイコン一括ライト完了")));
        // The numbers and file names come from the bulk write's own functions, so this loop
        // follows a change in the set of parts.
        for (int n : bulkPartNumbers())
            QCOMPARE(unit().flashPart(n), wireBytes(QImage(work.filePath(partFileName(n)))));
        // The demo picture ends up in slot 5, outside the four that the slots verb lists. Only its
        // size is checked: 640 x 360 x 2 = 460800 bytes.
        QCOMPARE(unit().slotPhoto(5).size(), 640 * 360 * 2);
        QCOMPARE(unit().receivedLines().last(), QByteArray("K"));
    }

    // The bulk write goes through every step whatever the unit answers, then names each stream's blocks.
    void writeAllBlockFaults_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QStringList>("named");
        // The fault hits the block of this number in all the streams, not just the first one. The
        // list runs from the first part over both icon commands to the font and the demo picture,
        // showing that no refusal ends the job early.
        QTest::newRow("block 1 of every stream refused")
            << int(UnitFault::RefuseBlock) << 1 << 1
            << QStringList{
                   QStringLiteral("表示ユニットが「W00」の画像データのブロック 1 を受け付けませんでした"),
                   QStringLiteral("「IW」の画像データのブロック 1 を"),
                   QStringLiteral("「MW」の画像データのブロック 1 を"),
                   QStringLiteral("「W1E」の画像データのブロック 1 を"),
                   QStringLiteral("フォントデータのブロック 1 を"),
                   QStringLiteral("デモ画像のブロック 1 を")};
        // "W12" is part 18 in hexadecimal. With answers missing instead of refused the status is
        // 3.
        QTest::newRow("answer to block 2 of every stream missing")
            << int(UnitFault::DropBlockReply) << 2 << 3
            << QStringList{QStringLiteral(
                               "表示ユニットから「W12」の画像データのブロック 2 への応答が届きませんでした"),
                           QStringLiteral("フォントデータのブロック 2 への"),
                           QStringLiteral("デモ画像のブロック 2 への")};
    }

    void writeAllBlockFaults() {
        QFETCH(int, fault);
        QFETCH(int, block);
        QFETCH(int, exit);
        QFETCH(QStringList, named);
        QTemporaryDir work;
        QVERIFY(copySamples(work));
        // The job waits this long once per dropped answer, and there are many streams; the unit's
        // 3000 ms keeps its own time-out out of the way.
        linkSettings().replyTimeoutMs = 100;
        unit().setStreamTimeoutMs(3000);
        unit().injectFault(UnitFault(fault), block);
        CurrentFolder here(work.path());
        QCOMPARE(run({"write-all"}), exit);
        const QString said = QString::fromUtf8(err);
        for (const QString& words : named)
            QVERIFY2(said.contains(words), qPrintable(said));
        // The verdict has to be the last line, after the blocks named stream by stream.
        QVERIFY2(said.endsWith(QStringLiteral("書き込みは完了していません\n")), qPrintable(said));
        const QStringList log = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
        // The job log still reaches its normal last line, so a caller has to judge by the exit
        // status and not by the log.
        QCOMPARE(log.last(), QStringLiteral("demo終了"));
        QTRY_COMPARE(unit().receivedLines().last(), QByteArray("K"));
    }

    void writeAllWithoutFiles() {
        QTemporaryDir empty;
        CurrentFolder here(empty.path());
        QCOMPARE(run({"write-all"}), 2);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("0.bmp")), err.constData());
        // The link was opened and closed, but no write command went out before the missing 0.bmp
        // was noticed.
        QTRY_COMPARE(unit().receivedLines(), QList<QByteArray>{"K"});
    }
};

// A QCoreApplication is enough: QImage works without a GUI application, and the event loop that
// QTRY_COMPARE needs is there.
QTEST_GUILESS_MAIN(TestPartVerbs)
#include "tst_partverbs.moc"
