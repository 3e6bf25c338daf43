// The small procedures every job ends or begins with, each on its own against a scripted unit: the screen
// question, the drain, the photo's stop sequence, the history's two closes and deleting a slot.
#include "Flags.h"
#include "FtdiUSB.h"
#include "HistoryTransfer.h"
#include "LinkSettings.h"
#include "PhotoUpload.h"
#include "Protocol.h"
#include "ReplyList.h"
#include "ScreenQuery.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"
#include "SlotCommands.h"

#include <QTest>

namespace {

using Lines = QList<QByteArray>;

QByteArray wire(const QByteArray& command) {
    return QByteArray(CommandPreamble) + command + "\r";
}

Lines wires(const Lines& commands) {
    Lines out;
    for (const QByteArray& c : commands)
        out << wire(c);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(PhotoDeletion)

class TestCloseProcedures : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;
    QHash<QByteArray, QByteArray> answers; ///< command line -> what the unit sends back

    void answerCommands() {
        drv->onWrite = [this](ScriptedDriver& d, const QByteArray& bytes) {
            const QByteArray line = bytes.mid(qsizetype(strlen(CommandPreamble))).chopped(1);
            if (answers.contains(line)) d.feed(answers.value(line));
        };
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 60;
        linkSettings().stopWaitMs = 20000; // told to the hook, never slept
        usb = openScriptedUsb(&drv);
        QVERIFY(usb);
        answers.clear();
        answerCommands();
    }

    void askScreen_data() {
        QTest::addColumn<bool>("second");
        QTest::addColumn<QByteArray>("answer"); // empty: none
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<int>("code");
        QTest::newRow("A0: photo frame") << false << QByteArray("P\r\n") << false << int(ScreenPhotoFrame);
        QTest::newRow("A1: data transfer") << true << QByteArray("D\r\n") << false << int(ScreenDataTransfer);
        QTest::newRow("neither") << false << QByteArray("X\r\n") << false << int(ScreenNeither);
        QTest::newRow("busy") << true << QByteArray("W\r\n") << false << int(ScreenBusy);
        QTest::newRow("error") << false << QByteArray("E\r\n") << false << int(ScreenUnitError);
        QTest::newRow("demo") << false << QByteArray("S\r\n") << false << int(ScreenUnitDemo);
        QTest::newRow("no answer") << false << QByteArray() << false << int(ReplyTimeout);
        QTest::newRow("line cut short") << false << QByteArray("D") << false << int(ReplyTimeout);
        QTest::newRow("not sent") << true << QByteArray("P\r\n") << true << int(ReplyFailed);
    }
    void askScreen() {
        QFETCH(bool, second);
        QFETCH(QByteArray, answer);
        QFETCH(bool, failWrite);
        answers.insert(second ? "A1" : "A0", answer);
        drv->failWrite = failWrite;
        QTEST(int(::askScreen(*usb, second)), "code");
        QCOMPARE(drv->writes(), failWrite ? Lines{} : wires({second ? "A1" : "A0"}));
    }

    void drainRx_data() {
        QTest::addColumn<QByteArray>("queued");
        QTest::addColumn<bool>("failQueue");
        QTest::addColumn<int>("left");
        QTest::newRow("nothing queued") << QByteArray() << false << 0;
        QTest::newRow("late lines") << QByteArray("OK\r\n?\r\nX\r\n") << false << 0;
        QTest::newRow("more than one read") << QByteArray(70000, 'a') << false << 0;
        // A device that cannot say what it holds is gone: nothing is read from it.
        QTest::newRow("queue fails") << QByteArray("OK\r\n") << true << 4;
    }
    void drainRx() {
        QFETCH(QByteArray, queued);
        QFETCH(bool, failQueue);
        drv->feed(queued);
        drv->failQueue = failQueue;
        ::drainRx(*usb);
        drv->failQueue = false;
        QTEST(drv->queued(), "left");
        QVERIFY(drv->writes().isEmpty()); // the drain only listens
    }

    // The photo's stop sequence: the wait, the rest of an unanswered announcement's list, one more line,
    // "DN".
    void closeStoppedPhoto_data() {
        QTest::addColumn<bool>("replyOk");
        QTest::addColumn<bool>("answered");      // the announcement had its answer before the stop
        QTest::addColumn<QByteArray>("pending"); // what the unit sends after the stop
        QTest::addColumn<bool>("dnSent");
        QTest::addColumn<int>("linesBetween");
        QTest::addColumn<bool>("replyOkAfter");
        QTest::newRow("stopped mid-stream") << true << true << QByteArray("OK\r\n") << true << 0 << true;
        QTest::newRow("stopped mid-stream, the unit silent")
            << true << true << QByteArray() << true << 0 << true;
        QTest::newRow("announcement's list read to its end")
            << true << false << QByteArray("OK\r\n?\r\nOK\r\n") << true << 2 << true;
        QTest::newRow("announcement's list never ends")
            << true << false << QByteArray("OK\r\n") << false << 1 << false;
        QTest::newRow("the job already failed")
            << false << true << QByteArray("OK\r\n") << false << 0 << false;
    }
    void closeStoppedPhoto() {
        QFETCH(bool, replyOk);
        QFETCH(bool, answered);
        QFETCH(QByteArray, pending);
        QFETCH(int, linesBetween);
        AwaitingReply = answered ? 0 : 1;
        drv->feed(pending);
        PhotoJobResult r;
        r.ReplyOk = replyOk;
        r.RequestAnswered = answered;
        QStringList steps;
        int between = 0;
        PhotoStopHooks hooks;
        hooks.wait = [&](int ms) { steps << QStringLiteral("wait %1").arg(ms); };
        hooks.betweenLines = [&] { ++between; };
        hooks.settled = [&] { steps << QStringLiteral("settled %1").arg(drv->writes().size()); };
        QTEST(::closeStoppedPhoto(*usb, r, hooks), "dnSent");
        QTEST(r.ReplyOk, "replyOkAfter");
        QCOMPARE(between, linesBetween);
        // The wait first; the window tells the stop before "DN" goes out.
        QCOMPARE(steps, QStringList({"wait 20000", "settled 0"}));
        QFETCH(bool, dnSent);
        QCOMPARE(drv->writes(), dnSent ? wires({"DN"}) : Lines{});
        // The unit's last line was read before "DN", not left to its purge: that drops at most the line
        // feed the reader leaves behind a line's carriage return.
        if (dnSent) QVERIFY2(drv->purgedBytes() <= 1, qPrintable(QString::number(drv->purgedBytes())));
    }

    void closeHistory_data() {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QByteArray>("screen"); // answer to "A0"
        QTest::addColumn<Lines>("sent");
        QTest::newRow("on the transfer screen") << false << QByteArray("D\r\n") << Lines{"A0", "DM"};
        QTest::newRow("on the photo frame") << false << QByteArray("P\r\n") << Lines{"A0"};
        QTest::newRow("in error") << false << QByteArray("E\r\n") << Lines{"A0"};
        QTest::newRow("no answer") << false << QByteArray() << Lines{"A0"};
        // After a stop the job has had its "X" answered: "DM" at once, nothing asked.
        QTest::newRow("stopped") << true << QByteArray("P\r\n") << Lines{"DM"};
    }
    void closeHistory() {
        QFETCH(bool, stopped);
        QFETCH(QByteArray, screen);
        QFETCH(Lines, sent);
        answers.insert("A0", screen);
        if (stopped)
            closeStoppedHistory(*usb);
        else
            closeHistoryTransfer(*usb);
        QCOMPARE(drv->writes(), wires(sent));
    }

    void deletePhoto_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("screen"); // answer to "A1"
        QTest::addColumn<QByteArray>("list");   // answer to "H<n>"
        QTest::addColumn<int>("failAtWrite");   // the write (from 1) that fails; 0: none
        QTest::addColumn<PhotoDeletion>("end");
        QTest::addColumn<int>("screenCode");
        QTest::addColumn<Lines>("sent");
        QTest::addColumn<int>("checked"); // screenChecked calls
        QTest::newRow("slot 1 deleted")
            << 0 << QByteArray("P\r\n") << QByteArray("OK\r\n?\r\n") << 0 << PhotoDeletion::Deleted
            << int(ScreenPhotoFrame) << Lines{"A1", "H1"} << 1;
        QTest::newRow("slot 4 deleted, bare list")
            << 3 << QByteArray("P\r\n") << QByteArray("?\r\n") << 0 << PhotoDeletion::Deleted
            << int(ScreenPhotoFrame) << Lines{"A1", "H4"} << 1;
        QTest::newRow("list never ends")
            << 1 << QByteArray("P\r\n") << QByteArray("OK\r\n") << 0 << PhotoDeletion::NotDeleted
            << int(ScreenPhotoFrame) << Lines{"A1", "H2"} << 1;
        QTest::newRow("no list") << 1 << QByteArray("P\r\n") << QByteArray() << 0 << PhotoDeletion::NotDeleted
                                 << int(ScreenPhotoFrame) << Lines{"A1", "H2"} << 1;
        QTest::newRow("transfer screen")
            << 2 << QByteArray("D\r\n") << QByteArray("?\r\n") << 0 << PhotoDeletion::WrongScreen
            << int(ScreenDataTransfer) << Lines{"A1"} << 0;
        QTest::newRow("busy") << 2 << QByteArray("W\r\n") << QByteArray("?\r\n") << 0
                              << PhotoDeletion::WrongScreen << int(ScreenBusy) << Lines{"A1"} << 0;
        QTest::newRow("A1 unanswered") << 2 << QByteArray() << QByteArray("?\r\n") << 0
                                       << PhotoDeletion::WrongScreen << int(ReplyTimeout) << Lines{"A1"} << 0;
        QTest::newRow("A1 not sent") << 2 << QByteArray("P\r\n") << QByteArray("?\r\n") << 1
                                     << PhotoDeletion::ScreenNotAsked << int(ReplyFailed) << Lines{} << 0;
        QTest::newRow("H not sent") << 2 << QByteArray("P\r\n") << QByteArray("?\r\n") << 2
                                    << PhotoDeletion::NotSent << int(ScreenPhotoFrame) << Lines{"A1"} << 1;
    }
    void deletePhoto() {
        QFETCH(int, slot);
        QFETCH(QByteArray, screen);
        QFETCH(QByteArray, list);
        QFETCH(int, failAtWrite);
        answers.insert("A1", screen);
        answers.insert(deleteCommand(slot), list);
        int writes = 0;
        drv->onWrite = [&](ScriptedDriver& d, const QByteArray& bytes) {
            const QByteArray line = bytes.mid(qsizetype(strlen(CommandPreamble))).chopped(1);
            if (++writes + 1 == failAtWrite) d.failWrite = true; // the next write fails
            if (answers.contains(line)) d.feed(answers.value(line));
        };
        if (failAtWrite == 1) drv->failWrite = true;
        int checked = 0;
        const DeletionOutcome r = ::deletePhoto(*usb, slot, [&] { ++checked; });
        QTEST(r.end, "end");
        QTEST(int(r.screen), "screenCode");
        QTEST(checked, "checked");
        QFETCH(Lines, sent);
        QCOMPARE(drv->writes(), wires(sent));
    }
};

QTEST_GUILESS_MAIN(TestCloseProcedures)
#include "tst_closeprocedures.moc"
