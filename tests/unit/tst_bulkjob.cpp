// The bulk write as a job against the virtual unit: each end as its outcome (end, step, text), what the
// observer hears, the commands the unit received, and AwaitingReply after the end.
#include "Flags.h"
#include "FontStream.h"
#include "FtdiUSB.h"
#include "JobRecorder.h"
#include "LinkSettings.h"
#include "Messages.h"
#include "OpenSequence.h"
#include "SharedFlags.h"
#include "SimBackend.h"
#include "VirtualUnit.h"
#include "WriteJobs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool copySamples(const QString& to) {
    const QDir data(qEnvironmentVariable("KESTROVA_DATA_DIR"));
    if (!QDir(to).mkpath(QStringLiteral("parts"))) return false;
    const QStringList parts = QDir(data.filePath(QStringLiteral("parts"))).entryList(QDir::Files);
    for (const QString& name : parts)
        if (!QFile::copy(data.filePath(QStringLiteral("parts/") + name),
                         to + QStringLiteral("/parts/") + name))
            return false;
    return !parts.isEmpty() && QFile::copy(data.filePath(FontFileName), to + QLatin1Char('/') + FontFileName);
}

// What the job tells; StopRequested set once the log reaches stopAt.
struct Heard : WriteObserver {
    QStringList logs;
    int lines = 0, stamps = 0, pictures = 0;
    QList<int> slots;
    QString stopAt;
    void line(const QString&) override { ++lines; }
    void timeStamp() override { ++stamps; }
    void pictureLoaded(const QImage&) override { ++pictures; }
    void targetSlot(int slot) override { slots << slot; }
    void logLine(const QString& line) override {
        logs << line;
        if (line == stopAt) StopRequested = 1;
    }
};

} // namespace

class TestBulkJob : public QObject {
    Q_OBJECT

    std::unique_ptr<TFtdiUSB> usb;
    std::unique_ptr<QTemporaryDir> dir;

    VirtualUnit& unit() { return simUnit(); }

private Q_SLOTS:
    void initTestCase() {
        registerSimBackend();
        QVERIFY2(!qEnvironmentVariable("KESTROVA_DATA_DIR").isEmpty(), "KESTROVA_DATA_DIR is not set");
    }

    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 1500;
        linkSettings().deviceAddress = "sim";
        unit().reset();
        usb = std::make_unique<TFtdiUSB>();
        QCOMPARE(openUnitDevice(*usb), OpenOutcome::Accepted);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(copySamples(dir->path()));
        unit().clearReceivedLines();
    }

    void cleanup() { usb.reset(); }

    void outcomes_data() {
        QTest::addColumn<QString>("change"); // "odd font", "small 7", "data screen" or nothing
        QTest::addColumn<QString>("stopAt"); // the log line after which StopRequested is set
        QTest::addColumn<bool>("stoppable");
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<JobStep>("step");
        QTest::addColumn<int>("received"); // command lines the unit received
        QTest::newRow("done") << ""
                              << "" << false << JobEnd::Done << JobStep::Close << 24;
        QTest::newRow("stopped after part 2") << ""
                                              << "完了:2" << true << JobEnd::Stopped << JobStep::Run << 3;
        // The tool's bulk write cannot be stopped.
        QTest::newRow("not stoppable") << ""
                                       << "完了:2" << false << JobEnd::Done << JobStep::Close << 24;
        QTest::newRow("odd font") << "odd font"
                                  << "" << false << JobEnd::DataFault << JobStep::Run << 22;
        QTest::newRow("part 7 of another size") << "small 7"
                                                << "" << false << JobEnd::DataFault << JobStep::Run << 8;
        QTest::newRow("demo on another screen") << "data screen"
                                                << "" << false << JobEnd::Refused << JobStep::Run << 24;
    }
    void outcomes() {
        QFETCH(QString, change);
        QFETCH(QString, stopAt);
        QFETCH(bool, stoppable);
        QFETCH(JobEnd, end);
        if (change == "odd font") {
            QFile f(dir->filePath(FontFileName));
            QVERIFY(f.open(QIODevice::Append));
            f.write("!", 1);
        } else if (change == "small 7") {
            QImage small(10, 10, QImage::Format_RGB32);
            small.fill(Qt::red);
            QVERIFY(small.save(dir->filePath(partFileName(7)), "BMP"));
        } else if (change == "data screen") {
            unit().setMode(ScreenMode::DataTransfer);
        }
        Heard heard;
        heard.stopAt = stopAt;
        const JobOutcome out = bulkWriteJob(*usb, dir->path(), heard, stoppable);
        QCOMPARE(out.end, end);
        QTEST(out.step, "step");
        QTEST(int(unit().receivedLines().size()), "received");
        QCOMPARE(int(AwaitingReply), 0);
        if (end == JobEnd::Stopped) QCOMPARE(out.text, msg::WriteStopped);
        if (end != JobEnd::Done && end != JobEnd::Stopped) QVERIFY(!out.text.isEmpty());
        if (end == JobEnd::Done) {
            QVERIFY(out.text.isEmpty());
            QCOMPARE(heard.logs.first(), QStringLiteral("開始:0"));
            QVERIFY(heard.logs.contains(FontDoneLabel));
            QCOMPARE(heard.logs.last(), QStringLiteral("demo終了"));
            QCOMPARE(heard.lines, 20 * 2 + 2); // the unit's line and "?" of every "W" and "L"
            QCOMPARE(heard.pictures, 23);
            QCOMPARE(heard.slots, QList<int>{5});
            QVERIFY(heard.stamps > 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestBulkJob)
#include "tst_bulkjob.moc"
