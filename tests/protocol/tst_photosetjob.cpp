// The set of photos against a scripted unit: every slot stored, a stop in the second, a refusal, a lost link,
// and the commands and pixel bytes of each download, byte for byte.
#include "Flags.h"
#include "FtdiUSB.h"
#include "JobRecorder.h"
#include "LinkSettings.h"
#include "Messages.h"
#include "PhotoSetJob.h"
#include "Protocol.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"
#include "WireBytes.h"

#include <QTest>

namespace {

// A different picture per slot, so that each download's bytes name the picture they came from.
QImage pictureFor(int slot) {
    QImage img(640, 360, QImage::Format_RGB32);
    img.fill(qRgb(40 * slot, 200 - 30 * slot, 90));
    for (int x = 0; x < 640; x += 7)
        img.setPixel(x, slot * 50, qRgb(255, 255, 255));
    return img;
}

} // namespace

class TestPhotoSetJob : public QObject {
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

    void downloads_data() {
        QTest::addColumn<QList<int>>("slots");
        QTest::addColumn<int>("faultAt");   // the download (from 1) the fault hits
        QTest::addColumn<QString>("fault"); // what the unit or the user does there
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<JobStep>("step");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("endSlot");
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<int>("lost");

        using L = QList<QByteArray>;
        using S = QList<int>;
        const S four{1, 2, 3, 4};
        QTest::newRow("all four stored")
            << four << 0 << QString() << JobEnd::Done << JobStep::Close << msg::DownloadDone << 0 << four
            << L{"D1", "A0", "DN", "E", "D2", "A0", "DN", "E", "D3", "A0", "DN", "E", "D4", "A0", "DN", "E"}
            << 0;
        QTest::newRow("two slots in the order given")
            << S{3, 1} << 0 << QString() << JobEnd::Done << JobStep::Close << msg::DownloadDone << 0
            << S{3, 1} << L{"D3", "A0", "DN", "E", "D1", "A0", "DN", "E"} << 0;
        // The stop's tail is one photo's: nothing after the block in flight but "DN".
        QTest::newRow("stop in the second")
            << four << 2 << "stop at block 10" << JobEnd::Stopped << JobStep::Run << msg::DownloadStopped << 2
            << S{1} << L{"D1", "A0", "DN", "E", "D2", "DN"} << 0;
        QTest::newRow("stop between the first and the second")
            << four << 1 << "stop after its close" << JobEnd::Stopped << JobStep::Open << msg::DownloadStopped
            << 0 << S{1} << L{"D1", "A0", "DN", "E"} << 0;
        QTest::newRow("second refused")
            << four << 2 << "refuse announcement" << JobEnd::Refused << JobStep::Open << msg::DownloadFailed
            << 2 << S{1} << L{"D1", "A0", "DN", "E", "D2"} << 0;
        QTest::newRow("third on another screen")
            << four << 3 << "wrong screen" << JobEnd::WrongScreen << JobStep::Open << msg::SetPhotoScreen << 3
            << S{1, 2} << L{"D1", "A0", "DN", "E", "D2", "A0", "DN", "E", "D3"} << 0;
        QTest::newRow("block of the third refused")
            << four << 3 << "refuse block 5" << JobEnd::Refused << JobStep::Run << msg::photoBlockRefused(5)
            << 3 << S{1, 2} << L{"D1", "A0", "DN", "E", "D2", "A0", "DN", "E", "D3"} << 0;
        QTest::newRow("link lost in the second")
            << four << 2 << "lose block 5" << JobEnd::LinkLost << JobStep::Run << QString() << 2 << S{1}
            << L{"D1", "A0", "DN", "E", "D2"} << 1;
        QTest::newRow("second not kept")
            << four << 2 << "not kept" << JobEnd::Refused << JobStep::Close << msg::PhotoNotKept << 2 << S{1}
            << L{"D1", "A0", "DN", "E", "D2", "A0", "DN", "E"} << 0;
    }

    void downloads() {
        QFETCH(QList<int>, slots);
        QFETCH(int, faultAt);
        QFETCH(QString, fault);

        int download = 0, blocks = 0, announced = 0;
        std::array<bool, 4> held{};
        QMap<int, QByteArray> streamed;
        QList<int> progressSlots;
        drv->onWrite = [&](ScriptedDriver& d, const QByteArray& bytes) {
            const bool here = download == faultAt;
            if (!bytes.startsWith(CommandPreamble)) {
                ++blocks;
                streamed[announced] += bytes;
                if (here && fault == "stop at block 10" && blocks == 10) StopRequested = 1;
                if (here && fault == "lose block 5" && blocks == 5) return;
                d.feed(here && fault == "refuse block 5" && blocks == 5 ? "X\r\n" : "OK\r\n");
                return;
            }
            const QByteArray line = bytes.mid(qsizetype(strlen(CommandPreamble))).chopped(1);
            if (line.startsWith("D") && line != "DN") {
                ++download;
                blocks = 0;
                announced = line.mid(1).toInt();
                const bool now = download == faultAt;
                d.feed(now && fault == "refuse announcement" ? "X\r\n"
                       : now && fault == "wrong screen"      ? "N\r\n"
                                                             : "OK\r\n");
            }
            if (line == "A0") d.feed("P\r\n");
            if (line == "DN" && !(here && fault == "not kept")) held[size_t(announced - 1)] = true;
            if (line == "E") {
                QByteArray list;
                for (bool h : held)
                    list += h ? "1," : "0,";
                d.feed(list + "1\r\n");
                if (here && fault == "stop after its close") StopRequested = 1;
            }
        };
        JobRecorder seen;
        QList<PhotoSetItem> items;
        for (int s : slots)
            items << photoSetItem(s, pictureFor(s));
        PhotoSetJob job(*usb, items, seen);
        const PhotoSetOutcome out = job.run();

        QTEST(out.outcome.end, "end");
        QTEST(out.outcome.step, "step");
        QTEST(out.outcome.text, "text");
        QTEST(out.slot, "endSlot");
        QTEST(out.stored, "stored");
        QTEST(seen.lost, "lost");
        QCOMPARE(int(SkipRxPurge), 0);
        QCOMPARE(int(AwaitingReply), 0);

        QFETCH(QList<QByteArray>, commands);
        QList<QByteArray> sent;
        for (const QByteArray& w : drv->writes())
            if (w.startsWith(CommandPreamble)) sent << w;
        QList<QByteArray> expected;
        for (const QByteArray& c : commands)
            expected << QByteArray(CommandPreamble) + c + "\r";
        QCOMPARE(sent, expected);

        // Each stored slot got its own picture, whole.
        for (int s : out.stored)
            QCOMPARE(streamed.value(s), wireBytes(pictureFor(s)));
        // The occupancy known at the end is the unit's last answer, and holds every slot stored.
        QVERIFY(out.outcome.slots.has_value());
        for (int s : out.stored)
            QVERIFY((*out.outcome.slots)[size_t(s - 1)]);

        // One progress over the set: never back, each step naming the slot in flight, whole at the end.
        for (qsizetype i = 1; i < seen.percents.size(); ++i)
            QVERIFY(seen.percents[i] >= seen.percents[i - 1]);
        QVERIFY(!seen.texts.isEmpty());
        QCOMPARE(seen.percents.last() == 100, out.outcome.end == JobEnd::Done);
        for (const QString& t : seen.texts)
            QVERIFY2(t.startsWith(QStringLiteral("スロット")) && t.endsWith(QStringLiteral(" %完了")),
                     qPrintable(t));
        const int lastSlot = out.slot ? out.slot : out.stored.last();
        QVERIFY2(seen.texts.last().startsWith(QStringLiteral("スロット%1 ").arg(lastSlot)),
                 qPrintable(seen.texts.last()));

        // Only a stop in flight runs the stop sequence, with its wait told once.
        const bool inFlight = out.outcome.end == JobEnd::Stopped && out.slot != 0;
        QCOMPARE(seen.waits, inFlight ? QList<int>{20000} : QList<int>{});
        const QList<JobState> states =
            inFlight ? QList{JobState::Stopping, JobState::Settled} : QList<JobState>{};
        QCOMPARE(seen.states, states);
        QCOMPARE(job.current(), lastSlot);
    }
};

QTEST_GUILESS_MAIN(TestPhotoSetJob)
#include "tst_photosetjob.moc"
