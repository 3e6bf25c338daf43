// Screen parts and icon sets against a scripted unit: the announcement and its reply lines, the 64-pixel
// block pattern, stop and the unit that stops answering.
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "PartWrite.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"
#include "WireBytes.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((7 * x) % 256, (x + 3 * y) % 256, (5 * y) % 256));
    return img;
}

QByteArray framed(const QByteArray& text) {
    return QByteArray(CommandPreamble) + text + '\r';
}

struct PartWriteCallbacks {
    AnnounceCallbacks announce;
    std::function<void(int percent)> progress;
};

// The announcement and the stream in one, as the write job runs them, with the procedures' own result.
PartStreamResult writePicture(TFtdiUSB& usb, const QByteArray& command, const QImage& picture, bool stoppable,
                              const PartWriteCallbacks& callbacks = {}) {
    PartStreamResult r;
    r.outcome = announcePicture(usb, command, picture.size(), callbacks.announce);
    if (r.outcome.failed()) return r;
    return sendPartPicture(usb, picture, stoppable, callbacks.progress);
}

} // namespace

class TestPartWrite : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;

    /// Answers every command line with `lines`, every pixel block with `blockAnswer(k)` (k from 1).
    void answer(const QList<QByteArray>& lines, std::function<QByteArray(int)> blockAnswer) {
        drv->onWrite = [lines, blockAnswer, k = 0](ScriptedDriver& d, const QByteArray& bytes) mutable {
            if (bytes.startsWith(CommandPreamble)) {
                for (const QByteArray& l : lines)
                    d.feed(l + "\r\n");
                return;
            }
            if (bytes.size() == 128) d.feed(blockAnswer(++k));
        };
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 80;
        usb = openScriptedUsb(&drv);
        QVERIFY(usb);
    }

    void commands_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("part 0") << partCommand(0) << QByteArray("W00");
        QTest::newRow("part 10") << partCommand(10) << QByteArray("W0A");
        QTest::newRow("part 30") << partCommand(30) << QByteArray("W1E");
        QTest::newRow("part 32") << partCommand(32) << QByteArray("W20");
        QTest::newRow("icon sets") << iconSetCommand(0) << QByteArray("IW");
        QTest::newRow("maintenance icon sets") << iconSetCommand(1) << QByteArray("MW");
    }

    void commands() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, expected);
        QCOMPARE(command, expected);
    }

    void progressCaption() {
        QCOMPARE(toolProgressText(0), QStringLiteral("ダウンロード 0 %完了"));
        QCOMPARE(toolProgressText(100), QStringLiteral("ダウンロード 100 %完了"));
    }

    // Every line up to and including "?" reaches the log; the wait ends with "?".
    void announcementLines_data() {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("logged");
        using L = QList<QByteArray>;
        QTest::newRow("only ?") << L{"?"} << int(WriteEnd::Done) << 1;
        QTest::newRow("two lines before ?") << L{"W0A ILLUST 2", "384x96", "?"} << int(WriteEnd::Done) << 3;
        QTest::newRow("a refusal line, then ?") << L{"X", "?"} << int(WriteEnd::Done) << 2;
        QTest::newRow("lines but no ?") << L{"W0A", "WAIT"} << int(WriteEnd::Silent) << 2;
        QTest::newRow("nothing") << L{} << int(WriteEnd::Silent) << 0;
    }

    void announcementLines() {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(int, end);
        QFETCH(int, logged);
        answer(lines, [](int) { return QByteArray("OK\r\n"); });
        QList<QByteArray> log;
        int between = 0;
        QElapsedTimer t;
        t.start();
        const WriteOutcome o =
            announceWrite(*usb, partCommand(10), {[&] { log << usb->ReplyText; }, [&] { ++between; }});
        QCOMPARE(int(o.end), end);
        QCOMPARE(log, lines.mid(0, logged));
        QCOMPARE(between, logged);
        QCOMPARE(drv->writes(), QList<QByteArray>{framed("W0A")});
        if (o.end == WriteEnd::Silent) {
            QVERIFY2(o.message.contains(QStringLiteral("「W0A」")), qPrintable(o.message));
            QVERIFY(t.elapsed() < 2000); // one reply time-out, not for ever
        } else {
            QVERIFY(o.message.isEmpty());
            QCOMPARE(int(AwaitingReply), 0);
        }
    }

    void announcementLinkFails() {
        drv->onWrite = [](ScriptedDriver& d, const QByteArray&) { d.failQueue = true; };
        const WriteOutcome o = announceWrite(*usb, iconSetCommand(1));
        QCOMPARE(int(o.end), int(WriteEnd::LinkFailed));
        QVERIFY(o.message.contains(QStringLiteral("「MW」")));
        drv->failQueue = false;
        drv->failWrite = true;
        QCOMPARE(int(announceWrite(*usb, iconSetCommand(0)).end), int(WriteEnd::SendFailed));
    }

    // The block pattern: full 64-pixel blocks each answered, the rest in one short block without a read.
    void blocks_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("shortBytes");
        QTest::addColumn<int>("reports");
        QTest::newRow("18 x 30") << QSize(18, 30) << 8 << 56 << 0;
        QTest::newRow("10 x 10") << QSize(10, 10) << 1 << 72 << 0;
        QTest::newRow("8 x 8") << QSize(8, 8) << 1 << 0 << 0;
        QTest::newRow("1 x 1") << QSize(1, 1) << 0 << 2 << 0;
        QTest::newRow("icon sets 320 x 200") << QSize(320, 200) << 1000 << 0 << 64;
        QTest::newRow("205 x 64") << QSize(205, 64) << 205 << 0 << 13;
    }

    void blocks() {
        QFETCH(QSize, size);
        QFETCH(int, blocks);
        QFETCH(int, shortBytes);
        QFETCH(int, reports);
        answer({"?"}, [](int) { return QByteArray("OK\r\n"); });
        const QImage img = picture(size.width(), size.height());
        QList<int> percents;
        const PartStreamResult r =
            writePicture(*usb, partCommand(11), img, true, {{}, [&](int p) { percents << p; }});
        QCOMPARE(int(r.outcome.end), int(WriteEnd::Done));
        QCOMPARE(r.blocksSent, blocks);
        QCOMPARE(r.shortBytes, shortBytes);
        QCOMPARE(percents.size(), reports);
        if (reports) QCOMPARE(percents.last(), 1000 * reports * 100 / (size.width() * size.height()));

        const QList<QByteArray> writes = drv->writes();
        QCOMPARE(writes.size(), 1 + blocks + (shortBytes ? 1 : 0));
        QCOMPARE(writes.first(), framed("W0B"));
        QByteArray stream;
        for (qsizetype i = 1; i < writes.size(); ++i) {
            QCOMPARE(writes[i].size(), i <= blocks ? 128 : shortBytes);
            stream += writes[i];
        }
        QCOMPARE(stream, wireBytes(img));
        QCOMPARE(drv->queued(), 1); // one reply read per full block: only the last line's LF is left
    }

    // The tool's writers send every block whatever the unit answers, and judge the answers at the end; the
    // link failing, or a second answer in a row missing, ends the stream.
    void blockAnswers_data() {
        QTest::addColumn<QByteArray>("reply"); // to the blocks of `at`; others "OK"
        QTest::addColumn<QList<int>>("at");
        QTest::addColumn<bool>("failLink"); // the device fails at block 3
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("shortBytes");
        QTest::addColumn<QString>("words");
        QTest::newRow("all accepted")
            << QByteArray("OK\r\n") << QList<int>{3} << false << int(WriteEnd::Done) << 8 << 56 << QString();
        QTest::newRow("refused") << QByteArray("X\r\n") << QList<int>{3} << false << int(WriteEnd::Refused)
                                 << 8 << 56
                                 << QStringLiteral("画像データのブロック 3 を受け付けませんでした");
        QTest::newRow("refused line with more words")
            << QByteArray("XERR 7\r\n") << QList<int>{1, 2, 3, 5, 8} << false << int(WriteEnd::Refused) << 8
            << 56 << QStringLiteral("ブロック 1-3, 5, 8 を受け付けませんでした");
        QTest::newRow("one answer missing")
            << QByteArray() << QList<int>{3} << false << int(WriteEnd::Silent) << 8 << 56
            << QStringLiteral("画像データのブロック 3 への応答が届きませんでした");
        QTest::newRow("two answers missing apart")
            << QByteArray() << QList<int>{3, 5} << false << int(WriteEnd::Silent) << 8 << 56
            << QStringLiteral("ブロック 3, 5 への応答が届きませんでした");
        QTest::newRow("two answers in a row missing")
            << QByteArray() << QList<int>{3, 4} << false << int(WriteEnd::Silent) << 4 << 0
            << QStringLiteral("ブロック4への応答が届きません");
        QTest::newRow("link fails") << QByteArray("OK\r\n") << QList<int>{3} << true
                                    << int(WriteEnd::LinkFailed) << 3 << 0 << QStringLiteral("ブロック3");
    }

    void blockAnswers() {
        QFETCH(QByteArray, reply);
        QFETCH(QList<int>, at);
        QFETCH(bool, failLink);
        QFETCH(int, end);
        QFETCH(int, blocks);
        QFETCH(int, shortBytes);
        QFETCH(QString, words);
        answer({"?"}, [reply, at, failLink, this](int k) {
            if (!at.contains(k)) return QByteArray("OK\r\n");
            if (failLink) drv->failQueue = true;
            return reply;
        });
        const PartStreamResult r = writePicture(*usb, partCommand(11), picture(18, 30), false);
        QCOMPARE(int(r.outcome.end), end);
        QCOMPARE(r.blocksSent, blocks);
        QCOMPARE(r.shortBytes, shortBytes);
        QCOMPARE(drv->writes().size(), 1 + blocks + (shortBytes ? 1 : 0));
        QCOMPARE(r.outcome.failed(), !words.isEmpty());
        if (r.outcome.failed()) QVERIFY2(r.outcome.message.contains(words), qPrintable(r.outcome.message));
    }

    // A picture of another size than the one announced: nothing but an empty command line follows.
    void wrongSize() {
        answer({"W0B DIGIT L 18x30 1080 BYTES", "?"}, [](int) { return QByteArray("OK\r\n"); });
        const PartStreamResult r = writePicture(*usb, partCommand(11), picture(30, 18), false);
        QCOMPARE(int(r.outcome.end), int(WriteEnd::WrongSize));
        QVERIFY2(r.outcome.message.contains(QStringLiteral("(30 x 18)")) &&
                     r.outcome.message.contains(QStringLiteral("(18 x 30)")),
                 qPrintable(r.outcome.message));
        QCOMPARE(r.blocksSent, 0);
        QCOMPARE(drv->writes().size(), 2);
        QCOMPARE(drv->writes()[1], QByteArray(CommandPreamble) + '\r');
    }

    void announcedSize_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QSize>("size"); // invalid: none stated
        QTest::newRow("part") << QByteArray("W0B DIGIT L 18x30 1080 BYTES") << QSize(18, 30);
        QTest::newRow("icon sets") << QByteArray("IW ICON SETS 320x200 128000 BYTES") << QSize(320, 200);
        QTest::newRow("font") << QByteArray("FONT 3052 BYTES") << QSize();
        QTest::newRow("no byte count") << QByteArray("18x30") << QSize();
        QTest::newRow("question mark") << QByteArray("?") << QSize();
    }

    void announcedSize() {
        QFETCH(QByteArray, line);
        QFETCH(QSize, size);
        const std::optional<QSize> got = ::announcedSize(line);
        QCOMPARE(got.has_value(), size.isValid());
        if (got) QCOMPARE(*got, size);
    }

    // Stop: the stream ends after the current block; not even the short block follows. The bulk write's
    // stream cannot be stopped.
    void stop_data() {
        QTest::addColumn<bool>("stoppable");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("writes");
        QTest::newRow("single write") << true << int(WriteEnd::Stopped) << 1 + 5;
        QTest::newRow("bulk write") << false << int(WriteEnd::Done) << 1 + 1000;
    }

    void stop() {
        QFETCH(bool, stoppable);
        QFETCH(int, end);
        QFETCH(int, writes);
        answer({"?"}, [](int k) {
            if (k == 5) StopRequested = 1;
            return QByteArray("OK\r\n");
        });
        const PartStreamResult r = writePicture(*usb, iconSetCommand(0), picture(320, 200), stoppable);
        QCOMPARE(int(r.outcome.end), end);
        QVERIFY(r.outcome.message.isEmpty());
        QCOMPARE(drv->writes().size(), writes);
    }

    // An unanswered announcement sends no pixel.
    void noPixelsWithoutQuestionMark() {
        answer({"W0B"}, [](int) { return QByteArray("OK\r\n"); });
        const PartStreamResult r = writePicture(*usb, partCommand(11), picture(18, 30), true);
        QCOMPARE(int(r.outcome.end), int(WriteEnd::Silent));
        QCOMPARE(r.blocksSent, 0);
        QCOMPARE(drv->writes().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPartWrite)
#include "tst_partwrite.moc"
