// The photo job against a scripted unit: every outcome, the flags it owns, and the commands of each stop
// and close, byte for byte.
#include "Flags.h"
#include "FtdiUSB.h"
#include "JobRecorder.h"
#include "LinkSettings.h"
#include "Messages.h"
#include "PhotoJob.h"
#include "Protocol.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"

#include <QTest>

namespace {

QImage photo() {
    QImage img(640, 360, QImage::Format_RGB32);
    img.fill(qRgb(40, 200, 90));
    return img;
}

// A front end that records what the job tells it.

} // namespace

class TestPhotoJob : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 60;
        linkSettings().stopWaitMs = 20000; // told to the observer, never slept
        usb = openScriptedUsb(&drv);
        QVERIFY(usb);
    }

    void outcomes_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("announce");  // answer to "D<slot>"; empty: none
        QTest::addColumn<int>("oddBlock");         // 1-based block answered "X" (negative: not answered)
        QTest::addColumn<int>("stopAtBlock");      // StopRequested set as this block goes out
        QTest::addColumn<int>("takes");            // the front end's word on the stop (-1: the job's)
        QTest::addColumn<QByteArray>("screen");    // answer to "A0", late bytes included; empty: none
        QTest::addColumn<QByteArray>("occupancy"); // answer to "E"; empty: none
        QTest::addColumn<bool>("failAfterDn");
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<JobStep>("step");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("drained");
        QTest::addColumn<QList<QByteArray>>("commands"); // every command line, in order
        QTest::addColumn<int>("lost");

        using L = QList<QByteArray>;
        const QByteArray ok("OK"), p("P"), filled2("0,1,0,0,1");
        const L closed{"D2", "A0", "DN", "E"};
        QTest::newRow("stored") << 2 << ok << 0 << 0 << -1 << p << filled2 << false << JobEnd::Done
                                << JobStep::Close << msg::DownloadDone << true << closed << 0;
        QTest::newRow("demo picture: DN decides")
            << 5 << ok << 0 << 0 << -1 << p << QByteArray("0,0,0,0,0") << false << JobEnd::Done
            << JobStep::Close << msg::DownloadDone << true << L{"D5", "A0", "DN", "E"} << 0;
        // The unit still talks after its answer to "A0": emptied before "DN", never left to a purge.
        QTest::newRow("late bytes after A0 drained before DN")
            << 2 << ok << 0 << 0 << -1 << QByteArray("P\r\n0,0,0,0,0") << filled2 << false << JobEnd::Done
            << JobStep::Close << msg::DownloadDone << true << closed << 0;
        QTest::newRow("slot empty after DN")
            << 2 << ok << 0 << 0 << -1 << p << QByteArray("1,0,1,1,3") << false << JobEnd::Refused
            << JobStep::Close << msg::PhotoNotKept << true << closed << 0;
        QTest::newRow("E unanswered")
            << 2 << ok << 0 << 0 << -1 << p << QByteArray() << false << JobEnd::TimedOut << JobStep::Close
            << msg::PhotoNotConfirmed << true << closed << 0;
        QTest::newRow("link fails after DN")
            << 2 << ok << 0 << 0 << -1 << p << QByteArray() << true << JobEnd::LinkLost << JobStep::Close
            << msg::PhotoNotConfirmed << false << L{"D2", "A0", "DN"} << 0;
        QTest::newRow("A0 unanswered")
            << 2 << ok << 0 << 0 << -1 << QByteArray() << QByteArray() << false << JobEnd::TimedOut
            << JobStep::Close << QString() << true << L{"D2", "A0"} << 0;
        QTest::newRow("A0 answered another screen")
            << 2 << ok << 0 << 0 << -1 << QByteArray("W") << QByteArray() << false << JobEnd::Refused
            << JobStep::Close << msg::DownloadFailed << true << L{"D2", "A0"} << 0;
        QTest::newRow("announcement: wrong screen")
            << 2 << QByteArray("N") << 0 << 0 << -1 << p << filled2 << false << JobEnd::WrongScreen
            << JobStep::Open << msg::SetPhotoScreen << true << L{"D2"} << 0;
        QTest::newRow("announcement refused")
            << 2 << QByteArray("X") << 0 << 0 << -1 << p << filled2 << false << JobEnd::Refused
            << JobStep::Open << msg::DownloadFailed << true << L{"D2"} << 0;
        QTest::newRow("announcement unanswered")
            << 2 << QByteArray() << 0 << 0 << -1 << p << filled2 << false << JobEnd::TimedOut << JobStep::Open
            << QString() << true << L{"D2"} << 0;
        QTest::newRow("5th block refused")
            << 2 << ok << 5 << 0 << -1 << p << filled2 << false << JobEnd::Refused << JobStep::Run
            << msg::photoBlockRefused(5) << true << L{"D2"} << 0;
        QTest::newRow("5th block unanswered")
            << 2 << ok << -5 << 0 << -1 << p << filled2 << false << JobEnd::LinkLost << JobStep::Run
            << QString() << false << L{"D2"} << 1;
        QTest::newRow("stop during the 10th block")
            << 2 << ok << 0 << 10 << -1 << p << filled2 << false << JobEnd::Stopped << JobStep::Run
            << msg::DownloadStopped << true << L{"D2", "DN"} << 0;
        QTest::newRow("stop the front end does not take")
            << 2 << ok << 0 << 10 << 0 << p << filled2 << false << JobEnd::LinkLost << JobStep::Run
            << QString() << false << L{"D2"} << 0;
        QTest::newRow("stop pressed after the last block")
            << 2 << ok << 0 << 0 << 1 << p << filled2 << false << JobEnd::Stopped << JobStep::Run
            << msg::DownloadStopped << true << L{"D2", "DN"} << 0;
    }

    void outcomes() {
        QFETCH(int, slot);
        QFETCH(QByteArray, announce);
        QFETCH(int, oddBlock);
        QFETCH(int, stopAtBlock);
        QFETCH(int, takes);
        QFETCH(QByteArray, screen);
        QFETCH(QByteArray, occupancy);
        QFETCH(bool, failAfterDn);

        int blocks = 0, purgedAtA0 = -1, purgedAtDn = -1;
        bool purgeSkippedInStream = true, purgedInClose = true;
        drv->onWrite = [&](ScriptedDriver& d, const QByteArray& bytes) {
            if (!bytes.startsWith(CommandPreamble)) {
                ++blocks;
                purgeSkippedInStream = purgeSkippedInStream && SkipRxPurge == 1;
                if (blocks == stopAtBlock) StopRequested = 1;
                if (blocks != -oddBlock) d.feed(blocks == oddBlock ? "X\r\n" : "OK\r\n");
                return;
            }
            const QByteArray line = bytes.mid(qsizetype(strlen(CommandPreamble))).chopped(1);
            if (line.startsWith("D") && line != "DN" && !announce.isEmpty()) d.feed(announce + "\r\n");
            if (line == "A0") {
                purgedInClose = SkipRxPurge == 0;
                purgedAtA0 = d.purgedBytes();
                if (!screen.isEmpty()) d.feed(screen + "\r\n");
            }
            if (line == "DN") {
                purgedAtDn = d.purgedBytes();
                if (failAfterDn) d.failWrite = true;
            }
            if (line == "E" && !occupancy.isEmpty()) d.feed(occupancy + "\r\n");
        };
        JobRecorder seen;
        seen.takes = takes;
        PhotoJob job(*usb, slot, photo, seen);
        const JobOutcome out = job.run();

        QTEST(out.end, "end");
        QTEST(out.step, "step");
        QTEST(out.text, "text");
        QTEST(out.drained, "drained");
        QTEST(seen.lost, "lost");
        QVERIFY(purgeSkippedInStream);
        QVERIFY(purgedInClose);
        QCOMPARE(int(SkipRxPurge), 0);
        QCOMPARE(int(AwaitingReply), 0);
        if (out.drained) QCOMPARE(drv->queued(), 0);

        QFETCH(QList<QByteArray>, commands);
        QList<QByteArray> sent;
        for (const QByteArray& w : drv->writes())
            if (w.startsWith(CommandPreamble)) sent << w;
        QList<QByteArray> expected;
        for (const QByteArray& c : commands)
            expected << QByteArray(CommandPreamble) + c + "\r";
        QCOMPARE(sent, expected);
        // Nothing the unit sent after its answer to "A0" was left to the purge of "DN": the drain took it.
        if (commands.contains("A0") && commands.contains("DN")) QCOMPARE(purgedAtDn, purgedAtA0);

        QCOMPARE(out.slots.has_value(), occupancy.count(',') == 4 && commands.contains("E"));
        if (out.slots)
            for (int n = 0; n < 4; ++n)
                QCOMPARE((*out.slots)[size_t(n)], occupancy.split(',')[n] == "1");

        const bool stopped = out.end == JobEnd::Stopped;
        QCOMPARE(seen.waits, stopped ? QList<int>{20000} : QList<int>{});
        const QList<JobState> states = stopped ? QList{JobState::Stopping, JobState::Settled}
                                       : commands.contains("A0") ? QList{JobState::Streamed}
                                                                 : QList<JobState>{};
        QCOMPARE(seen.states, states);
        QCOMPARE(blocks, commands.contains("A0") || takes == 1 ? 1800 : blocks);
    }
};

QTEST_GUILESS_MAIN(TestPhotoJob)
#include "tst_photojob.moc"
