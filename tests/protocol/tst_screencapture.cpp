// Receiving the unit's screen: row order, the "K" handshake, progress, the end on silence, and the file.
#include "CaptureJob.h"
#include "Clock.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "Messages.h"
#include "ScreenCapture.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

const QByteArray kQ = QByteArray(CommandPreamble) + "Q\r";
const QByteArray kK = QByteArray(CommandPreamble) + "K\r";

// A screen whose bytes differ from row to row and within a row.
QByteArray patternScreen() {
    QByteArray s(proto::ScreenBytes, '\0');
    for (int k = 0; k < s.size(); ++k)
        s[k] = char((k * 7 + k / 1280 * 13) & 0xFF);
    return s;
}

// A unit that answers "Q" with the first piece and each "K" with the next one.
class ScreenUnit : public ScriptedDriver {
public:
    QByteArray screen = patternScreen();
    int stallAfterPieces = -1; ///< stops sending after this many pieces (-1: never)
    int extraAtEnd = 0;        ///< bytes sent after the screen in the last piece
    int maxRead = 0;           ///< a read returns at most this many bytes (0: all queued)
    int delivered = 0;         ///< bytes read by the program so far
    QList<int> deliveredAtK;   ///< what the program had read each time a "K" arrived
    int pieces = 0;

    ScreenUnit() {
        onWrite = [this](ScriptedDriver&, const QByteArray& bytes) {
            if (bytes == kK) deliveredAtK.append(delivered);
            if (bytes == kQ || bytes == kK) sendPiece();
        };
    }

    FtStatus read(uint8_t* buf, uint32_t n, uint32_t* got) override {
        const FtStatus s =
            ScriptedDriver::read(buf, maxRead > 0 ? std::min<uint32_t>(n, uint32_t(maxRead)) : n, got);
        delivered += int(*got);
        return s;
    }

private:
    int sent_ = 0;
    void sendPiece() {
        if (stallAfterPieces >= 0 && pieces >= stallAfterPieces) return;
        if (sent_ >= screen.size()) return;
        QByteArray piece = screen.mid(sent_, proto::CapturePiece);
        sent_ += int(piece.size());
        if (sent_ >= screen.size()) piece.append(QByteArray(extraAtEnd, '\xEE'));
        ++pieces;
        feed(piece);
    }
};

// A 66-byte bitmap header for a 640 x 480, 16-bit, bottom-up picture with colour masks.
QByteArray bitmapHeader() {
    QByteArray h(66, '\0');
    auto put16 = [&h](int at, quint16 v) { qToLittleEndian(v, h.data() + at); };
    auto put32 = [&h](int at, quint32 v) { qToLittleEndian(v, h.data() + at); };
    h[0] = 'B';
    h[1] = 'M';
    put32(2, 614466);
    put32(10, 66);
    put32(14, 40);
    put32(18, 640);
    put32(22, 480);
    put16(26, 1);
    put16(28, 16);
    put32(30, 3);
    put32(34, 614400);
    put32(54, 0x001F);
    put32(58, 0x07E0);
    put32(62, 0xF800);
    return h;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

Q_DECLARE_METATYPE(CaptureEnd)

class TestScreenCapture : public QObject {
    Q_OBJECT

    ScreenUnit* unit = nullptr;
    std::unique_ptr<TFtdiUSB> usb;

    // A buffer with guard zones on both sides: nothing may be written outside the screen.
    static constexpr int kGuard = 4096;
    QByteArray guarded;
    uint8_t* screenArea() { return reinterpret_cast<uint8_t*>(guarded.data()) + kGuard; }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 150;
        auto d = std::make_unique<ScreenUnit>();
        unit = d.get();
        usb = std::make_unique<TFtdiUSB>(std::move(d));
        QCOMPARE(usb->OpenDevice(), 0);
        guarded = QByteArray(proto::ScreenBytes + 2 * kGuard, '\x5A');
    }

    void rowMapping() {
        QCOMPARE(screenBufferIndex(0), 613120);
        QCOMPARE(screenBufferIndex(613120), 0);
        QCOMPARE(screenBufferIndex(1279), 614399);
        QCOMPARE(screenBufferIndex(614399), 1279);
    }

    void wholeScreen_data() {
        QTest::addColumn<int>("maxRead");
        QTest::addColumn<int>("extra");
        QTest::newRow("whole pieces") << 0 << 0;
        QTest::newRow("pieces read as 31 + 31") << 31 << 0;
        QTest::newRow("bytes beyond the screen") << 0 << 100;
    }

    void wholeScreen() {
        QFETCH(int, maxRead);
        QFETCH(int, extra);
        unit->maxRead = maxRead;
        unit->extraAtEnd = extra;
        QList<double> percents;
        int acks = 0;
        CaptureCallbacks callbacks;
        callbacks.progress = [&](double p) { percents.append(p); };
        callbacks.afterAck = [&] { ++acks; };
        QCOMPARE(usb->SendCommand("Q"), 0);
        const CaptureEnd end = receiveScreen(*usb, screenArea(), callbacks);
        QCOMPARE(end, CaptureEnd::Done);

        // The unit's top row is the buffer's last row, and so on.
        const QByteArray buffer(guarded.constData() + kGuard, proto::ScreenBytes);
        for (int row = 0; row < 480; ++row)
            QCOMPARE(buffer.mid(row * 1280, 1280), unit->screen.mid((479 - row) * 1280, 1280));
        QCOMPARE(buffer.at(613120), unit->screen.at(0));
        QCOMPARE(buffer.at(0), unit->screen.at(613120));
        QCOMPARE(guarded.left(kGuard), QByteArray(kGuard, '\x5A'));
        QCOMPARE(guarded.right(kGuard), QByteArray(kGuard, '\x5A'));

        // One "K" per full piece, each sent when the total is a multiple of 62, none after the last piece.
        QCOMPARE(unit->deliveredAtK.size(), 9909);
        QCOMPARE(acks, 9909);
        for (int i = 0; i < unit->deliveredAtK.size(); ++i)
            QCOMPARE(unit->deliveredAtK[i], (i + 1) * 62);

        QStringList shown;
        for (double p : percents)
            shown << QString::asprintf("%.0f", p);
        QCOMPARE(shown, QStringList({"10", "20", "30", "40", "50", "61", "71", "81", "91"}));
    }

    void halfPieceSendsNoAck() {
        // Only 31 bytes come: no "K" may follow, and the receive ends on the silence.
        unit->screen = unit->screen.left(31);
        QCOMPARE(usb->SendCommand("Q"), 0);
        QCOMPARE(receiveScreen(*usb, screenArea()), CaptureEnd::Silent);
        QVERIFY(unit->deliveredAtK.isEmpty());
    }

    void silentUnitEndsAfterTimeout_data() {
        QTest::addColumn<int>("pieces");
        QTest::newRow("nothing at all") << 0;
        QTest::newRow("stops midway") << 5000;
    }

    void silentUnitEndsAfterTimeout() {
        QFETCH(int, pieces);
        unit->stallAfterPieces = pieces;
        QCOMPARE(usb->SendCommand("Q"), 0);
        const uint32_t start = timeGetTime();
        QCOMPARE(receiveScreen(*usb, screenArea()), CaptureEnd::Silent);
        const uint32_t took = timeGetTime() - start;
        QVERIFY2(took >= 150 && took < 150 + 3000, qPrintable(QString::number(took)));
        QCOMPARE(unit->deliveredAtK.size(), pieces);
    }

    void failingLinkEnds_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("queue") << 0;
        QTest::newRow("read") << 1;
        QTest::newRow("write of K") << 2;
    }

    void failingLinkEnds() {
        QFETCH(int, which);
        QCOMPARE(usb->SendCommand("Q"), 0);
        (which == 0 ? unit->failQueue : which == 1 ? unit->failRead : unit->failWrite) = true;
        const uint32_t start = timeGetTime();
        QCOMPARE(receiveScreen(*usb, screenArea()), CaptureEnd::LinkFailed);
        QVERIFY(timeGetTime() - start < 100);
    }

    void header_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("ok");
        QTest::newRow("missing") << -1 << false;
        QTest::newRow("65 bytes") << 65 << false;
        QTest::newRow("66 bytes") << 66 << true;
        QTest::newRow("longer: first 66") << 100 << true;
    }

    void header() {
        QFETCH(int, size);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const QString path = dir.filePath("head.hex");
        QByteArray content;
        for (int i = 0; i < std::max(size, 0); ++i)
            content.append(char(i));
        if (size >= 0) QVERIFY(writeFile(path, content));
        QString error;
        const QByteArray h = readCaptureHeader(path, &error);
        if (ok) {
            QCOMPARE(h, content.left(66));
            QVERIFY(error.isEmpty());
        } else {
            QVERIFY(h.isEmpty());
            QVERIFY2(error.contains("head.hex"), qPrintable(error));
        }
    }

    void captureFile() {
        QTemporaryDir dir;
        const QString head = dir.filePath("head.hex");
        QVERIFY(writeFile(head, bitmapHeader() + "trailing bytes are not copied"));
        const QString out = dir.filePath("0000.bmp");
        QVERIFY(writeFile(out, "an older capture of the same name"));
        // Top-left pixel red, bottom-right blue, in the unit's packing (blue on top, low byte first).
        unit->screen.replace(0, 2, QByteArray("\x1F\x00", 2));
        unit->screen.replace(proto::ScreenBytes - 2, 2, QByteArray("\x00\xF8", 2));
        int requested = 0, received = 0;
        CaptureCallbacks callbacks;
        callbacks.requested = [&] { ++requested; };
        callbacks.received = [&] { ++received; };
        const CaptureEnd end = captureScreen(*usb, head, out, callbacks);
        QCOMPARE(end, CaptureEnd::Done);
        QCOMPARE(requested, 1);
        QCOMPARE(received, 1);
        QCOMPARE(unit->writes().first(), kQ);

        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.size(), CaptureFileBytes);
        QCOMPARE(bytes.left(66), bitmapHeader());
        QCOMPARE(bytes.at(613186), unit->screen.at(0));
        QCOMPARE(bytes.at(66), unit->screen.at(613120));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary left behind

        // A real reader sees the unit's screen the right way up, in its colours.
        const QImage image(out);
        QCOMPARE(image.size(), QSize(640, 480));
        // (Qt widens five bits by a shift: full red reads as 248.)
        QCOMPARE(image.pixelColor(0, 0), QColor(248, 0, 0));
        QCOMPARE(image.pixelColor(639, 479), QColor(0, 0, 248));
    }

    // A stop asked mid-screen, or once the whole screen is in: no "K" after it, and the file of the same name
    // keeps what it held.
    void stopRuleEndsWithoutAckOrFile_data() {
        QTest::addColumn<int>("stopAt"); // the stop rule says yes once the program has read this many bytes
        QTest::addColumn<int>("acks");   // the "K" lines the unit gets
        QTest::newRow("after the first piece") << proto::CapturePiece << 1;
        QTest::newRow("mid-screen") << 100 * proto::CapturePiece << 100;
        QTest::newRow("screen complete, before the file") << proto::ScreenBytes << 9909;
    }
    void stopRuleEndsWithoutAckOrFile() {
        QFETCH(int, stopAt);
        QFETCH(int, acks);
        QTemporaryDir dir;
        const QString head = dir.filePath("head.hex");
        QVERIFY(writeFile(head, bitmapHeader()));
        const QString out = dir.filePath("cap.bmp");
        QVERIFY(writeFile(out, "the capture of yesterday"));
        CaptureCallbacks callbacks;
        callbacks.stopRule = [this, stopAt] { return unit->delivered >= stopAt; };
        QCOMPARE(captureScreen(*usb, head, out, callbacks), CaptureEnd::Stopped);
        QCOMPARE(unit->writes().count(kK), acks);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"cap.bmp", "head.hex"}));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the capture of yesterday"));
    }

    void failedCaptureLeavesNoFile_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<CaptureEnd>("end");
        QTest::newRow("no header") << 0 << CaptureEnd::NoHeader;
        QTest::newRow("Q not sent") << 1 << CaptureEnd::SendFailed;
        QTest::newRow("unit falls silent") << 2 << CaptureEnd::Silent;
        QTest::newRow("folder not writable") << 3 << CaptureEnd::WriteFailed;
    }

    void failedCaptureLeavesNoFile() {
        QFETCH(int, fault);
        QFETCH(CaptureEnd, end);
        QTemporaryDir dir;
        const QString head = dir.filePath("head.hex");
        if (fault != 0) QVERIFY(writeFile(head, bitmapHeader()));
        if (fault == 1) unit->failWrite = true;
        if (fault == 2) unit->stallAfterPieces = 100;
        QString out = dir.filePath("cap.bmp");
        if (fault == 3) out = dir.filePath("no-such-folder/cap.bmp");
        QString error;
        QCOMPARE(captureScreen(*usb, head, out, {}, &error), end);
        QVERIFY(!QFile::exists(out));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 fault == 0 ? QStringList() : QStringList{"head.hex"});
        if (fault == 0) QVERIFY(error.contains("head.hex"));
        if (fault == 0) QVERIFY(unit->writes().isEmpty()); // nothing was asked of the unit
        if (fault == 3) QVERIFY(error.contains("cap.bmp"));
    }

    // The capture as a job: each way it ends as one outcome, and what its observer hears on the way.
    void captureJob_data() {
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<int>("stall");   // pieces sent before the unit falls silent (-1: never)
        QTest::addColumn<int>("stopAt");  // bytes read when the observer says stop (-1: never)
        QTest::addColumn<bool>("outDir"); // the capture's folder exists
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("states"); // R: requested, V: received
        QTest::newRow("done") << true << false << -1 << -1 << true << int(JobEnd::Done) << int(JobStep::Close)
                              << "RV";
        QTest::newRow("no header") << false << false << -1 << -1 << true << int(JobEnd::FileError)
                                   << int(JobStep::Open) << "";
        QTest::newRow("Q not sent") << true << true << -1 << -1 << true << int(JobEnd::LinkLost)
                                    << int(JobStep::Open) << "";
        QTest::newRow("unit falls silent")
            << true << false << 10 << -1 << true << int(JobEnd::TimedOut) << int(JobStep::Run) << "R";
        QTest::newRow("stopped mid-screen") << true << false << -1 << 100 * proto::CapturePiece << true
                                            << int(JobEnd::Stopped) << int(JobStep::Run) << "R";
        QTest::newRow("file not written")
            << true << false << -1 << -1 << false << int(JobEnd::FileError) << int(JobStep::Close) << "RV";
    }
    void captureJob() {
        QFETCH(bool, header);
        QFETCH(bool, failWrite);
        QFETCH(int, stall);
        QFETCH(int, stopAt);
        QFETCH(bool, outDir);
        QTemporaryDir dir;
        const QString head = dir.filePath("head.hex");
        if (header) QVERIFY(writeFile(head, bitmapHeader()));
        const QString out = dir.filePath(outDir ? "cap.bmp" : "missing/cap.bmp");
        unit->failWrite = failWrite;
        unit->stallAfterPieces = stall;
        struct Heard : JobObserver {
            ScreenUnit* unit = nullptr;
            int stopAt = -1, acks = 0;
            QString states;
            QList<int> percents;
            QStringList texts;
            void state(JobState s) override {
                states += s == JobState::Requested ? "R" : s == JobState::Received ? "V" : "?";
            }
            void progress(int p, const QString& t) override {
                percents << p;
                texts << t;
            }
            void betweenLines() override { ++acks; }
            bool stopNow() override { return stopAt >= 0 && unit->delivered >= stopAt; }
        } heard;
        heard.unit = unit;
        heard.stopAt = stopAt;
        const JobOutcome o = runCapture(*usb, head, out, heard);
        QTEST(int(o.end), "end");
        QTEST(int(o.step), "step");
        QTEST(heard.states, "states");
        QCOMPARE(heard.acks, int(unit->writes().count(kK)));
        QCOMPARE(QFile::exists(out), o.end == JobEnd::Done);
        if (o.end == JobEnd::Done) {
            QCOMPARE(o.text, msg::CaptureDone);
            // Every 62000 bytes: the percent truncated for a bar, rounded in the text the windows show.
            QCOMPARE(heard.percents.size(), 9);
            QCOMPARE(heard.percents[5], 60);
            QCOMPARE(heard.texts[5], QStringLiteral("61"));
        }
        if (o.end == JobEnd::FileError)
            QVERIFY2(o.text.contains(header ? "cap.bmp" : "head.hex"), qPrintable(o.text));
        if (o.end == JobEnd::Stopped) QCOMPARE(o.text, QStringLiteral("キャプチャを中断しました"));
    }
};

QTEST_GUILESS_MAIN(TestScreenCapture)
#include "tst_screencapture.moc"
