// The tool's writes and diagnostics as jobs against a scripted unit: each outcome (end, step, text), the
// bytes of each announcement, stream and close, what the observer hears, and AwaitingReply after the end.
#include "DiagnosticJobs.h"
#include "Flags.h"
#include "FontStream.h"
#include "FtdiUSB.h"
#include "JobRecorder.h"
#include "LinkSettings.h"
#include "Messages.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"
#include "WriteJobs.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(WriteEnd)

namespace {

using Bytes = QList<QByteArray>;

QByteArray framed(const QByteArray& text) {
    return QByteArray(CommandPreamble) + text + '\r';
}

QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    return img;
}

// Everything a job tells, with AwaitingReply as each stream block found it.
struct Heard : WriteObserver {
    QStringList lines, logs;
    QList<int> percents;
    int between = 0;
    void line(const QString& text) override { lines << text; }
    void betweenLines() override { ++between; }
    void progress(int percent, const QString&) override { percents << percent; }
    void logLine(const QString& line) override { logs << line; }
};

} // namespace

class TestWriteJobs : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;
    QTemporaryDir dir;
    QList<int> awaitingAtBlock; ///< AwaitingReply when each block went out

    /// Command lines answered with `lines` (CR LF added) and raw bytes; the k-th block of blockSize (from 1)
    /// with blockAnswer(k); stopAt: StopRequested set once block stopAt is answered.
    void unitAnswers(QMap<QByteArray, Bytes> lines, std::function<QByteArray(int)> blockAnswer = {},
                     int stopAt = 0, QMap<QByteArray, QByteArray> raw = {}) {
        drv->onWrite = [this, lines, raw, blockAnswer, stopAt, k = 0](ScriptedDriver& d,
                                                                      const QByteArray& bytes) mutable {
            if (bytes.startsWith(CommandPreamble)) {
                const QByteArray t = bytes.mid(CommandPreambleLength).chopped(1);
                d.feed(raw.value(t));
                for (const QByteArray& l : lines.value(t))
                    d.feed(l + "\r\n");
                return;
            }
            ++k;
            awaitingAtBlock << int(AwaitingReply);
            d.feed(blockAnswer ? blockAnswer(k) : QByteArray("OK\r\n"));
            if (k == stopAt) StopRequested = 1;
        };
    }

    QString fontFile(qint64 size) {
        const QString path = dir.filePath(QStringLiteral("font-%1.fontbin").arg(size));
        QFile f(path);
        QByteArray bytes(size, '\0');
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char(i * 13);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != size) return QString();
        return path;
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 60;
        usb = openScriptedUsb(&drv);
        QVERIFY(usb);
        awaitingAtBlock.clear();
    }

    void outcomeTable_data() {
        QTest::addColumn<WriteEnd>("write");
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<bool>("ownText"); // the text is the write's message (else the stopped message)
        QTest::newRow("done") << WriteEnd::Done << JobEnd::Done << true;
        QTest::newRow("stopped") << WriteEnd::Stopped << JobEnd::Stopped << false;
        QTest::newRow("file error") << WriteEnd::FileError << JobEnd::FileError << true;
        QTest::newRow("odd font") << WriteEnd::OddFont << JobEnd::DataFault << true;
        QTest::newRow("empty font") << WriteEnd::EmptyFont << JobEnd::DataFault << true;
        QTest::newRow("wrong size") << WriteEnd::WrongSize << JobEnd::DataFault << true;
        QTest::newRow("not sent") << WriteEnd::SendFailed << JobEnd::LinkLost << true;
        QTest::newRow("link failed") << WriteEnd::LinkFailed << JobEnd::LinkLost << true;
        QTest::newRow("silent") << WriteEnd::Silent << JobEnd::TimedOut << true;
        QTest::newRow("refused") << WriteEnd::Refused << JobEnd::Refused << true;
    }
    void outcomeTable() {
        QFETCH(WriteEnd, write);
        QFETCH(bool, ownText);
        const QString message = QStringLiteral("その書き込みの文");
        const JobOutcome out = writeJobOutcome({write, message}, JobStep::Run);
        QTEST(out.end, "end");
        QCOMPARE(out.step, JobStep::Run);
        QCOMPARE(out.text, ownText ? message : msg::WriteStopped);
    }

    // A 64 x 2 picture: the announcement, then two blocks of 64 pixels.
    void pictureJob_data() {
        QTest::addColumn<Bytes>("announce"); // the unit's lines to "W05"
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<QByteArray>("refuse"); // the answer to block 1
        QTest::addColumn<int>("stopAt");        // -1: a stop before the stream; k: after block k
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<JobStep>("step");
        QTest::addColumn<Bytes>("written"); // command lines, and "<block>" for each block
        QTest::addColumn<int>("lines");     // announcement lines heard
        const Bytes ok{"W05 64x2 256 BYTES", "?"};
        const QByteArray b("<block>"), c = framed("W05");
        QTest::newRow("done") << ok << false << QByteArray("OK") << 0 << JobEnd::Done << JobStep::Close
                              << Bytes{c, b, b} << 2;
        QTest::newRow("no size stated") << Bytes{"?"} << false << QByteArray("OK") << 0 << JobEnd::Done
                                        << JobStep::Close << Bytes{c, b, b} << 1;
        QTest::newRow("announcement silent") << Bytes{"W05"} << false << QByteArray("OK") << 0
                                             << JobEnd::TimedOut << JobStep::Open << Bytes{c} << 1;
        QTest::newRow("announcement not sent")
            << ok << true << QByteArray("OK") << 0 << JobEnd::LinkLost << JobStep::Open << Bytes{} << 0;
        // Another size: no pixel, the unit's stream closed with an empty command line.
        QTest::newRow("other size") << Bytes{"W05 10x10 200 BYTES", "?"} << false << QByteArray("OK") << 0
                                    << JobEnd::DataFault << JobStep::Open << Bytes{c, framed("")} << 2;
        QTest::newRow("block refused")
            << ok << false << QByteArray("X") << 0 << JobEnd::Refused << JobStep::Run << Bytes{c, b, b} << 2;
        QTest::newRow("stop before the stream")
            << ok << false << QByteArray("OK") << -1 << JobEnd::Stopped << JobStep::Open << Bytes{c} << 2;
        QTest::newRow("stop after block 1")
            << ok << false << QByteArray("OK") << 1 << JobEnd::Stopped << JobStep::Run << Bytes{c, b} << 2;
    }
    void pictureJob() {
        QFETCH(Bytes, announce);
        QFETCH(bool, failWrite);
        QFETCH(QByteArray, refuse);
        QFETCH(int, stopAt);
        QFETCH(Bytes, written);
        unitAnswers(
            {{"W05", announce}}, [refuse](int k) { return (k == 1 ? refuse : QByteArray("OK")) + "\r\n"; },
            stopAt);
        drv->failWrite = failWrite;
        Heard heard;
        PictureWriteJob job(*usb, "W05", heard);
        JobOutcome out = job.announce(QSize(64, 2));
        if (out.end == JobEnd::Done) {
            QCOMPARE(out.step, JobStep::Open);
            if (stopAt < 0) StopRequested = 1;
            out = job.send(picture(64, 2));
        }
        QTEST(out.end, "end");
        QTEST(out.step, "step");
        if (out.end != JobEnd::Done) QVERIFY(!out.text.isEmpty());
        if (out.end == JobEnd::Stopped) QCOMPARE(out.text, msg::WriteStopped);
        Bytes sent;
        for (const QByteArray& w : drv->writes())
            sent << (w.startsWith(CommandPreamble) ? w : QByteArray("<block>"));
        QCOMPARE(sent, written);
        QTEST(int(heard.lines.size()), "lines");
        QCOMPARE(heard.between, heard.lines.size()); // events run after each announcement line
        QCOMPARE(int(AwaitingReply), 0);
        // The photo view leaves the mouse to the stream while it runs.
        for (int awaiting : awaitingAtBlock)
            QCOMPARE(awaiting, 1);
    }

    // The icon sets' announcement lets no events run; the stream's progress reaches the observer.
    void iconSetWithoutEvents() {
        unitAnswers({{"IW", {"IW 64x40 5120 BYTES", "?"}}});
        Heard heard;
        PictureWriteJob job(*usb, "IW", heard);
        QCOMPARE(job.announce(QSize(64, 40), false).end, JobEnd::Done);
        QCOMPARE(heard.lines, (QStringList{"IW 64x40 5120 BYTES", "?"}));
        QCOMPARE(heard.between, 0);
        QCOMPARE(job.send(picture(64, 40)).end, JobEnd::Done);
        // Every 1000 pixels of 2560.
        QCOMPARE(heard.percents, (QList<int>{39, 78}));
        QCOMPARE(drv->writes().size(), 1 + 40);
    }

    void fontJob_data() {
        QTest::addColumn<qint64>("size"); // -1: no file
        QTest::addColumn<Bytes>("announce");
        QTest::addColumn<QByteArray>("refuse");
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<JobStep>("step");
        QTest::addColumn<QList<int>>("blocks"); // sizes of the stream's writes
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QList<int>>("percents");
        const Bytes ok{"FONT", "?"};
        using I = QList<int>;
        // 150 words: a first block of 65, one of 64, then 21 without an answer.
        QTest::newRow("done") << qint64(300) << ok << QByteArray("OK") << JobEnd::Done << JobStep::Close
                              << I{130, 128, 42} << QStringList{"0"} << I{0};
        QTest::newRow("counted at 10000 words")
            << qint64(20002) << ok << QByteArray("OK") << JobEnd::Done << JobStep::Close << I()
            << QStringList{"0", "10000"} << I{0, 99};
        QTest::newRow("block refused") << qint64(300) << ok << QByteArray("X") << JobEnd::Refused
                                       << JobStep::Run << I{130, 128, 42} << QStringList{"0"} << I{0};
        QTest::newRow("announcement silent")
            << qint64(300) << Bytes{"FONT"} << QByteArray("OK") << JobEnd::TimedOut << JobStep::Open << I{}
            << QStringList{} << I{};
        QTest::newRow("odd length") << qint64(301) << ok << QByteArray("OK") << JobEnd::DataFault
                                    << JobStep::Open << I{} << QStringList{} << I{};
        QTest::newRow("empty") << qint64(0) << ok << QByteArray("OK") << JobEnd::DataFault << JobStep::Open
                               << I{} << QStringList{} << I{};
        QTest::newRow("no file") << qint64(-1) << ok << QByteArray("OK") << JobEnd::FileError << JobStep::Open
                                 << I{} << QStringList{} << I{};
    }
    void fontJob() {
        QFETCH(qint64, size);
        QFETCH(Bytes, announce);
        QFETCH(QByteArray, refuse);
        QFETCH(QList<int>, blocks);
        const QString path = size < 0 ? dir.filePath(QStringLiteral("none.fontbin")) : fontFile(size);
        QVERIFY(!path.isEmpty());
        unitAnswers({{fontCommand(size), announce}},
                    [refuse](int k) { return (k == 1 ? refuse : QByteArray("OK")) + "\r\n"; });
        Heard heard;
        const JobOutcome out = fontWriteJob(*usb, path, heard, false);
        QTEST(out.end, "end");
        QTEST(out.step, "step");
        if (out.end != JobEnd::Done) QVERIFY(!out.text.isEmpty());
        QTEST(heard.logs, "logs");
        QTEST(heard.percents, "percents");
        const Bytes writes = drv->writes();
        const bool announced = size > 0 && size % 2 == 0;
        QCOMPARE(writes.isEmpty() ? QByteArray() : writes.first(),
                 announced ? framed(fontCommand(size)) : QByteArray());
        if (!blocks.isEmpty()) {
            QList<int> sizes;
            for (const QByteArray& w : writes.mid(1))
                sizes << int(w.size());
            QCOMPARE(sizes, blocks);
        }
        QCOMPARE(int(AwaitingReply), 0);
    }

    void diagnostic_data() {
        QTest::addColumn<int>("reading");
        QTest::addColumn<Bytes>("answer");
        QTest::addColumn<bool>("events");
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("between");
        const QString silent = noAnswerText(TFtdiUSB::WaitEnd::Timeout);
        QTest::newRow("one line") << int(DiagReading::Single) << Bytes{"PR05 OK"} << false << JobEnd::Done
                                  << QStringList{"PR05 OK"} << 0;
        QTest::newRow("one line, silent")
            << int(DiagReading::Single) << Bytes{} << false << JobEnd::TimedOut << QStringList{silent} << 0;
        QTest::newRow("list") << int(DiagReading::List) << Bytes{"a", "b", "?"} << true << JobEnd::Done
                              << QStringList{"a", "b", "?"} << 3;
        QTest::newRow("list, frozen window") << int(DiagReading::List) << Bytes{"a", "?"} << false
                                             << JobEnd::Done << QStringList{"a", "?"} << 0;
        QTest::newRow("list cut short") << int(DiagReading::List) << Bytes{"a"} << true << JobEnd::TimedOut
                                        << QStringList{"a", silent} << 1;
        QTest::newRow("version without its end") << int(DiagReading::ListWithoutEnd) << Bytes{"V1.0", "?"}
                                                 << false << JobEnd::Done << QStringList{"V1.0"} << 0;
        QTest::newRow("nothing read")
            << int(DiagReading::None) << Bytes{"late"} << false << JobEnd::Done << QStringList{} << 0;
    }
    void diagnostic() {
        QFETCH(int, reading);
        QFETCH(Bytes, answer);
        QFETCH(bool, events);
        unitAnswers({{"PR05", answer}});
        Heard heard;
        const JobOutcome out = diagnosticJob(*usb, "PR05", DiagReading(reading), heard, events);
        QTEST(out.end, "end");
        QTEST(heard.lines, "lines");
        QTEST(heard.between, "between");
        QCOMPARE(drv->writes(), Bytes{framed("PR05")});
        // A list the unit left unfinished does not keep the photo view from the mouse.
        QCOMPARE(int(AwaitingReply), 0);
    }

    // Any command line (kestrova-cli send): its lines as sent, up to "?", or the one line of a command that
    // answers with one.
    void command_data() {
        QTest::addColumn<Bytes>("answer");
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<JobStep>("step");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("list") << Bytes{"a", "b", "?"} << false << JobEnd::Done << JobStep::Close
                              << QStringList{"a", "b", "?"};
        QTest::newRow("one line") << Bytes{"0,1,0,0,0"} << false << JobEnd::Done << JobStep::Close
                                  << QStringList{"0,1,0,0,0"};
        QTest::newRow("silent") << Bytes{} << false << JobEnd::TimedOut << JobStep::Run << QStringList{};
        QTest::newRow("not sent") << Bytes{"a", "?"} << true << JobEnd::LinkLost << JobStep::Open
                                  << QStringList{};
    }
    void command() {
        QFETCH(Bytes, answer);
        QFETCH(bool, failWrite);
        unitAnswers({{"E", answer}});
        drv->failWrite = failWrite;
        Heard heard;
        const JobOutcome out = commandJob(*usb, "E", heard);
        QTEST(out.end, "end");
        QTEST(out.step, "step");
        QTEST(heard.lines, "lines");
        QCOMPARE(drv->writes(), failWrite ? Bytes{} : Bytes{framed("E")});
        QCOMPARE(int(AwaitingReply), 0);
    }

    void dump_data() {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<Bytes>("list");
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<bool>("badFolder");
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<JobStep>("step");
        QTest::addColumn<Bytes>("written");
        const QByteArray full(8192, '\x5A');
        const Bytes both{framed("XB"), framed("XA")};
        QTest::newRow("done") << full << Bytes{"XA 1", "?"} << false << false << JobEnd::Done
                              << JobStep::Close << both;
        QTest::newRow("block short") << QByteArray(100, 'x') << Bytes{"?"} << false << false
                                     << JobEnd::TimedOut << JobStep::Run << Bytes{framed("XB")};
        QTest::newRow("list cut") << full << Bytes{"XA 1"} << false << false << JobEnd::TimedOut
                                  << JobStep::Run << both;
        QTest::newRow("not sent") << full << Bytes{"?"} << true << false << JobEnd::LinkLost << JobStep::Open
                                  << Bytes{};
        QTest::newRow("folder missing")
            << full << Bytes{"?"} << false << true << JobEnd::FileError << JobStep::Close << both;
    }
    void dump() {
        QFETCH(QByteArray, block);
        QFETCH(Bytes, list);
        QFETCH(bool, failWrite);
        QFETCH(bool, badFolder);
        QTemporaryDir own;
        const QString folder = badFolder ? own.filePath(QStringLiteral("none")) : own.path();
        unitAnswers({{"XA", list}}, {}, 0, {{"XB", block}});
        drv->failWrite = failWrite;
        Heard heard;
        const QDateTime at(QDate(2024, 1, 31), QTime(15, 30, 45));
        const JobOutcome out = dumpJob(*usb, folder, heard, at);
        QTEST(out.end, "end");
        QTEST(out.step, "step");
        QTEST(drv->writes(), "written");
        const QString file = QDir(own.path()).filePath(QStringLiteral("20240131153045.csv"));
        if (out.end == JobEnd::Done) {
            QCOMPARE(out.text, file);
            QVERIFY(QFile::exists(file));
            QCOMPARE(heard.lines, (QStringList{"XA 1", "?"}));
        } else {
            QVERIFY(!out.text.isEmpty());
            QVERIFY(QDir(own.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        }
        QCOMPARE(int(AwaitingReply), 0);
    }

    // A bulk write whose first file is missing: nothing is sent, the file is named.
    void bulkWithoutFiles() {
        unitAnswers({});
        QTemporaryDir empty;
        Heard heard;
        BulkStep step;
        step.kind = BulkStep::Demo;
        AwaitingReply = 1;
        const JobOutcome out = bulkWriteJob(*usb, empty.path(), heard, false, &step);
        QCOMPARE(out.end, JobEnd::FileError);
        QVERIFY2(out.text.contains(QStringLiteral("0.bmp")), qPrintable(out.text));
        QCOMPARE(int(step.kind), int(BulkStep::Part));
        QCOMPARE(step.number, 0);
        QVERIFY(drv->writes().isEmpty());
        QCOMPARE(int(AwaitingReply), 0);
    }
};

QTEST_GUILESS_MAIN(TestWriteJobs)
#include "tst_writejobs.moc"
