// The opening step of a job: each answer to the screen question as the job's outcome, for each job's screen
// and each choice of what is told, and the bytes of the question.
#include "Flags.h"
#include "FtdiUSB.h"
#include "JobRecorder.h"
#include "JobScreen.h"
#include "LinkSettings.h"
#include "Messages.h"
#include "Protocol.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"

#include <QTest>

namespace {

enum class Which { Photo, History };

JobScreen screenOf(Which which) {
    return which == Which::Photo ? photoJobScreen() : historyJobScreen();
}

// Which of the job's rules a row checks: the window's first check, its check again, the command line's.
enum class Check { First, Again, All };

ScreenTells tellsOf(const JobScreen& screen, Check check) {
    switch (check) {
    case Check::First:
        return screen.first;
    case Check::Again:
        return screen.again;
    case Check::All:
        break;
    }
    return ScreenTells::all();
}

} // namespace

Q_DECLARE_METATYPE(Which)
Q_DECLARE_METATYPE(Check)

class TestJobScreen : public QObject {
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

    void screens() {
        // What the jobs need and tell: the windows' boxes come from these.
        const JobScreen photo = photoJobScreen();
        QCOMPARE(int(photo.wanted), int(ScreenPhotoFrame));
        QCOMPARE(photo.otherScreen, msg::SetPhotoScreen);
        const JobScreen history = historyJobScreen();
        QCOMPARE(int(history.wanted), int(ScreenDataTransfer));
        QCOMPARE(history.otherScreen, msg::SetTransferScreen);
    }

    // Each answer through screenOutcome, as the offline window also uses it (ScreenNeither, nothing sent).
    void outcome_data() {
        QTest::addColumn<Which>("which");
        QTest::addColumn<Check>("check");
        QTest::addColumn<int>("answer");
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<QString>("text");
        const QString photo = msg::SetPhotoScreen, history = msg::SetTransferScreen;
        using W = Which;
        using C = Check;
        // The download's first check tells a busy unit; a late answer is the wrong screen.
        QTest::newRow("photo first: photo frame")
            << W::Photo << C::First << int(ScreenPhotoFrame) << JobEnd::Done << QString();
        QTest::newRow("photo first: data transfer")
            << W::Photo << C::First << int(ScreenDataTransfer) << JobEnd::WrongScreen << photo;
        QTest::newRow("photo first: neither / offline")
            << W::Photo << C::First << int(ScreenNeither) << JobEnd::WrongScreen << photo;
        QTest::newRow("photo first: busy")
            << W::Photo << C::First << int(ScreenBusy) << JobEnd::Busy << msg::UnitBusy;
        QTest::newRow("photo first: time-out")
            << W::Photo << C::First << int(ReplyTimeout) << JobEnd::WrongScreen << photo;
        QTest::newRow("photo first: USB failure")
            << W::Photo << C::First << int(ReplyFailed) << JobEnd::LinkLost << QString();
        QTest::newRow("photo first: error state")
            << W::Photo << C::First << int(ScreenUnitError) << JobEnd::WrongScreen << photo;
        // Asked again after the question: only a lost link has its own message.
        QTest::newRow("photo again: busy")
            << W::Photo << C::Again << int(ScreenBusy) << JobEnd::WrongScreen << photo;
        QTest::newRow("photo again: time-out")
            << W::Photo << C::Again << int(ReplyTimeout) << JobEnd::WrongScreen << photo;
        QTest::newRow("photo again: USB failure")
            << W::Photo << C::Again << int(ReplyFailed) << JobEnd::LinkLost << QString();
        QTest::newRow("photo again: photo frame")
            << W::Photo << C::Again << int(ScreenPhotoFrame) << JobEnd::Done << QString();
        // The command line tells both.
        QTest::newRow("photo cli: busy")
            << W::Photo << C::All << int(ScreenBusy) << JobEnd::Busy << msg::UnitBusy;
        QTest::newRow("photo cli: time-out")
            << W::Photo << C::All << int(ReplyTimeout) << JobEnd::TimedOut << msg::UsbTimeout;
        QTest::newRow("photo cli: data transfer")
            << W::Photo << C::All << int(ScreenDataTransfer) << JobEnd::WrongScreen << photo;
        // The history's first check tells both; its check after the folder only the time-out.
        QTest::newRow("history first: data transfer")
            << W::History << C::First << int(ScreenDataTransfer) << JobEnd::Done << QString();
        QTest::newRow("history first: photo frame")
            << W::History << C::First << int(ScreenPhotoFrame) << JobEnd::WrongScreen << history;
        QTest::newRow("history first: busy")
            << W::History << C::First << int(ScreenBusy) << JobEnd::Busy << msg::UnitBusy;
        QTest::newRow("history first: time-out")
            << W::History << C::First << int(ReplyTimeout) << JobEnd::TimedOut << msg::UsbTimeout;
        QTest::newRow("history first: demo")
            << W::History << C::First << int(ScreenUnitDemo) << JobEnd::WrongScreen << history;
        QTest::newRow("history again: busy")
            << W::History << C::Again << int(ScreenBusy) << JobEnd::WrongScreen << history;
        QTest::newRow("history again: time-out")
            << W::History << C::Again << int(ReplyTimeout) << JobEnd::TimedOut << msg::UsbTimeout;
        QTest::newRow("history again: USB failure")
            << W::History << C::Again << int(ReplyFailed) << JobEnd::LinkLost << QString();
        QTest::newRow("history cli: neither")
            << W::History << C::All << int(ScreenNeither) << JobEnd::WrongScreen << history;
    }
    void outcome() {
        QFETCH(Which, which);
        QFETCH(Check, check);
        QFETCH(int, answer);
        const JobScreen screen = screenOf(which);
        const JobOutcome out = screenOutcome(answer, screen, tellsOf(screen, check));
        QTEST(out.end, "end");
        QTEST(out.text, "text");
        QCOMPARE(out.step, JobStep::Open);
        QVERIFY(!out.slots);
        QVERIFY(!out.drained);
    }

    // The question on the wire: one "A1" and nothing else sent, its answer read.
    void asked_data() {
        QTest::addColumn<Which>("which");
        QTest::addColumn<QByteArray>("reply"); // empty: silent
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<int>("answer");
        QTest::addColumn<JobEnd>("end");
        QTest::newRow("photo frame") << Which::Photo << QByteArray("P\r\n") << false << int(ScreenPhotoFrame)
                                     << JobEnd::Done;
        QTest::newRow("data transfer")
            << Which::History << QByteArray("D\r\n") << false << int(ScreenDataTransfer) << JobEnd::Done;
        QTest::newRow("busy") << Which::Photo << QByteArray("W\r\n") << false << int(ScreenBusy)
                              << JobEnd::Busy;
        QTest::newRow("silent") << Which::History << QByteArray() << false << int(ReplyTimeout)
                                << JobEnd::TimedOut;
        QTest::newRow("other screen")
            << Which::History << QByteArray("P\r\n") << false << int(ScreenPhotoFrame) << JobEnd::WrongScreen;
        QTest::newRow("not sent") << Which::Photo << QByteArray("P\r\n") << true << int(ReplyFailed)
                                  << JobEnd::LinkLost;
    }
    void asked() {
        QFETCH(Which, which);
        QFETCH(QByteArray, reply);
        QFETCH(bool, failWrite);
        drv->failWrite = failWrite;
        drv->onWrite = [reply](ScriptedDriver& d, const QByteArray&) { d.feed(reply); };
        int32_t answer = 12345;
        const JobOutcome out = openAtScreen(*usb, screenOf(which), ScreenTells::all(), &answer);
        QTEST(int(answer), "answer");
        QTEST(out.end, "end");
        const QList<QByteArray> sent =
            failWrite ? QList<QByteArray>{} : QList<QByteArray>{QByteArray(CommandPreamble) + "A1\r"};
        QCOMPARE(drv->writes(), sent);
    }
};

QTEST_GUILESS_MAIN(TestJobScreen)
#include "tst_jobscreen.moc"
