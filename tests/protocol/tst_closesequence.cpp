// How a session ends, over the scripted driver: the closing "K", and the window's close while a transfer
// runs ("X", then "DM" at once or "DN" after the settling wait, only when the unit acknowledged "X").
#include "CloseSequence.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"

#include <QTest>

namespace {
// A command line as the unit receives it.
QByteArray line(const char* text) {
    return QByteArray(CommandPreamble) + text + '\r';
}
} // namespace

class TestCloseSequence : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 60;
        linkSettings().closeWaitMs = 37;
        usb = openScriptedUsb(&drv);
        QVERIFY(usb);
        drv->clearWritten();
    }
    void cleanup() { linkSettings() = LinkSettings(); }

    void sessionEndsWithK() {
        endUnitSession(*usb);
        QCOMPARE(drv->writes(), QList<QByteArray>{line("K")});
        QVERIFY(drv->isOpen()); // the caller closes the device its own way
    }

    void closeDuringTransfer_data() {
        QTest::addColumn<bool>("historyJob");
        QTest::addColumn<QByteArray>("answer"); ///< the unit's answer to "X"; empty: none comes
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<int>("waitedMs"); ///< what the wait hook was asked for; -1: not called
        const QList<QByteArray> onlyX{line("X")};
        QTest::newRow("history, acknowledged")
            << true << QByteArray("OK\r\n") << true << QList<QByteArray>{line("X"), line("DM")} << -1;
        QTest::newRow("photo, acknowledged")
            << false << QByteArray("OK\r\n") << true << QList<QByteArray>{line("X"), line("DN")} << 37;
        QTest::newRow("history, refused") << true << QByteArray("X\r\n") << false << onlyX << -1;
        QTest::newRow("photo, refused") << false << QByteArray("X\r\n") << false << onlyX << -1;
        QTest::newRow("history, no answer") << true << QByteArray() << false << onlyX << -1;
        QTest::newRow("photo, no answer") << false << QByteArray() << false << onlyX << -1;
    }
    void closeDuringTransfer() {
        QFETCH(bool, historyJob);
        QFETCH(QByteArray, answer);
        QFETCH(bool, acknowledged);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(int, waitedMs);
        drv->onWrite = [answer](ScriptedDriver& d, const QByteArray& bytes) {
            if (bytes == line("X") && !answer.isEmpty()) d.feed(answer);
        };
        QList<QByteArray> atAbortSent, atWait;
        int waited = -1;
        TransferCloseHooks hooks;
        hooks.abortSent = [&] { atAbortSent = drv->writes(); };
        hooks.wait = [&](int ms) {
            waited = ms;
            atWait = drv->writes();
        };
        QCOMPARE(closeTransferAtExit(*usb, historyJob, hooks), acknowledged);
        QCOMPARE(drv->writes(), lines);
        // The caption changes once "X" is out; the settling wait comes before "DN", never before "DM".
        QCOMPARE(atAbortSent, QList<QByteArray>{line("X")});
        QCOMPARE(waited, waitedMs);
        if (waitedMs >= 0) QCOMPARE(atWait, QList<QByteArray>{line("X")});
    }
};

QTEST_GUILESS_MAIN(TestCloseSequence)
#include "tst_closesequence.moc"
