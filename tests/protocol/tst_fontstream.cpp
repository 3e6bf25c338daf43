// The font against a scripted unit: the announcement with the file's length, the block pattern (130 bytes,
// then 128-byte blocks each answered, the rest unanswered), the word counts, and the files refused.
#include "Flags.h"
#include "FontStream.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray fontBytes(qint64 n) {
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char((i * 131 + i / 256) & 0xFF);
    return b;
}

} // namespace

class TestFontStream : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;
    QTemporaryDir dir;

    QString writeFile(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("kelfont.fontbin"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return QString();
        return path;
    }

    // The unit answers the announcement with a line and "?", and every full block (130 bytes first, 128
    // later) with "OK".
    void unitAnswers(std::function<QByteArray(int)> blockAnswer = {}) {
        drv->onWrite = [blockAnswer, k = 0](ScriptedDriver& d, const QByteArray& bytes) mutable {
            if (bytes.startsWith(CommandPreamble)) {
                d.feed("FONT\r\n?\r\n");
                return;
            }
            ++k;
            if (bytes.size() == (k == 1 ? 130 : 128))
                d.feed(blockAnswer ? blockAnswer(k) : QByteArray("OK\r\n"));
        };
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 80;
        usb = openScriptedUsb(&drv);
        QVERIFY(usb);
    }

    void stream_data() {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("acked");      // answered blocks
        QTest::addColumn<int>("shortBytes"); // the unanswered rest
        QTest::addColumn<int>("counts");     // count lines 0, 10000, ...
        QTest::newRow("2 bytes") << qint64(2) << 0 << 2 << 1;
        QTest::newRow("128 bytes") << qint64(128) << 0 << 128 << 1;
        QTest::newRow("130 bytes") << qint64(130) << 1 << 0 << 1;
        QTest::newRow("132 bytes") << qint64(132) << 1 << 2 << 1;
        QTest::newRow("258 bytes") << qint64(258) << 2 << 0 << 1;
        QTest::newRow("20002 bytes") << qint64(20002) << 156 << 32 << 2;
        QTest::newRow("1,000,000 bytes") << qint64(1000000) << 7812 << 62 << 50;
    }

    void stream() {
        QFETCH(qint64, length);
        QFETCH(int, acked);
        QFETCH(int, shortBytes);
        QFETCH(int, counts);
        const QByteArray bytes = fontBytes(length);
        const QString path = writeFile(bytes);
        QVERIFY(!path.isEmpty());
        unitAnswers();

        QList<QByteArray> logged;
        QList<int> words;
        int beforeStream = 0;
        FontCallbacks cb;
        cb.announce.eachLine = [&] { logged << usb->ReplyText; };
        cb.beforeStream = [&] { ++beforeStream; };
        cb.count = [&](int w) { words << w; };
        const FontWriteResult r = writeFont(*usb, path, cb);

        QCOMPARE(int(r.outcome.end), int(WriteEnd::Done));
        QCOMPARE(r.length, length);
        QCOMPARE(r.blocksSent, acked);
        QCOMPARE(r.shortBytes, shortBytes);
        QCOMPARE(logged, (QList<QByteArray>{"FONT", "?"}));
        QCOMPARE(beforeStream, 1);
        QList<int> expectedWords;
        for (int i = 0; i < counts; ++i)
            expectedWords << i * 10000;
        QCOMPARE(words, expectedWords);

        const QList<QByteArray> writes = drv->writes();
        QCOMPARE(writes.first(), QByteArray(CommandPreamble) + "L" + QByteArray::number(length) + "\r");
        QCOMPARE(writes.size(), 1 + acked + (shortBytes ? 1 : 0));
        for (int i = 1; i <= acked; ++i)
            QCOMPARE(writes[i].size(), i == 1 ? 130 : 128);
        if (shortBytes) QCOMPARE(writes.last().size(), shortBytes);
        QCOMPARE(writes.mid(1).join(), bytes); // byte for byte, in file order
        QCOMPARE(drv->queued(), 1); // one answer read per full block: only the last line's LF is left
    }

    void fontCommandText() {
        QCOMPARE(fontCommand(0), QByteArray("L0"));
        QCOMPARE(fontCommand(1000000), QByteArray("L1000000"));
    }

    // Refused before "L": nothing at all goes to the unit.
    void refusedFiles_data() {
        QTest::addColumn<qint64>("length"); // -1: no file
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("words");
        QTest::newRow("1 byte") << qint64(1) << int(WriteEnd::OddFont) << QStringLiteral("奇数");
        QTest::newRow("131 bytes") << qint64(131) << int(WriteEnd::OddFont) << QStringLiteral("131 バイト");
        QTest::newRow("missing") << qint64(-1) << int(WriteEnd::FileError)
                                 << QStringLiteral("ファイルが見つかりません");
        // "L0" would have the unit replace its font with nothing.
        QTest::newRow("empty") << qint64(0) << int(WriteEnd::EmptyFont)
                               << QStringLiteral("フォントファイルが空です");
    }

    void refusedFiles() {
        QFETCH(qint64, length);
        QFETCH(int, end);
        QFETCH(QString, words);
        const QString path =
            length < 0 ? dir.filePath(QStringLiteral("none.fontbin")) : writeFile(fontBytes(length));
        unitAnswers();
        const FontWriteResult r = writeFont(*usb, path, {});
        QCOMPARE(int(r.outcome.end), end);
        QVERIFY2(r.outcome.message.contains(words), qPrintable(r.outcome.message));
        QVERIFY2(r.outcome.message.startsWith(QDir::toNativeSeparators(path)), qPrintable(r.outcome.message));
        QVERIFY(!r.announced);
        QVERIFY(drv->writes().isEmpty());
    }

    // Refused and unanswered blocks do not stop the font; they are named at its end. A second answer in a
    // row missing ends it.
    void blockAnswers_data() {
        QTest::addColumn<QByteArray>("reply"); // to the blocks of `at`
        QTest::addColumn<QList<int>>("at");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("words");
        QTest::newRow("refused") << QByteArray("X\r\n") << QList<int>{4} << int(WriteEnd::Refused) << 1 + 8
                                 << QStringLiteral("フォントデータのブロック 4 を受け付けませんでした");
        QTest::newRow("silent once") << QByteArray() << QList<int>{4} << int(WriteEnd::Silent) << 1 + 8
                                     << QStringLiteral(
                                            "フォントデータのブロック 4 への応答が届きませんでした");
        QTest::newRow("silent twice in a row") << QByteArray() << QList<int>{4, 5} << int(WriteEnd::Silent)
                                               << 1 + 5 << QStringLiteral("ブロック5への応答が届きません");
    }

    void blockAnswers() {
        QFETCH(QByteArray, reply);
        QFETCH(QList<int>, at);
        QFETCH(int, end);
        QFETCH(int, writes);
        QFETCH(QString, words);
        const QString path = writeFile(fontBytes(130 + 7 * 128));
        unitAnswers([reply, at](int k) { return at.contains(k) ? reply : QByteArray("OK\r\n"); });
        const FontWriteResult r = writeFont(*usb, path, {});
        QCOMPARE(int(r.outcome.end), end);
        QCOMPARE(drv->writes().size(), writes);
        QVERIFY2(r.outcome.message.contains(words), qPrintable(r.outcome.message));
    }

    void announcementUnanswered() {
        const QString path = writeFile(fontBytes(300));
        drv->onWrite = [](ScriptedDriver& d, const QByteArray&) { d.feed("FONT 300 BYTES\r\n"); };
        const FontWriteResult r = writeFont(*usb, path, {});
        QCOMPARE(int(r.outcome.end), int(WriteEnd::Silent));
        QVERIFY(r.outcome.message.contains(QStringLiteral("「L300」")));
        QCOMPARE(drv->writes().size(), 1); // no byte of the font
    }
};

QTEST_GUILESS_MAIN(TestFontStream)
#include "tst_fontstream.moc"
