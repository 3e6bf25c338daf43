// The slot commands as jobs against a scripted unit: each outcome, its text and the commands sent.
#include "Flags.h"
#include "FtdiUSB.h"
#include "JobRecorder.h"
#include "LinkSettings.h"
#include "Messages.h"
#include "Protocol.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"
#include "SlotJobs.h"

#include <QTest>

class TestSlotJobs : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 60;
        usb = openScriptedUsb(&drv);
        QVERIFY(usb);
    }

    void outcomes_data() {
        QTest::addColumn<int>("job");           // 0 occupancy, 1 show, 2 delete
        QTest::addColumn<bool>("hasPhoto");     // show: the slot holds a photo
        QTest::addColumn<QByteArray>("first");  // the answer to the first command; empty: none
        QTest::addColumn<QByteArray>("second"); // the answer to the second command
        QTest::addColumn<int>("fail"); // 1: the first write fails, 2: the second, 3: reads after the first
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::addColumn<int>("requested");
        using L = QList<QByteArray>;
        const QByteArray none;
        QTest::newRow("occupancy") << 0 << false << QByteArray("0,1,0,0,1\r\n") << none << 0 << JobEnd::Done
                                   << QString() << L{"E"} << 0;
        QTest::newRow("occupancy not sent")
            << 0 << false << none << none << 1 << JobEnd::LinkLost << QString() << L{} << 0;
        QTest::newRow("occupancy unanswered")
            << 0 << false << none << none << 0 << JobEnd::TimedOut << msg::SetScreen << L{"E"} << 0;
        QTest::newRow("occupancy refused") << 0 << false << QByteArray("X\r\n") << none << 0
                                           << JobEnd::Refused << msg::SetScreen << L{"E"} << 0;
        QTest::newRow("occupancy read fails") << 0 << false << QByteArray("0,1") << none << 3
                                              << JobEnd::LinkLost << msg::SetScreen << L{"E"} << 0;
        QTest::newRow("occupancy of four") << 0 << false << QByteArray("1,1,1,1\r\n") << none << 0
                                           << JobEnd::DataFault << msg::WaitRecovery << L{"E"} << 0;
        QTest::newRow("show a photo") << 1 << true << QByteArray("OK\r\n?\r\n") << none << 0 << JobEnd::Done
                                      << QString() << L{"V2"} << 0;
        QTest::newRow("show an empty slot")
            << 1 << false << QByteArray("?\r\n") << none << 0 << JobEnd::Done << QString() << L{"V9"} << 0;
        QTest::newRow("show not sent")
            << 1 << true << none << none << 1 << JobEnd::LinkLost << QString() << L{} << 0;
        QTest::newRow("show refused") << 1 << true << QByteArray("X\r\n?\r\n") << none << 0 << JobEnd::Refused
                                      << msg::SetPhotoScreen << L{"V2"} << 0;
        QTest::newRow("show unanswered")
            << 1 << true << none << none << 0 << JobEnd::TimedOut << msg::SetPhotoScreen << L{"V2"} << 0;
        QTest::newRow("delete") << 2 << false << QByteArray("P\r\n") << QByteArray("OK\r\n?\r\n") << 0
                                << JobEnd::Done << QString() << L{"A1", "H3"} << 1;
        QTest::newRow("delete on the transfer screen")
            << 2 << false << QByteArray("D\r\n") << none << 0 << JobEnd::WrongScreen << msg::SetPhotoScreen
            << L{"A1"} << 0;
        QTest::newRow("delete: A1 unanswered")
            << 2 << false << none << none << 0 << JobEnd::TimedOut << msg::SetPhotoScreen << L{"A1"} << 0;
        QTest::newRow("delete: A1 not sent")
            << 2 << false << none << none << 1 << JobEnd::LinkLost << QString() << L{} << 0;
        QTest::newRow("delete: A1's answer fails") << 2 << false << QByteArray("P") << none << 3
                                                   << JobEnd::LinkLost << msg::SetPhotoScreen << L{"A1"} << 0;
        QTest::newRow("delete: H not sent") << 2 << false << QByteArray("P\r\n") << none << 2
                                            << JobEnd::LinkLost << QString() << L{"A1"} << 1;
        QTest::newRow("delete: list never ends")
            << 2 << false << QByteArray("P\r\n") << QByteArray("OK\r\n") << 0 << JobEnd::TimedOut
            << msg::SetPhotoScreen << L{"A1", "H3"} << 1;
    }
    void outcomes() {
        QFETCH(int, job);
        QFETCH(bool, hasPhoto);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, fail);
        int writes = 0;
        drv->failWrite = fail == 1;
        drv->onWrite = [&](ScriptedDriver& d, const QByteArray&) {
            ++writes;
            d.feed(writes == 1 ? first : second);
            if (writes == 1 && fail == 2) d.failWrite = true;
            if (writes == 1 && fail == 3) d.failRead = true;
        };
        struct Heard : JobObserver {
            int requested = 0;
            void state(JobState s) override { requested += s == JobState::Requested; }
        } heard;
        const JobOutcome out = job == 0   ? occupancyJob(*usb)
                               : job == 1 ? showSlotJob(*usb, 2, hasPhoto, heard)
                                          : deleteSlotJob(*usb, 2, heard);
        QTEST(out.end, "end");
        QTEST(out.text, "text");
        QTEST(heard.requested, "requested");
        QFETCH(QList<QByteArray>, sent);
        QList<QByteArray> expected;
        for (const QByteArray& c : sent)
            expected << QByteArray(CommandPreamble) + c + "\r";
        QCOMPARE(drv->writes(), expected);
        QCOMPARE(out.slots.has_value(), job == 0 && out.end == JobEnd::Done);
        if (out.slots) QCOMPARE(*out.slots, (std::array<bool, 4>{false, true, false, false}));
    }
};

QTEST_GUILESS_MAIN(TestSlotJobs)
#include "tst_slotjobs.moc"
