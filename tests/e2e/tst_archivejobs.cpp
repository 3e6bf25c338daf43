// The archive as nightly jobs use it: kestrova-cli history --archive against virtual units whose clocks are
// days apart, archive runs killed or failing mid-write, and two writers at once.
#include "HistoryWriting.h"
#include "UnitProcess.h"

#include "ArchiveLock.h"
#include "HistoryArchive.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <csignal>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The data lines of a history file (no header), as the archive reads it.
QList<QByteArray> dataLines(const QString& path) {
    HistoryFileData data;
    QString error;
    if (!readHistoryFile(path, &data, &error)) qWarning("%s", qPrintable(error));
    return data.records.lines;
}

QJsonObject reportOf(const QString& json, const QString& source, const QString& kind) {
    for (const QJsonValue& r : QJsonDocument::fromJson(json.toUtf8()).object()["reports"].toArray())
        if (r.toObject()["source"].toString() == source) return r.toObject()[kind].toObject();
    return {};
}

// One transfer from a virtual unit set to clock, merged into adir; the export files go into a folder of their
// own.
e2e::CliRun transfer(const QString& clock, const QString& adir, QString* exportDir,
                     const QStringList& extra = {}) {
    e2e::UnitProcess unit;
    if (!unit.start({"--mode", "data", "--clock", clock})) return {};
    *exportDir = adir + QStringLiteral("-exports/") + QString(clock).replace(':', '-');
    QDir().mkpath(*exportDir);
    return e2e::runProgram(
        unit.address(), QStringList{"history", *exportDir, "--archive", adir, "--json"} + extra, *exportDir);
}

// kestrova-cli archive run under a file-size limit (in 1 KiB blocks), so that writing the merged files fails
// part-way: with SIGXFSZ at its default the kernel kills the program, ignored the write fails with EFBIG.
QProcess::ExitStatus archiveUnderLimit(const QString& adir, const QStringList& files, int blocks, bool killed,
                                       int* exitCode) {
    QProcess p;
    const QString script = QStringLiteral("%1ulimit -f %2; exec \"$0\" \"$@\"")
                               .arg(killed ? QString() : QStringLiteral("trap '' XFSZ; "))
                               .arg(blocks);
    p.start(QStringLiteral("bash"), QStringList{"-c", script, e2e::cliProgram(), "archive", adir} + files);
    p.waitForFinished(e2e::kRunLimitMs);
    *exitCode = p.exitCode();
    return p.exitStatus();
}

// Hourly lines of every hour from the first day up to (not including) the first of January of year `until`.
QList<QByteArray> hoursUntil(const QDate& first, int until) {
    QList<QByteArray> hours;
    for (QDate d = first; d.year() < until; d = d.addDays(1))
        for (int h = 0; h < 24; ++h)
            hours.append(QStringLiteral("%1,%2,%3,%4,1.00,0.50,0.50,0.00,0.00,0.0,0.0")
                             .arg(d.year())
                             .arg(d.month())
                             .arg(d.day())
                             .arg(h)
                             .toLatin1());
    return hours;
}

} // namespace

class TestArchiveJobs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(e2e::unitProgram()), qPrintable(e2e::unitProgram()));
        QVERIFY2(QFileInfo::exists(e2e::cliProgram()), qPrintable(e2e::cliProgram()));
    }

    // Two transfers 2 days 19 hours apart: the archive holds the first one's older hours and all of the
    // second; the hour, day and month that were still counting at the first transfer are replaced.
    void twoTransfersOverlap_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("identical");
        QTest::addColumn<int>("replaced");
        QTest::addColumn<QString>("last");
        // 768 hourly slots, the oldest 6 empty: 762 hours up to the clock's; 67 hours later, 695 of them
        // overlap.
        QTest::newRow("hourly") << "hourly"
                                << "hourly.csv" << 67 << 694 << 1 << "2024-06-13 09:00";
        // 393 days up to the clock's day; 3 days later.
        QTest::newRow("daily") << "daily"
                               << "daily.csv" << 3 << 389 << 1 << "2024-06-13";
        // 96 months up to the clock's month: the same months, June still counting.
        QTest::newRow("monthly") << "monthly"
                                 << "monthly.csv" << 0 << 95 << 1 << "2024-06";
    }
    void twoTransfersOverlap() {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(int, added);
        QFETCH(int, identical);
        QFETCH(int, replaced);
        QFETCH(QString, last);
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        QString first, second;
        const e2e::CliRun a = transfer("2024-06-10T14:30", adir, &first);
        QVERIFY2(a.ended && a.exitCode == 0, qPrintable(a.err));
        const QByteArray afterFirst = readAll(QDir(adir).filePath(file));
        const e2e::CliRun b = transfer("2024-06-13T09:15", adir, &second);
        QVERIFY2(b.ended && b.exitCode == 0, qPrintable(b.err));

        const QJsonObject merged = reportOf(b.out, "archive", kind);
        QCOMPARE(merged["merge"].toObject()["added"].toInt(), added);
        QCOMPARE(merged["merge"].toObject()["identical"].toInt(), identical);
        QCOMPARE(merged["merge"].toObject()["replaced"].toInt(), replaced);
        QCOMPARE(merged["last"].toString(), last);
        QCOMPARE(merged["missing"].toInt(), 0);
        QCOMPARE(reportOf(b.out, "transfer", kind)["last"].toString(), last);

        // The archive: the first transfer's lines older than the second's oldest, then the second's,
        // unchanged.
        const QString stamp = QDate::currentDate().toString("yyyyMMdd");
        const char* names[] = {"日間", "月間", "年間"};
        const int k = kind == "hourly" ? 0 : kind == "daily" ? 1 : 2;
        const QString exportName = stamp + QString::fromUtf8(names[k]) + ".csv";
        const QList<QByteArray> older = dataLines(QDir(first).filePath(exportName));
        const QList<QByteArray> newer = dataLines(QDir(second).filePath(exportName));
        QVERIFY(!older.isEmpty() && !newer.isEmpty());
        const qint64 newerFirst = *historyRecordKey(HistoryKind(k), newer.first());
        QList<QByteArray> expected;
        for (const QByteArray& line : older)
            if (*historyRecordKey(HistoryKind(k), line) < newerFirst) expected.append(line);
        expected += newer;
        QCOMPARE(dataLines(QDir(adir).filePath(file)), expected);
        QCOMPARE(readAll(QDir(adir).filePath(file)),
                 historyFileContent(HistoryKind(k), expected, HistoryEncoding::Cp932));
        QVERIFY(afterFirst != readAll(QDir(adir).filePath(file)));
    }

    // A transfer that did not complete adds nothing to the archive; the export files are written as ever.
    void incompleteTransferAddsNothing() {
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        QString exports;
        QVERIFY(transfer("2024-06-10T14:30", adir, &exports).exitCode == 0);
        const QByteArray before = readAll(QDir(adir).filePath("daily.csv"));
        e2e::UnitProcess unit;
        QVERIFY(unit.start({"--mode", "data", "--clock", "2024-06-12T10:00", "--fault", "history-x=900"}));
        const e2e::CliRun r =
            e2e::runProgram(unit.address(), {"history", exports, "--archive", adir}, exports);
        QVERIFY(r.ended);
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("アーカイブには何も追加しませんでした"), qPrintable(r.err));
        QCOMPARE(readAll(QDir(adir).filePath("daily.csv")), before);
    }

    // A merge killed or failing while it writes leaves every archive file as it was and no stray file; the
    // next run (its lock left behind by a dead process) merges.
    void interruptedMerge_data() {
        QTest::addColumn<bool>("killed");
        QTest::newRow("killed mid-write") << true;
        QTest::newRow("write fails") << false;
    }
    void interruptedMerge() {
        QFETCH(bool, killed);
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        QString exports;
        QVERIFY(transfer("2024-06-10T14:30", adir, &exports).exitCode == 0);
        // A large saved file: ten years of hours, older than the archive's.
        const QList<QByteArray> hours = hoursUntil(QDate(2010, 1, 1), 2020);
        QVERIFY(writeHistoryFile(dir.path(), "old", HistoryHourly, hours));
        const QString saved = QDir(dir.path()).filePath(historyFileName(HistoryHourly, "old"));
        // The lock file stays (empty, or naming a killed run); a killed run's journal is the database's own,
        // played back by the next one to open it. The records and the CSV view are as they were.
        const auto archiveFiles = [&] {
            QStringList files = e2e::filesIn(adir);
            files.removeAll(".kestrova-archive.lock");
            files.removeAll("kestrova-archive.sqlite-journal");
            return files;
        };
        const auto records = [&] {
            const ArchiveResult r = readArchive(adir);
            QList<QList<QByteArray>> all;
            for (int k = 0; k < HistoryKindCount; ++k)
                all.append(r.ok ? r.kinds[k].lines : QList<QByteArray>{r.error.toUtf8()});
            return all;
        };
        const QStringList before = archiveFiles();
        const QList<QList<QByteArray>> recordsBefore = records();
        QMap<QString, QByteArray> bytes;
        for (const QString& f : before)
            if (f.endsWith(".csv")) bytes[f] = readAll(QDir(adir).filePath(f));

        int exitCode = -1;
        const QProcess::ExitStatus status = archiveUnderLimit(adir, {saved}, 512, killed, &exitCode);
        if (killed) {
            QCOMPARE(status, QProcess::CrashExit);
        } else {
            QCOMPARE(status, QProcess::NormalExit);
            QCOMPARE(exitCode, 4);
            // A failed write played back at once: no journal left.
            QVERIFY(!QFileInfo::exists(QDir(adir).filePath("kestrova-archive.sqlite-journal")));
        }
        QCOMPARE(archiveFiles(), before);
        QCOMPARE(records(), recordsBefore);
        for (auto f = bytes.cbegin(); f != bytes.cend(); ++f)
            QCOMPARE(readAll(QDir(adir).filePath(f.key())), f.value());

        QProcess again;
        again.start(e2e::cliProgram(), {"archive", adir, saved});
        QVERIFY(again.waitForFinished(e2e::kRunLimitMs));
        QCOMPARE(again.exitCode(), 0);
        QCOMPARE(dataLines(QDir(adir).filePath("hourly.csv")).size(), hours.size() + 762);
    }

    // Two writers at once: the second waits for the first's lock, so neither loses the other's records.
    void twoWriters() {
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        QStringList files;
        qsizetype total = 0;
        for (int year : {2010, 2015}) {
            const QList<QByteArray> hours = hoursUntil(QDate(year, 1, 1), year + 5);
            const QString stamp = QString::number(year);
            QVERIFY(writeHistoryFile(dir.path(), stamp, HistoryHourly, hours));
            files.append(QDir(dir.path()).filePath(historyFileName(HistoryHourly, stamp)));
            total += hours.size();
        }
        QProcess a, b;
        a.start(e2e::cliProgram(), {"archive", adir, files[0]});
        b.start(e2e::cliProgram(), {"archive", adir, files[1]});
        QVERIFY(a.waitForFinished(e2e::kRunLimitMs) && b.waitForFinished(e2e::kRunLimitMs));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        QCOMPARE(dataLines(QDir(adir).filePath("hourly.csv")).size(), total);
    }

    // What stands at the lock's name never hangs a merge: a pipe or a folder is refused at once, naming it; a
    // lock with garbage in it is taken over and said so; and a merge waiting for a live holder ends at once
    // on SIGTERM or SIGINT.
    void lockReproductions_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("a pipe") << "pipe" << 4 << "名前付きパイプ";
        QTest::newRow("a folder") << "folder" << 4 << "通常のファイルではない";
        QTest::newRow("garbage") << "garbage" << 0 << "引き継ぎました";
        QTest::newRow("held, SIGTERM") << "term" << 128 + SIGTERM << "ロックを待つのをやめました";
        QTest::newRow("held, SIGINT") << "int" << 128 + SIGINT << "ロックを待つのをやめました";
    }
    void lockReproductions() {
        QFETCH(QString, what);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        QVERIFY(QDir().mkpath(adir));
        const QString lock = QDir(adir).filePath(".kestrova-archive.lock");
        QVERIFY(writeHistoryFile(dir.path(), "x", HistoryHourly,
                                 QList<QByteArray>{"2024,1,1,0,1.00,0.50,0.00,0.50,0.00,0.0,0.0"}));
        const QString saved = QDir(dir.path()).filePath(historyFileName(HistoryHourly, "x"));
        if (what == "pipe") QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        if (what == "folder") QVERIFY(QDir().mkdir(lock));
        if (what == "garbage") {
            QFile f(lock);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("\x7f garbage") > 0);
        }
        ArchiveLock held;
        QString error, notice;
        if (what == "term" || what == "int")
            QCOMPARE(held.take(adir, 0, {}, &error, &notice), ArchiveLock::Taken);
        QProcess p;
        QElapsedTimer timer;
        timer.start();
        p.start(e2e::cliProgram(), {"archive", adir, saved});
        QVERIFY(p.waitForStarted());
        if (what == "term" || what == "int") {
            // Waiting: the run has the lock file open.
            const QString fds = QStringLiteral("/proc/%1/fd").arg(p.processId());
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (const QFileInfo& fd :
                         QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
                        if (fd.symLinkTarget() == lock) return true;
                    return false;
                }(),
                10000);
            timer.restart();
            ::kill(pid_t(p.processId()), what == "term" ? SIGTERM : SIGINT);
        }
        QVERIFY(p.waitForFinished(e2e::kRunLimitMs));
        // At once: far within the 20 s a writer waits for another.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(said), qPrintable(err));
        if (what != "term" && what != "int") QVERIFY2(err.contains(lock), qPrintable(err));
        QCOMPARE(QFileInfo::exists(QDir(adir).filePath("kestrova-archive.sqlite")), exitCode == 0);
    }
};

QTEST_GUILESS_MAIN(TestArchiveJobs)
#include "tst_archivejobs.moc"
