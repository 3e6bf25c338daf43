// Command framing and the five reply readers over the scripted driver.
#include "Clock.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"
#include "WireTrace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestReplies : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;

    static bool rxBufferZero() {
        for (uint8_t b : RxBuffer)
            if (b) return false;
        return true;
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 60;
        usb = openScriptedUsb(&drv);
        QVERIFY(usb);
    }

    void readers_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("setup"); // 0 none, 1 read failure, 2 ClosingFlag set, 3 queue failure
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("nx");
        QTest::addColumn<int>("ack");
        QTest::addColumn<bool>("clearsForCodeAndReply"); // "?" only
        QTest::addColumn<QByteArray>("replyText");

        QTest::newRow("D") << QByteArray("D\r\n") << 0 << 1 << 0 << 0 << 1 << false << QByteArray("D");
        QTest::newRow("P") << QByteArray("P\r") << 0 << 0 << 0 << 0 << 1 << false << QByteArray("P");
        QTest::newRow("X") << QByteArray("X\r") << 0 << -1 << -1 << -2 << 0 << false << QByteArray("X");
        QTest::newRow("W") << QByteArray("W\r") << 0 << -2 << -2 << 0 << 1 << false << QByteArray("W");
        QTest::newRow("E") << QByteArray("E\r") << 0 << -3 << -3 << 0 << 1 << false << QByteArray("E");
        QTest::newRow("S") << QByteArray("S\r") << 0 << -4 << -4 << 0 << 1 << false << QByteArray("S");
        QTest::newRow("N") << QByteArray("N12\r") << 0 << 0 << 0 << -1 << 1 << false << QByteArray("N12");
        QTest::newRow("?") << QByteArray("?\r") << 0 << 0 << 0 << 0 << 1 << true << QByteArray("?");
        QTest::newRow("empty line") << QByteArray("\r") << 0 << 0 << 0 << 0 << 1 << false << QByteArray();
        QTest::newRow("LF before and inside")
            << QByteArray("\nO\nK\r") << 0 << 0 << 0 << 0 << 1 << false << QByteArray("OK");
        QTest::newRow("NUL cuts ReplyText")
            << QByteArray("AB\0CD\r", 6) << 0 << 0 << 0 << 0 << 1 << false << QByteArray("AB");
        QTest::newRow("time-out") << QByteArray() << 0 << -8 << -8 << -8 << 0 << false << QByteArray("old");
        QTest::newRow("time-out mid-line")
            << QByteArray("D") << 0 << -8 << -8 << -8 << 0 << false << QByteArray("old");
        QTest::newRow("read failure")
            << QByteArray("D\r") << 1 << -9 << -9 << -9 << 0 << false << QByteArray("old");
        QTest::newRow("queue failure")
            << QByteArray() << 3 << -9 << -9 << -9 << 0 << false << QByteArray("old");
        QTest::newRow("closing, nothing")
            << QByteArray() << 2 << 0 << 0 << 0 << 1 << false << QByteArray("old");
        QTest::newRow("closing after X")
            << QByteArray("X") << 2 << -1 << -1 << -2 << 0 << false << QByteArray("old");
    }

    void readers() {
        QFETCH(QByteArray, input);
        QFETCH(int, setup);
        QFETCH(int, code);
        QFETCH(int, status);
        QFETCH(int, nx);
        QFETCH(int, ack);
        QFETCH(bool, clearsForCodeAndReply);
        QFETCH(QByteArray, replyText);

        const bool complete = input.contains('\r') && setup != 1;
        struct Case {
            const char* name;
            std::function<int()> call;
            int expected;
            bool clearsOnAnyLine;
        };
        const std::vector<Case> cases = {
            {"WaitReplyCode", [&] { return usb->WaitReplyCode(); }, code, false},
            {"WaitReplyStatus", [&] { return usb->WaitReplyStatus(); }, status, true},
            {"WaitReplyNX", [&] { return usb->WaitReplyNX(); }, nx, true},
            {"WaitAck", [&] { return int(usb->WaitAck()); }, ack, true},
            {"WaitReply", [&] { return int(usb->WaitReply()); }, ack, false},
        };
        for (const Case& c : cases) {
            // Each reader on its own fresh state: the same bytes, the flags as the case says.
            drv->purge(FT_PURGE_RX);
            drv->feed(input);
            drv->failRead = setup == 1;
            drv->failQueue = setup == 3;
            ClosingFlag = setup == 2 && input.isEmpty() ? 1 : 0;
            if (setup == 2 && !input.isEmpty()) {
                // ClosingFlag arrives once the letter has been collected.
                drv->onWrite = nullptr;
            }
            usb->ReplyText = "old";
            AwaitingReply = 1;
            std::memset(RxBuffer, 0x55, 16);
            if (setup == 2 && !input.isEmpty()) ClosingFlag = 1;
            const int got = c.call();
            QVERIFY2(got == c.expected,
                     qPrintable(QString("%1 gave %2, expected %3").arg(c.name).arg(got).arg(c.expected)));
            const bool cleared = complete && (c.clearsOnAnyLine || clearsForCodeAndReply);
            QVERIFY2(AwaitingReply == (cleared ? 0 : 1), c.name);
            QCOMPARE(usb->ReplyText, complete ? replyText : QByteArray("old"));
            QVERIFY2(rxBufferZero(), c.name);
        }
    }

    void lfStaysQueuedAfterCr() {
        drv->feed("D\r\n");
        QCOMPARE(usb->WaitReplyCode(), 1);
        QCOMPARE(drv->queued(), 1);
    }

    void overLongLineKeepsFirst1000() {
        QByteArray line(1500, 'A');
        line[0] = 'D';
        drv->feed(line + "\rP\r");
        QCOMPARE(usb->WaitReplyCode(), 1);
        QCOMPARE(usb->ReplyText.size(), 1000);
        QCOMPARE(usb->WaitReplyCode(), 0);
        QCOMPARE(usb->ReplyText, QByteArray("P"));
    }

    void timeoutRunsFromEntry() {
        linkSettings().replyTimeoutMs = 150;
        QElapsedTimer t;
        t.start();
        QCOMPARE(usb->WaitReplyNX(), -8);
        QVERIFY(t.elapsed() >= 150);
        QVERIFY(t.elapsed() < 1000);
    }

    void closingFlagEndsAtOnce() {
        linkSettings().replyTimeoutMs = 5000;
        ClosingFlag = 1;
        QElapsedTimer t;
        t.start();
        QCOMPARE(usb->WaitReplyCode(), 0);
        QCOMPARE(usb->WaitReply(), uint8_t(1));
        QVERIFY(t.elapsed() < 500);
    }

    void sendCommand_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("skipPurge");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("purges");
        const QByteArray pre(CommandPreamble);
        QTest::newRow("E") << QByteArray("E") << false << pre + "E\r" << 1;
        QTest::newRow("empty") << QByteArray() << false << pre + "\r" << 1;
        QTest::newRow("NUL cut") << QByteArray("A0\0Z", 4) << false << pre + "A0\r" << 1;
        QTest::newRow("SkipRxPurge") << QByteArray("N000") << true << pre + "N000\r" << 0;
    }

    void sendCommand() {
        QFETCH(QByteArray, text);
        QFETCH(bool, skipPurge);
        QFETCH(QByteArray, wire);
        QFETCH(int, purges);
        SkipRxPurge = skipPurge;
        const int before = drv->purgeRxCount();
        QCOMPARE(usb->SendCommand(text), 0);
        QCOMPARE(drv->writes().size(), 1);
        QCOMPARE(drv->writes().first(), wire);
        QCOMPARE(drv->purgeRxCount() - before, purges);
        if (text == "E") QCOMPARE(wire.size(), 20);
    }

    void sendCommandLimits() {
        QCOMPARE(usb->SendCommand(QByteArray(MaxCommandText, 'A')), 0);
        QCOMPARE(drv->writes().last().size(), TxBufferSize);
        QCOMPARE(usb->SendCommand(QByteArray(MaxCommandText + 1, 'A')), -1);
        drv->failWrite = true;
        QCOMPARE(usb->SendCommand("K"), -1);
    }

    void readBlock() {
        drv->feed(QByteArray(8192, '\x5A'));
        QCOMPARE(usb->ReadBlock(), 8192);
        QCOMPARE(RxBuffer[8191], uint8_t(0x5A));
        drv->feed(QByteArray(100, '\x01'));
        QCOMPARE(usb->ReadBlock(), -1); // short block: gives up after the reply time-out
    }

    void readerClearsWhatABulkReadLeft() {
        // The readers clear only what reads wrote: a whole dump block, then a reply line.
        drv->feed(QByteArray(8192, '\x5A'));
        QCOMPARE(usb->ReadBlock(), 8192);
        drv->feed("P\r\n");
        QCOMPARE(usb->WaitReplyCode(), 0);
        QVERIFY(rxBufferZero());
    }

    void deviceAccess() {
        uint32_t v = 1, p = 1;
        drv->deviceId = 0x12345678;
        usb->GetDeviceIds(&v, &p);
        QCOMPARE(v, 0x1234u);
        QCOMPARE(p, 0x5678u);
        drv->failInfo = true;
        usb->GetDeviceIds(&v, &p);
        QCOMPARE(v, 0u);
        QCOMPARE(p, 0u);

        drv->feed("abc");
        RxBuffer[0] = 'q';
        QCOMPARE(usb->PollRxQueue(), 0);
        QCOMPARE(RxQueued, 3);
        QCOMPARE(RxBuffer[0], uint8_t('q'));

        usb->PurgeRx();
        TxBuffer[0] = 'Z';
        TxBuffer[1] = 'Y';
        QCOMPARE(usb->WriteRaw(1), 0);
        QCOMPARE(drv->writes().last(), QByteArray("Z"));
    }

    // A failed setting call is never shown to the owner; its name and status text go to the wire trace.
    void settingFailureTraced() {
        QTemporaryDir dir;
        const QString path = dir.filePath("trace.txt");
        QString error;
        QVERIFY2(startWireTrace(path, "test", "scripted", &error), qPrintable(error));
        drv->failLatency = true;
        QCOMPARE(usb->SetLatency(2), FtStatus(FT_INVALID_PARAMETER));
        stopWireTrace();
        QFile trace(path);
        QVERIFY(trace.open(QIODevice::ReadOnly));
        const QByteArray text = trace.readAll();
        QVERIFY2(text.contains(" # FT_SetLatencyTimer  - Invalid Parameter ...\n"), text.constData());
    }

    void openFailureTouchesNothing() {
        auto d = std::make_unique<ScriptedDriver>();
        d->failOpen = true;
        TFtdiUSB dead(std::move(d));
        QCOMPARE(dead.OpenDevice(), -1);
        QCOMPARE(dead.PollRxQueue(), -1);
        QCOMPARE(dead.SendCommand("K"), -1);
        QCOMPARE(dead.CloseDevice(), -1);
    }

    void waitMsAcrossWrap() {
        // Nothing to wait returns at once: a wait misled by the wrap 3 s ahead (or by an unsigned underflow)
        // would last that long or longer, far beyond what a loaded machine takes to return.
        linkSettings().clockOffsetMs = 0xFFFFFFFFu - timeGetTime() - 3000;
        QElapsedTimer t;
        t.start();
        WaitMs(0);
        QVERIFY(t.elapsed() < 1000);
        linkSettings().clockOffsetMs = 0xFFFFFFFFu - timeGetTime() - 20; // wraps 20 ms into the wait
        t.start();
        WaitMs(60);
        QVERIFY(t.elapsed() >= 60);
        QVERIFY(t.elapsed() < 1000);
        linkSettings().clockOffsetMs = 0;
    }
};

QTEST_GUILESS_MAIN(TestReplies)
#include "tst_replies.moc"
