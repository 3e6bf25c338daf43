// The history job against a scripted unit: every outcome under each fault end, the commands of each stop and
// close byte for byte, the flags it owns, what it tells its observer, and the archive step.
#include "ArchiveReading.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "HistoryJob.h"
#include "JobRecorder.h"
#include "LinkSettings.h"
#include "Messages.h"
#include "Protocol.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kHourlyEmpty = 48; // the unit's oldest slots hold nothing yet

// Plausible records: hourly 11 fields, daily 10, monthly 9, oldest first.
QByteArray record(int slot) {
    QByteArray values;
    for (int k = 0; k < 7; ++k)
        values += "," + QByteArray::number((slot * 7 + k * 13) % 100 / 10.0, 'f', 2);
    if (slot < 768) {
        if (slot < kHourlyEmpty) return "INVALID";
        const QDate d = QDate(2024, 1, 1).addDays(slot / 24);
        return QString::asprintf("%d,%d,%d,%d", d.year(), d.month(), d.day(), slot % 24).toLatin1() + values;
    }
    if (slot < 1171) {
        const QDate d = QDate(2023, 1, 1).addDays(slot - 768);
        return QString::asprintf("%d,%d,%d", d.year(), d.month(), d.day()).toLatin1() + values;
    }
    const int n = slot - 1171;
    return QString::asprintf("%d,%d", 2014 + n / 12, n % 12 + 1).toLatin1() + values;
}

int kindOf(int slot) {
    return slot < 768 ? 0 : slot < 1171 ? 1 : 2;
}

// Per-slot answers other than the slot's record.
const QByteArray kSilent = "<silent>";    // not answered (time-out)
const QByteArray kStop = "<stop>";        // the stop button goes down with this record
const QByteArray kRepeat = "<repeat>";    // the record before it again: a list out of date order
const QByteArray kWriteFails = "<write>"; // the next request cannot be written

// A front end that records what the job tells it.

} // namespace

Q_DECLARE_METATYPE(FaultEnd)
using Answers = QMap<int, QByteArray>;
Q_DECLARE_METATYPE(Answers)

class TestHistoryJob : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;
    std::unique_ptr<QTemporaryDir> dir;
    JobRecorder seen;
    Answers answers;
    QByteArray screenAnswer; ///< the answer to "A0"
    QList<QByteArray> commands;
    bool purgeSkippedInRequests = true, purgedInClose = true;
    QList<QByteArray> answered[3]; ///< the data lines the unit sent, per kind

    void onWrite(ScriptedDriver& d, const QByteArray& bytes) {
        const QByteArray cmd = bytes.mid(CommandPreambleLength).chopped(1);
        commands << cmd;
        if (cmd == "X") {
            d.feed("OK\r\n");
            return;
        }
        if (cmd == "A0") {
            purgedInClose = purgedInClose && SkipRxPurge == 0;
            // Late bytes after the answer: the close's purge takes them before "DM".
            if (!screenAnswer.isEmpty()) d.feed(screenAnswer + "\r\nLATE");
            return;
        }
        if (cmd == "DM") {
            purgedInClose = purgedInClose && SkipRxPurge == 0;
            d.feed("LATE\r\n"); // the unit still talks after its close: the drain takes it
            return;
        }
        if (cmd.size() != 4 || cmd[0] != 'N') return;
        purgeSkippedInRequests = purgeSkippedInRequests && SkipRxPurge == 1;
        const int slot = cmd.mid(1).toInt(nullptr, 16);
        QByteArray line = answers.value(slot, record(slot));
        if (line == kSilent) return;
        if (line == kWriteFails) {
            d.failWrite = true;
            line = record(slot);
        }
        if (line == kStop) {
            seen.stopDown = true;
            line = record(slot);
        }
        if (line == kRepeat) line = record(slot - 1);
        if (line.contains(',')) answered[kindOf(slot)] << line;
        d.feed(line + "\r\n");
    }

    QString file(int kind) const {
        static const char* const suffix[3] = {"日間", "月間", "年間"};
        return dir->filePath(QStringLiteral("out/20240131") + suffix[kind] + ".csv");
    }

    HistoryJobOptions options(FaultEnd faultEnd) const {
        HistoryJobOptions o;
        o.folder = dir->filePath("out");
        o.faultEnd = faultEnd;
        o.allOrNone = faultEnd == FaultEnd::CloseTransfer; // as the command line runs it
        o.today = [] { return QDate(2024, 1, 31); };
        return o;
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 50;
        usb = openScriptedUsb(&drv);
        QVERIFY(usb);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QDir(dir->path()).mkdir("out"));
        seen = JobRecorder{};
        answers.clear();
        screenAnswer = "D";
        commands.clear();
        purgeSkippedInRequests = purgedInClose = true;
        for (auto& list : answered)
            list.clear();
        drv->onWrite = [this](ScriptedDriver& d, const QByteArray& bytes) { onWrite(d, bytes); };
    }

    void cleanup() {
        usb.reset();
        dir.reset();
    }

    void outcomes_data() {
        QTest::addColumn<Answers>("unit");
        QTest::addColumn<FaultEnd>("faultEnd");
        QTest::addColumn<int>("takes");    // the front end's word on the stop (-1: the job's)
        QTest::addColumn<int>("requests"); // "N" commands sent
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<JobStep>("step");
        QTest::addColumn<QString>("text"); // "order": the transfer's order problem, which must be said
        QTest::addColumn<bool>("drained");
        QTest::addColumn<QList<QByteArray>>("tail"); // every command after the record requests
        QTest::addColumn<int>("lost");
        QTest::addColumn<QList<bool>>("files"); // hourly, daily, monthly written

        using L = QList<QByteArray>;
        using F = QList<bool>;
        const L closed{"A0", "DM"}, stopped{"X", "DM"}, none;
        const F all{true, true, true}, no{false, false, false};
        const auto off = FaultEnd::LeaveOffline, close = FaultEnd::CloseTransfer;
        const QByteArray badHour = record(300).left(record(300).indexOf(',', 12)); // too few fields
        for (const FaultEnd fe : {off, close}) {
            const char* const name = fe == off ? "window: " : "command line: ";
            const auto row = [name](const char* what) -> QTestData& {
                return QTest::newRow(qPrintable(name + QString(what)));
            };
            row("every record") << Answers{} << fe << -1 << 1291 << JobEnd::Done << JobStep::Close
                                << msg::HistoryDone << true << closed << 0 << all;
            row("stop in the daily stage")
                << Answers{{900, kStop}} << fe << -1 << 901 << JobEnd::Stopped << JobStep::Run
                << msg::HistoryStopped << true << stopped << 0 << F{fe == off, fe == off, false};
            row("X at the first request")
                << Answers{{0, "X"}} << fe << -1 << 1 << JobEnd::WrongScreen << JobStep::Run
                << msg::SetTransferScreen << true << none << 0 << no;
            row("S: demo mode") << Answers{{1000, "S"}} << fe << -1 << 1001 << JobEnd::Refused << JobStep::Run
                                << msg::HistoryInDemo << true << none << 2 << no;
            row("E: error state") << Answers{{300, "E"}} << fe << -1 << 301 << JobEnd::Refused << JobStep::Run
                                  << msg::HistoryInError << true << closed << 2 << no;
            row("time-out") << Answers{{700, kSilent}} << fe << -1 << 701 << JobEnd::LinkLost << JobStep::Run
                            << QString() << (fe == close) << none << 2 << no;
            row("request not written") << Answers{{399, kWriteFails}} << fe << -1 << 400 << JobEnd::LinkLost
                                       << JobStep::Run << QString() << (fe == close) << none << 2 << no;
            row("X in the daily stage") << Answers{{800, "X"}} << fe << -1 << 801 << JobEnd::LinkLost
                                        << JobStep::Run << QString() << (fe == close) << none << 2 << no;
            // The decision of each front end: offline as before, or a data fault closed on a sound link.
            row("daily list out of order")
                << Answers{{1000, kRepeat}} << fe << -1 << 1291 << JobEnd::DataFault << JobStep::Run
                << "order" << (fe == close) << (fe == close ? closed : none) << 1
                << F{fe == off, false, false};
            // Which wins where both happened: the window is offline already, the command line names the
            // screen.
            row("hourly list out of order, then X")
                << Answers{{97, kRepeat}, {100, "X"}} << fe << -1 << 101
                << (fe == off ? JobEnd::DataFault : JobEnd::WrongScreen) << JobStep::Run
                << (fe == off ? QString("order") : msg::SetTransferScreen) << (fe == close) << none << 1
                << no;
            row("malformed record") << Answers{{300, badHour}} << fe << -1 << 1291 << JobEnd::DataFault
                                    << JobStep::Close
                                    << QStringLiteral("本体から受け取った記録のうち1件が正しくありません（フ"
                                                      "ァイルには受け取ったまま書いています）:")
                                    << true << closed << 0 << all;
        }
        // The window's stop button decides: pressed after a failure it still stops; pressed while offline
        // not.
        QTest::newRow("window: stop taken after a time-out")
            << Answers{{700, kSilent}} << off << 1 << 701 << JobEnd::Stopped << JobStep::Run
            << msg::HistoryStopped << true << L{"DM"} << 2 << no;
        QTest::newRow("window: stop not taken")
            << Answers{{900, kStop}} << off << 0 << 901 << JobEnd::Done << JobStep::Close << msg::HistoryDone
            << true << L{"X", "A0", "DM"} << 0 << F{true, true, false};
        QTest::newRow("A0 answered another screen: no DM")
            << Answers{} << off << -1 << 1291 << JobEnd::Done << JobStep::Close << msg::HistoryDone << true
            << L{"A0"} << 0 << all;
    }

    void outcomes() {
        QFETCH(Answers, unit);
        QFETCH(FaultEnd, faultEnd);
        QFETCH(int, takes);
        QFETCH(QList<QByteArray>, tail);
        answers = unit;
        seen.takes = takes;
        if (tail == QList<QByteArray>{"A0"}) screenAnswer = "P";

        HistoryTransferJob job(*usb, options(faultEnd), seen);
        const JobOutcome out = job.run();

        QTEST(out.end, "end");
        QTEST(out.step, "step");
        QFETCH(QString, text);
        if (text == "order") {
            QVERIFY(!job.transfer().orderProblem.isEmpty());
            QCOMPARE(out.text, job.transfer().orderProblem);
        } else {
            QCOMPARE(out.text, text);
        }
        QTEST(out.drained, "drained");
        // Drained: nothing the unit said after its last answer waits for the next command's reader.
        if (out.drained) QCOMPARE(drv->queued(), 0);
        QTEST(seen.lost, "lost");

        QList<QByteArray> requests, after;
        for (const QByteArray& c : commands)
            (c.size() == 4 && c[0] == 'N' && after.isEmpty() ? requests : after) << c;
        QTEST(int(requests.size()), "requests");
        for (qsizetype i = 0; i < requests.size(); ++i)
            QCOMPARE(requests[i], QString::asprintf("N%03X", int(i)).toLatin1());
        QCOMPARE(after, tail);
        // Each command framed once, nothing else on the wire.
        QCOMPARE(drv->writes().size(), commands.size());
        for (const QByteArray& w : drv->writes())
            QVERIFY(w.startsWith(CommandPreamble) && w.endsWith('\r'));

        // SkipRxPurge is the job's: set for the requests, cleared for the close and after.
        QVERIFY(purgeSkippedInRequests);
        QVERIFY(purgedInClose);
        QCOMPARE(int(SkipRxPurge), 0);
        // Every record read, none stopped: HistoryComplete and Received; the progress through 100.
        const bool everyRecord = requests.size() == 1291 && !after.contains("X");
        QCOMPARE(int(HistoryComplete), everyRecord ? 1 : 0);
        QCOMPARE(seen.states, everyRecord ? QList{JobState::Received} : QList<JobState>{});
        if (requests.size() == 1291) {
            QCOMPARE(seen.texts.size(), 11);
            QCOMPARE(seen.texts.last(), QStringLiteral("100 ％完了"));
        }

        QFETCH(QList<bool>, files);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(QFile::exists(file(k)), files[k]);
            if (!files[k]) continue;
            QFile f(file(k));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = f.readAll().split('\n');
            // Two header lines, the unit's lines as sent, each ended by CR LF.
            QCOMPARE(lines.size() - 3, answered[k].size());
            for (qsizetype i = 0; i < answered[k].size(); ++i)
                QCOMPARE(lines[i + 2], answered[k][i] + "\r");
        }
    }

    // The archive step: only a complete transfer of sound records goes in, read back from the archive
    // itself; any other adds nothing and says why.
    void archiveStep_data() {
        QTest::addColumn<Answers>("unit");
        QTest::addColumn<bool>("archiveIsFile"); // the archive's folder is taken by a file
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<QString>("text"); // "error": the merge's error, which names the folder
        const QByteArray badHour = record(300).left(record(300).indexOf(',', 12));
        QTest::newRow("complete: merged") << Answers{} << false << JobEnd::Done << QString();
        QTest::newRow("stopped: nothing added")
            << Answers{{900, kStop}} << false << JobEnd::Refused << msg::ArchiveNotComplete;
        QTest::newRow("list out of order: nothing added")
            << Answers{{1000, kRepeat}} << false << JobEnd::Refused << msg::ArchiveNotComplete;
        QTest::newRow("malformed record: nothing added")
            << Answers{{300, badHour}} << false << JobEnd::Refused << msg::ArchiveMalformed;
        QTest::newRow("archive cannot be made") << Answers{} << true << JobEnd::FileError << QString("error");
    }

    void archiveStep() {
        QFETCH(Answers, unit);
        QFETCH(bool, archiveIsFile);
        answers = unit;
        const QString archive = dir->filePath("archive");
        if (archiveIsFile) {
            QFile f(archive);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        HistoryJobOptions o = options(FaultEnd::CloseTransfer);
        o.archive = archive;
        HistoryTransferJob job(*usb, o, seen);
        job.run();

        QVERIFY(job.archived().has_value());
        const TransferArchive& a = *job.archived();
        QTEST(a.outcome.end, "end");
        QFETCH(QString, text);
        if (text == "error") {
            QVERIFY2(a.outcome.text.contains(QDir::toNativeSeparators(archive)), qPrintable(a.outcome.text));
            QCOMPARE(a.outcome.text, a.archive.error);
            return;
        }
        QCOMPARE(a.outcome.text, text);
        if (a.outcome.end != JobEnd::Done) {
            QVERIFY(!QFileInfo::exists(archive));
            return;
        }
        // Every line the unit sent, in the database and in its view.
        const ArchiveResult held = readArchive(archive), view = readArchiveView(archive);
        QVERIFY2(held.ok && view.ok, qPrintable(held.error + view.error));
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(held.kinds[size_t(k)].lines, answered[k]);
            QCOMPARE(view.kinds[size_t(k)].lines, answered[k]);
            QCOMPARE(a.archive.counts[size_t(k)].added, qint64(answered[k].size()));
        }
        // Its time is the transfer's newest hour.
        const QList<ArchiveInput> inputs = transferArchiveInputs(job.transfer());
        QCOMPARE(held.kinds[0].transfers.value(0), *historyRecordKey(HistoryHourly, answered[0].last()));
        QCOMPARE(inputs[2].transfer, inputs[0].transfer);
    }

    // Without an archive named, the step does nothing.
    void noArchiveNoStep() {
        HistoryTransferJob job(*usb, options(FaultEnd::LeaveOffline), seen);
        QCOMPARE(job.run().end, JobEnd::Done);
        QVERIFY(!job.archived().has_value());
    }
};

QTEST_GUILESS_MAIN(TestHistoryJob)
#include "tst_historyjob.moc"
