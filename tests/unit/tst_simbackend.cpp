// The in-process backend "sim": the device link talks to the virtual unit through it as to a unit on USB.
#include "Canvas.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "OpenSequence.h"
#include "PixelStream.h"
#include "Protocol.h"
#include "SharedFlags.h"
#include "SimBackend.h"
#include "VirtualUnit.h"

#include <QElapsedTimer>
#include <QTest>

Q_DECLARE_METATYPE(ScreenMode)

class TestSimBackend : public QObject {
    Q_OBJECT

    std::unique_ptr<TFtdiUSB> usb;

    VirtualUnit& unit() { return simUnit(); }

private Q_SLOTS:
    void initTestCase() { registerSimBackend(); }

    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 2000;
        linkSettings().deviceAddress = "sim";
        unit().reset();
        usb = std::make_unique<TFtdiUSB>();
        QCOMPARE(openUnitDevice(*usb), OpenOutcome::Accepted);
    }

    void cleanup() { usb.reset(); }

    void modeQuery_data() {
        QTest::addColumn<ScreenMode>("mode");
        QTest::addColumn<int>("code");
        QTest::newRow("photo frame") << ScreenMode::PhotoFrame << 0;
        QTest::newRow("data transfer") << ScreenMode::DataTransfer << 1;
        QTest::newRow("neither") << ScreenMode::Neither << -1;
        QTest::newRow("busy") << ScreenMode::Busy << -2;
        QTest::newRow("error") << ScreenMode::Error << -3;
        QTest::newRow("demo") << ScreenMode::Demo << -4;
    }

    void modeQuery() {
        QFETCH(ScreenMode, mode);
        QFETCH(int, code);
        unit().setMode(mode);
        QCOMPARE(usb->SendCommand("A0"), 0);
        QCOMPARE(usb->WaitReplyCode(), code);
        QCOMPARE(unit().receivedLines(), QList<QByteArray>{"A0"});
    }

    // The photo variant of the stream, as the download sends it: every block acknowledged, stored by "DN".
    void photoThroughTheLink() {
        QImage photo(proto::PhotoWidth, proto::PhotoHeight, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x & 255, y & 255, 128));
        SkipRxPurge = 1;
        AwaitingReply = 1;
        QCOMPARE(usb->SendCommand("D4"), 0);
        QCOMPARE(usb->WaitReplyNX(), 0);
        bool refused = false;
        const StreamResult r =
            SendPixelStream(*usb, photo, proto::PhotoBlockPixels,
                            photoStreamVariant([&refused] { refused = true; }, [] { return false; }, {}));
        QVERIFY(!refused);
        QCOMPARE(r.blocksSent, 1800);
        QCOMPARE(usb->SendCommand("DN"), 0);
        QCOMPARE(usb->SendCommand("E"), 0);
        QCOMPARE(usb->WaitReply(), uint8_t(1));
        QCOMPARE(usb->ReplyText, QByteArray("0,0,0,1,1"));
        QCOMPARE(unit().slotPhoto(4), Canvas::fromImage(photo).toBytes());
    }

    void wrongIdentity() {
        unit().injectFault(VirtualUnit::Fault::WrongIdentity);
        TFtdiUSB other;
        usb.reset();
        QCOMPARE(openUnitDevice(other), OpenOutcome::WrongIdentity);
    }

    void pulledCable() {
        unit().injectFault(VirtualUnit::Fault::PullCable, 1);
        QCOMPARE(usb->SendCommand("A0"), 0);
        QCOMPARE(usb->WaitReplyCode(), 0);
        QCOMPARE(usb->SendCommand("A0"), 0); // this line pulls it
        QCOMPARE(usb->WaitReplyCode(), int(ReplyFailed));
        QCOMPARE(usb->SendCommand("A0"), -1);
        QCOMPARE(usb->PollRxQueue(), -1);
        QCOMPARE(openUnitDevice(*usb), OpenOutcome::Failed);
        unit().clearFaults(); // plugged in again
        QCOMPARE(openUnitDevice(*usb), OpenOutcome::Accepted);
        QCOMPARE(usb->SendCommand("A0"), 0);
        QCOMPARE(usb->WaitReplyCode(), 0);
    }

    // An empty queue costs no CPU: the wait blocks for its time instead of returning at once.
    void waitBlocks() {
        QElapsedTimer t;
        t.start();
        usb->WaitReadable(60);
        QVERIFY(t.elapsed() >= 55);
    }

    void linkModelDelaysAnswers() {
        linkSettings().deviceAddress = "sim:latency-ms=25";
        TFtdiUSB slow;
        usb.reset();
        QCOMPARE(openUnitDevice(slow), OpenOutcome::Accepted);
        QElapsedTimer t;
        t.start();
        QCOMPARE(slow.SendCommand("A0"), 0);
        QCOMPARE(slow.WaitReplyCode(), 0);
        QVERIFY2(t.elapsed() >= 48, qPrintable(QString::number(t.elapsed()))); // 25 ms each way
    }

    // The unit abandons a stream that stops on its own, on the driver's worker, without a command to wake it.
    void streamTimeoutWithoutTraffic() {
        unit().setStreamTimeoutMs(40);
        QCOMPARE(usb->SendCommand("W0B"), 0);
        AwaitingReply = 1;
        while (AwaitingReply)
            QCOMPARE(usb->WaitReply(), uint8_t(1));
        QCOMPARE(usb->ReplyText, QByteArray("?"));
        QCOMPARE(usb->WaitReply(), uint8_t(0)); // nothing sent: the unit gives up after 40 ms
        QCOMPARE(usb->ReplyText, QByteArray("XTIMEOUT"));
        QVERIFY(unit().flashPart(11).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSimBackend)
#include "tst_simbackend.moc"
