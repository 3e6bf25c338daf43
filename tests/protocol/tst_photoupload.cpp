// The photo download job against a scripted unit: announcement, answers, the stream and its endings.
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "PhotoUpload.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"
#include "WireBytes.h"

#include <QElapsedTimer>
#include <QTest>
#include <thread>

namespace {

QImage photo() {
    QImage img(640, 360, QImage::Format_RGB32);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x)
            img.setPixel(x, y, qRgb(x % 256, (x + y) % 256, (3 * y) % 256));
    return img;
}

} // namespace

class TestPhotoUpload : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;
    // What the window would do, recorded.
    int renders = 0, offline = 0;
    uint8_t stopPressed = 0;
    QList<int> percents;
    QStringList texts;
    QSize renderSize{640, 360};

    PhotoJobCallbacks callbacks() {
        PhotoJobCallbacks cb;
        cb.render = [this] {
            ++renders;
            stopPressed = 0;
            return renderSize == QSize(640, 360) ? photo() : QImage(renderSize, QImage::Format_RGB32);
        };
        cb.goOffline = [this] { ++offline; };
        cb.stopRule = [this] {
            if (StopRequested) stopPressed = 1;
            return stopPressed != 0;
        };
        cb.progress = [this](int p, const QString& t) {
            percents << p;
            texts << t;
        };
        return cb;
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 60;
        usb = openScriptedUsb(&drv);
        QVERIFY(usb);
        renders = offline = 0;
        stopPressed = 0;
        percents.clear();
        texts.clear();
        renderSize = QSize(640, 360);
    }

    void outcomes_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("request"); // answer to "D<slot>"; empty: none
        QTest::addColumn<int>("oddBlock");       // 1-based block answered "X" (negative: not answered)
        QTest::addColumn<int>("stopAtBlock");    // StopRequested set while this block waits
        QTest::addColumn<bool>("stopFirst");     // StopRequested already set when the answer comes
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<QSize>("rendered");
        QTest::addColumn<bool>("replyOk");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("wrongMode");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("offlines");
        QTest::addColumn<int>("awaitingAfter");

        const QSize ok(640, 360);
        // "N" ends the job at once, before the answer is counted as one.
        QTest::newRow("complete, slot 3") << 3 << QByteArray("OK\r\n") << 0 << 0 << false << false << ok
                                          << true << true << false << false << 1800 << 0 << 0;
        QTest::newRow("demo slot 5") << 5 << QByteArray("OK\r\n") << 0 << 0 << false << false << ok << true
                                     << true << false << false << 1800 << 0 << 0;
        QTest::newRow("N: wrong screen") << 1 << QByteArray("N\r\n") << 0 << 0 << false << false << ok << true
                                         << false << true << false << 0 << 0 << 0;
        QTest::newRow("X: refused") << 1 << QByteArray("X\r\n") << 0 << 0 << false << false << ok << false
                                    << true << false << false << 0 << 0 << 0;
        QTest::newRow("no answer") << 1 << QByteArray() << 0 << 0 << false << false << ok << false << false
                                   << false << false << 0 << 0 << 1;
        QTest::newRow("USB write fails") << 1 << QByteArray("OK\r\n") << 0 << 0 << false << true << ok
                                         << false << false << false << false << 0 << 0 << 1;
        // A refusal is an answer: the link stays; only a block without any answer loses it.
        QTest::newRow("5th block refused") << 2 << QByteArray("OK\r\n") << 5 << 0 << false << false << ok
                                           << true << true << false << false << 5 << 0 << 0;
        QTest::newRow("5th block unanswered") << 2 << QByteArray("OK\r\n") << -5 << 0 << false << false << ok
                                              << true << true << false << false << 5 << 1 << 0;
        QTest::newRow("stop during 10th block") << 4 << QByteArray("OK\r\n") << 0 << 10 << false << false
                                                << ok << true << true << false << true << 10 << 0 << 0;
        QTest::newRow("stop before the answer") << 1 << QByteArray("OK\r\n") << 0 << 0 << true << false << ok
                                                << true << true << false << true << 0 << 0 << 0;
        QTest::newRow("rendered at a wrong size")
            << 1 << QByteArray("OK\r\n") << 0 << 0 << false << false << QSize(640, 359) << true << true
            << false << false << 0 << 0 << 0;
    }

    void outcomes() {
        QFETCH(int, slot);
        QFETCH(QByteArray, request);
        QFETCH(int, oddBlock);
        QFETCH(int, stopAtBlock);
        QFETCH(bool, stopFirst);
        QFETCH(bool, failWrite);
        QFETCH(QSize, rendered);
        QFETCH(bool, replyOk);
        QFETCH(bool, answered);
        QFETCH(bool, wrongMode);
        QFETCH(bool, stopped);
        QFETCH(int, blocks);
        QFETCH(int, offlines);
        QFETCH(int, awaitingAfter);

        int blockWrites = 0;
        drv->failWrite = failWrite;
        drv->onWrite = [&](ScriptedDriver& d, const QByteArray& bytes) {
            if (bytes.startsWith(CommandPreamble)) {
                if (stopFirst) StopRequested = 1;
                d.feed(request);
                return;
            }
            ++blockWrites;
            if (blockWrites == stopAtBlock) StopRequested = 1;
            if (blockWrites != -oddBlock) d.feed(blockWrites == oddBlock ? "X\r\n" : "OK\r\n");
        };
        renderSize = rendered;

        const PhotoJobResult res = sendPhoto(*usb, slot, callbacks());

        QCOMPARE(res.ReplyOk, replyOk);
        QCOMPARE(res.RequestAnswered, answered);
        QCOMPARE(res.WrongMode, wrongMode);
        QCOMPARE(res.stopped, stopped);
        QCOMPARE(res.blocksSent, blocks);
        QCOMPARE(res.refused, oddBlock != 0);
        QCOMPARE(res.refusedBlock, std::max(oddBlock, 0));
        QCOMPARE(res.badPicture, rendered != QSize(640, 360));
        QCOMPARE(offline, offlines);
        QCOMPARE(int(AwaitingReply), awaitingAfter);

        const QList<QByteArray> writes = drv->writes();
        if (!failWrite)
            QCOMPARE(writes.first(), QByteArray(CommandPreamble) + "D" + QByteArray::number(slot) + "\r");
        // Pixels go out only after a usable answer, and only what was rendered.
        const bool streamed =
            replyOk && !wrongMode && !(stopped && blocks == 0) && rendered == QSize(640, 360);
        QCOMPARE(renders, (replyOk && !wrongMode && !stopFirst) ? 1 : 0);
        QCOMPARE(writes.size(), failWrite ? 0 : 1 + blocks);
        QByteArray stream;
        for (qsizetype i = 1; i < writes.size(); ++i) {
            QCOMPARE(writes[i].size(), 256);
            stream += writes[i];
        }
        QCOMPARE(stream, streamed ? wireBytes(photo()).left(256 * blocks) : QByteArray());
        if (blocks == 1800) {
            QCOMPARE(stream.size(), 460800);
            QCOMPARE(percents.size(), 230);
            QCOMPARE(percents.first(), 0);
            QCOMPARE(texts.first(), QStringLiteral("0 %完了"));
            QCOMPARE(texts.last(), QStringLiteral("99 %完了"));
        }
        if (stopAtBlock) QCOMPARE(stopPressed, uint8_t(1)); // the window's StopPressed follows the request
    }

    // After the stream: "A0", "DN" and the occupancy; stored only when "E" shows the slot filled.
    void closeConfirmsTheSlot_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("screen");    ///< answer to "A0"; empty: none
        QTest::addColumn<QByteArray>("occupancy"); ///< answer to "E"; empty: none
        QTest::addColumn<bool>("failAfterDn");     ///< the link fails once "DN" has gone out
        QTest::addColumn<int>("end");
        QTest::addColumn<QList<QByteArray>>("sent");
        using L = QList<QByteArray>;
        const L all{"A0", "DN", "E"};
        QTest::newRow("slot 2 filled")
            << 2 << QByteArray("P") << QByteArray("0,1,0,0,1") << false << int(PhotoClose::Stored) << all;
        QTest::newRow("slot 2 empty: DN lost")
            << 2 << QByteArray("P") << QByteArray("1,0,1,1,3") << false << int(PhotoClose::NotKept) << all;
        QTest::newRow("slot 4 filled")
            << 4 << QByteArray("P") << QByteArray("0,0,0,1,1") << false << int(PhotoClose::Stored) << all;
        QTest::newRow("slot 4 empty")
            << 4 << QByteArray("P") << QByteArray("1,1,1,0,3") << false << int(PhotoClose::NotKept) << all;
        QTest::newRow("demo picture: no slot to check")
            << 5 << QByteArray("P") << QByteArray("0,0,0,0,0") << false << int(PhotoClose::Stored) << all;
        QTest::newRow("E refused") << 1 << QByteArray("P") << QByteArray("X") << false
                                   << int(PhotoClose::NotKept) << all;
        QTest::newRow("E not a list of five")
            << 1 << QByteArray("P") << QByteArray("1,1,1,1") << false << int(PhotoClose::NotKept) << all;
        QTest::newRow("E not answered")
            << 1 << QByteArray("P") << QByteArray() << false << int(PhotoClose::CheckTimedOut) << all;
        QTest::newRow("link fails after DN")
            << 1 << QByteArray("P") << QByteArray() << true << int(PhotoClose::CheckFailed) << L{"A0", "DN"};
        QTest::newRow("A0 not answered")
            << 1 << QByteArray() << QByteArray() << false << int(PhotoClose::TimedOut) << L{"A0"};
        QTest::newRow("A0 answered W")
            << 1 << QByteArray("W") << QByteArray() << false << int(PhotoClose::NotStored) << L{"A0"};
    }
    void closeConfirmsTheSlot() {
        QFETCH(int, slot);
        QFETCH(QByteArray, screen);
        QFETCH(QByteArray, occupancy);
        QFETCH(bool, failAfterDn);
        QFETCH(int, end);
        QFETCH(QList<QByteArray>, sent);
        QList<QByteArray> lines;
        drv->onWrite = [&](ScriptedDriver& d, const QByteArray& bytes) {
            const QByteArray line = bytes.mid(QByteArray(CommandPreamble).size()).chopped(1);
            lines << line;
            if (line == "A0" && !screen.isEmpty()) d.feed(screen + "\r\n");
            if (line == "DN" && failAfterDn) d.failWrite = true;
            if (line == "E" && !occupancy.isEmpty()) d.feed(occupancy + "\r\n");
        };
        const PhotoCloseResult r = closePhotoDownload(*usb, slot);
        QCOMPARE(int(r.end), end);
        QCOMPARE(lines, sent);
        QCOMPARE(r.slotsRead, occupancy.count(',') == 4);
        if (r.slotsRead)
            for (int n = 0; n < 4; ++n)
                QCOMPARE(r.slots[size_t(n)], occupancy.split(',')[n] == "1");
    }

    // A reader ended by the closing window brings no line: the job reads again until a line or a stop comes.
    void rereadsUntilStopWhileClosing() {
        ClosingFlag = 1;
        // The stop comes late on purpose; the clock starts first, so however late the stopper runs, a job
        // that read until the stop cannot end before 80 ms.
        QElapsedTimer t;
        t.start();
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            StopRequested = 1;
        });
        const PhotoJobResult res = sendPhoto(*usb, 1, callbacks());
        stopper.join();
        QVERIFY(t.elapsed() >= 80);
        QVERIFY(res.ReplyOk);
        QVERIFY(!res.RequestAnswered);
        QVERIFY(res.stopped);
        QCOMPARE(renders, 0);
        QCOMPARE(drv->writes().size(), 1);
    }

    void rereadPicksUpTheLateLine() {
        ClosingFlag = 1;
        int blockWrites = 0;
        drv->onWrite = [&](ScriptedDriver& d, const QByteArray& bytes) {
            if (!bytes.startsWith(CommandPreamble) && ++blockWrites == 2) StopRequested = 1;
            if (!bytes.startsWith(CommandPreamble)) d.feed("OK\r\n");
        };
        // The line comes late on purpose (the job rereads meanwhile); however late, the job waits for it.
        std::thread unit([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            drv->feed("OK\r\n");
        });
        const PhotoJobResult res = sendPhoto(*usb, 2, callbacks());
        unit.join();
        QVERIFY(res.RequestAnswered);
        QCOMPARE(renders, 1);
        QVERIFY(res.stopped);
        QCOMPARE(res.blocksSent, 2);
    }
};

QTEST_GUILESS_MAIN(TestPhotoUpload)
#include "tst_photoupload.moc"
