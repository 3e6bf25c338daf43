// The drain after a job: it always takes what is queued, and waits for late bytes only while the unit may
// still be sending (an answered command or a block whose answer was not read, a reply cut short); past a
// complete answer, and after the closing "DN" and "DM", it returns at once. The late bytes arrive during the
// first wait.
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "ReplyList.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"

#include <QTest>

#include <cstring>
#include <utility>

namespace {

// A scripted device whose late bytes arrive while the link waits on it.
class LateDriver : public ScriptedDriver {
public:
    QByteArray late;
    int waits = 0;
    void waitReadable(int) override {
        ++waits;
        if (!late.isEmpty()) feed(std::exchange(late, QByteArray()));
    }
};

enum Before { LineRead, CommandUnread, BlockUnread, ReplyTimedOut, CutShort };

} // namespace

Q_DECLARE_METATYPE(Before)

class TestDrainWaits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 30;
    }

    void drain_data() {
        QTest::addColumn<Before>("before");
        QTest::addColumn<QString>("close"); // a closing command sent after it, or none
        QTest::addColumn<bool>("waits");
        QTest::newRow("after a complete answer") << LineRead << QString() << false;
        QTest::newRow("after a complete answer and DN") << LineRead << "DN" << false;
        QTest::newRow("after a complete answer and DM") << LineRead << "DM" << false;
        QTest::newRow("after a command whose answer was not read") << CommandUnread << QString() << true;
        QTest::newRow("after a command unread, then DN") << CommandUnread << "DN" << true;
        QTest::newRow("after a block whose answer was not read") << BlockUnread << QString() << true;
        QTest::newRow("after a reply that timed out") << ReplyTimedOut << QString() << true;
        QTest::newRow("after a reply cut short by the close") << CutShort << QString() << true;
    }

    void drain() {
        QFETCH(Before, before);
        QFETCH(QString, close);
        QFETCH(bool, waits);
        auto driver = std::make_unique<LateDriver>();
        LateDriver* drv = driver.get();
        TFtdiUSB usb(std::move(driver));
        QCOMPARE(usb.OpenDevice(), 0);
        SkipRxPurge = 1; // as inside a job: nothing purged before a command

        switch (before) {
        case LineRead:
            drv->feed("P\r\nQ");
            usb.SendCommand("A0");
            QCOMPARE(usb.WaitReplyCode(), 0);
            break;
        case CommandUnread:
            drv->feed("P\r\n");
            usb.SendCommand("A0");
            QCOMPARE(usb.WaitReplyCode(), 0);
            usb.SendCommand("E");
            drv->feed("Q");
            break;
        case BlockUnread:
            drv->feed("P\r\n");
            usb.SendCommand("A0");
            QCOMPARE(usb.WaitReplyCode(), 0);
            std::memset(TxBuffer, 0x11, 256);
            QCOMPARE(usb.WriteRaw(256), 0);
            drv->feed("Q");
            break;
        case ReplyTimedOut:
            usb.SendCommand("A0");
            QCOMPARE(usb.WaitReplyCode(), ReplyTimeout);
            drv->feed("Q");
            break;
        case CutShort:
            drv->feed("P");
            usb.SendCommand("A0");
            ClosingFlag = 1;
            usb.WaitReplyCode();
            ClosingFlag = 0;
            break;
        }
        if (!close.isEmpty()) usb.SendCommand(close.toLatin1());
        QCOMPARE(usb.unitMaySend(), waits);

        drv->waits = 0;
        drv->late = "late\r\n";
        drainRx(usb);
        // What was queued went in every case; the late bytes only where the drain waited for them.
        QCOMPARE(drv->waits > 0, waits);
        QCOMPARE(drv->queued(), 0);
        QCOMPARE(drv->late.isEmpty(), waits);
    }
};

QTEST_GUILESS_MAIN(TestDrainWaits)
#include "tst_drainwaits.moc"
