// The archive and the export when the program dies or the disk fills: kestrova-cli killed with SIGKILL at
// random moments of archive merges, and a full file system (a small tmpfs, where this test may mount one).
#include "ArchiveReading.h"
#include "HistoryArchive.h"
#include "HistoryFiles.h"
#include "HistoryWriting.h"
#include "UnitProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/mount.h>

namespace {

// Ten years of hours, days and months with one value throughout, as three saved export files.
QStringList savedExport(const QString& folder, const QString& stamp, const QByteArray& value) {
    QList<HistoryFileJob> jobs(HistoryKindCount);
    for (QDate d(2010, 1, 1); d.year() < 2020; d = d.addDays(1)) {
        const QByteArray date = QByteArray::number(d.year()) + ',' + QByteArray::number(d.month());
        const QByteArray values = ',' + value + ",0.50,0.50,0.00,0.00,0.0,0.0";
        for (int h = 0; h < 24; ++h)
            jobs[0].dataLines.append(date + ',' + QByteArray::number(d.day()) + ',' + QByteArray::number(h) +
                                     values);
        jobs[1].dataLines.append(date + ',' + QByteArray::number(d.day()) + values);
        if (d.day() == 1) jobs[2].dataLines.append(date + values);
    }
    QStringList paths;
    for (int k = 0; k < HistoryKindCount; ++k) {
        jobs[k].kind = HistoryKind(k);
        paths.append(QDir(folder).filePath(historyFileName(HistoryKind(k), stamp)));
    }
    return writeHistoryFiles(folder, stamp, jobs) ? paths : QStringList();
}

// The archive as a reader sees it: the three kinds' lines, read from the database (which plays back what a
// killed merge left in its journal).
QList<QList<QByteArray>> archiveView(const QString& adir) {
    const ArchiveResult r = readArchive(adir);
    QList<QList<QByteArray>> view;
    for (int k = 0; k < HistoryKindCount; ++k)
        view.append(r.ok ? r.kinds[k].lines : QList<QByteArray>{r.error.toUtf8()});
    return view;
}

// The CSV view, as spreadsheets read it.
QList<QList<QByteArray>> csvView(const QString& adir) {
    const ArchiveResult r = readArchiveView(adir);
    QList<QList<QByteArray>> view;
    for (int k = 0; k < HistoryKindCount; ++k)
        view.append(r.ok ? r.kinds[k].lines : QList<QByteArray>{r.error.toUtf8()});
    return view;
}

QStringList topEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

int runArchive(const QString& adir, const QStringList& files, QString* err = nullptr) {
    QProcess p;
    p.start(e2e::cliProgram(), QStringList{"archive", adir} + files);
    if (!p.waitForFinished(e2e::kRunLimitMs)) return -1;
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A tmpfs of the given size at path, unmounted when it goes; mounted() is false where the test may not mount.
class SmallDisk {
public:
    SmallDisk(const QString& path, int kib) : path_(QFile::encodeName(path)) {
        QDir().mkpath(path);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    QByteArray path_;
    bool mounted_ = false;
};

// Fills a file system with 4 KiB files until it is full; returns how many went in.
int fill(const QString& folder) {
    const QByteArray page(4096, 'x');
    for (int n = 0;; ++n) {
        QFile f(QDir(folder).filePath(QStringLiteral("filler-%1").arg(n)));
        if (!f.open(QIODevice::WriteOnly) || f.write(page) != page.size() || !f.flush()) {
            f.close();
            f.remove();
            return n;
        }
    }
}

} // namespace

class TestArchiveCrashes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(e2e::unitProgram()), qPrintable(e2e::unitProgram()));
        QVERIFY2(QFileInfo::exists(e2e::cliProgram()), qPrintable(e2e::cliProgram()));
    }

    // Merges of ten years of records, each replacing every line of the last, killed at a random moment of
    // the run: every time the database holds the old records or the new ones; the next run leaves nothing
    // stray and a view that is the database's.
    // KESTROVA_KILL_RUNS sets the number of kills (the default keeps CI quick; run it with 100 by hand).
    void killedAtRandom() {
        const int runs = qEnvironmentVariableIsSet("KESTROVA_KILL_RUNS")
                             ? qEnvironmentVariableIntValue("KESTROVA_KILL_RUNS")
                             : 12;
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        // Both sets end at the same hour: of two transfers made at the same time, the one merged last wins.
        const QStringList sets[2] = {savedExport(dir.path(), "one", "1.00"),
                                     savedExport(dir.path(), "two", "2.00")};
        QVERIFY(!sets[0].isEmpty() && !sets[1].isEmpty());
        QList<QList<QByteArray>> views[2];
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(runArchive(adir, sets[1]), 0);
        views[1] = archiveView(adir);
        QCOMPARE(runArchive(adir, sets[0]), 0);
        views[0] = archiveView(adir);
        QVERIFY(views[0] != views[1]);
        // Kill moments spread over a whole run, process start included.
        const int spanMs = int(std::max<qint64>(timer.elapsed() / 2, 50));

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int current = 0, killedOld = 0, killedNew = 0, finished = 0;
        for (int run = 0; run < runs; ++run) {
            const int next = 1 - current;
            QProcess p;
            p.start(e2e::cliProgram(), QStringList{"archive", adir} + sets[next]);
            QVERIFY(p.waitForStarted());
            // The random moment: the run either ends before it or is killed at it.
            if (!p.waitForFinished(int(random.bounded(spanMs)))) {
                p.kill();
                QVERIFY(p.waitForFinished(e2e::kRunLimitMs));
            }
            const bool killed = p.exitStatus() == QProcess::CrashExit;
            if (!killed) QCOMPARE(p.exitCode(), 0);
            const QList<QList<QByteArray>> view = archiveView(adir);
            QVERIFY2(view == views[0] || view == views[1],
                     qPrintable(QStringLiteral("run %1 (seed %2): a mix of sets").arg(run).arg(seed)));
            if (view == views[next]) {
                current = next;
                ++(killed ? killedNew : finished);
            } else {
                ++killedOld;
            }
        }
        qInfo("%d runs (seed %u): %d killed before the commit, %d killed after it, %d finished", runs, seed,
              killedOld, killedNew, finished);

        // The next run takes the dead runs' lock over and leaves only the archive: the two newest sets.
        QCOMPARE(runArchive(adir, sets[1 - current]), 0);
        QCOMPARE(archiveView(adir), views[1 - current]);
        QCOMPARE(csvView(adir), views[1 - current]);
        QCOMPARE(topEntries(adir), (QStringList{".kestrova-archive.lock", "daily.csv", "hourly.csv",
                                                "kestrova-archive.sqlite", "monthly.csv"}));
    }

    // The first merge of an archive of an earlier version (two generations of ten years), killed at random
    // moments: the next merge that finishes holds every record the old files held, the newest generation's
    // lines, and nothing of the old layout is left.
    void migrationKilledAtRandom() {
        const int runs = qEnvironmentVariableIsSet("KESTROVA_KILL_RUNS")
                             ? qEnvironmentVariableIntValue("KESTROVA_KILL_RUNS") / 4
                             : 6;
        QTemporaryDir dir;
        const QString legacy = dir.filePath("legacy");
        const QStringList sets[2] = {savedExport(dir.path(), "one", "1.00"),
                                     savedExport(dir.path(), "two", "2.00")};
        QVERIFY(!sets[0].isEmpty() && !sets[1].isEmpty());
        for (int g = 0; g < 2; ++g) {
            const QString generation = QStringLiteral("%1/.generation-00000%2").arg(legacy).arg(g + 1);
            QVERIFY(QDir().mkpath(generation));
            for (int k = 0; k < HistoryKindCount; ++k)
                QVERIFY(QFile::copy(sets[g][k], generation + '/' + archiveFileName(HistoryKind(k))));
        }
        QVERIFY(QFile::link(".generation-000002", legacy + "/.current"));
        for (int k = 0; k < HistoryKindCount; ++k)
            QVERIFY(QFile::link(".current/" + archiveFileName(HistoryKind(k)),
                                legacy + '/' + archiveFileName(HistoryKind(k))));
        QList<QList<QByteArray>> newest;
        for (int k = 0; k < HistoryKindCount; ++k) {
            HistoryFileData data;
            QString error;
            QVERIFY(readHistoryFile(sets[1][k], &data, &error));
            newest.append(data.records.lines);
        }
        // A month after the archive's, merged with the migration.
        QVERIFY(
            writeHistoryFile(dir.path(), "new", HistoryMonthly, {"2020,1,9.00,0.50,0.50,0.00,0.00,0.0,0.0"}));
        const QString newer = QDir(dir.path()).filePath(historyFileName(HistoryMonthly, "new"));
        newest[HistoryMonthly].append("2020,1,9.00,0.50,0.50,0.00,0.00,0.0,0.0");

        QElapsedTimer timer;
        timer.start();
        const QString first = dir.filePath("first");
        QCOMPARE(QProcess::execute("cp", {"-a", legacy, first}), 0);
        QCOMPARE(runArchive(first, {newer}), 0);
        const int spanMs = int(std::max<qint64>(timer.elapsed(), 50));
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int killed = 0;
        for (int run = 0; run < runs; ++run) {
            const QString adir = dir.filePath(QStringLiteral("run%1").arg(run));
            QCOMPARE(QProcess::execute("cp", {"-a", legacy, adir}), 0);
            QProcess p;
            p.start(e2e::cliProgram(), {"archive", adir, newer});
            QVERIFY(p.waitForStarted());
            if (!p.waitForFinished(int(random.bounded(spanMs)))) {
                p.kill();
                QVERIFY(p.waitForFinished(e2e::kRunLimitMs));
                ++killed;
            }
            QCOMPARE(runArchive(adir, {newer}), 0);
            const QString where = QStringLiteral("run %1 (seed %2)").arg(run).arg(seed);
            QVERIFY2(archiveView(adir) == newest, qPrintable(where));
            QVERIFY2(csvView(adir) == newest, qPrintable(where));
            QVERIFY2(topEntries(adir) == (QStringList{".kestrova-archive.lock", "daily.csv", "hourly.csv",
                                                      "kestrova-archive.sqlite", "monthly.csv"}),
                     qPrintable(where + ": " + topEntries(adir).join(' ')));
            QVERIFY(QDir(adir).removeRecursively());
        }
        qInfo("%d migrations (seed %u): %d killed", runs, seed, killed);
    }

    // A full disk: the archive and the export give the system's reason in Japanese and the file, change
    // nothing, and leave nothing behind. On a disk with no room at all even the lock says why.
    void fullDisk_data() {
        QTest::addColumn<bool>("roomForTheLock");
        QTest::addColumn<QString>("message");
        QTest::newRow("no room at all")
            << false << QStringLiteral("をロックできませんでした（デバイスに空き領域がありません）");
        QTest::newRow("room for the lock only")
            << true << QStringLiteral("を書き込めませんでした（デバイスに空き領域がありません）");
    }
    void fullDisk() {
        QFETCH(bool, roomForTheLock);
        QFETCH(QString, message);
        QTemporaryDir dir;
        SmallDisk disk(dir.filePath("disk"), 512);
        if (!disk.mounted()) QSKIP("this test may not mount a tmpfs (it needs root, as in CI)");
        const QString adir = dir.filePath("disk/archive");
        const QStringList small = savedExport(dir.path(), "small", "1.00").mid(2); // monthly only
        QCOMPARE(runArchive(adir, small), 0);
        const QList<QList<QByteArray>> before = archiveView(adir);
        const QStringList entriesBefore = topEntries(adir);
        // An export of the same day made while there was room.
        e2e::UnitProcess unit;
        QVERIFY(unit.start({"--mode", "data"}));
        const QString exports = dir.filePath("disk/exports");
        QVERIFY(QDir().mkpath(exports));
        QCOMPARE(e2e::runProgram(unit.address(), {"history", exports}, exports).exitCode, 0);
        const QStringList exported = topEntries(exports);
        QCOMPARE(exported.size(), 3);
        QMap<QString, QByteArray> exportBytes;
        for (const QString& name : exported) {
            QFile f(QDir(exports).filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            exportBytes[name] = f.readAll();
        }

        const int pages = fill(dir.filePath("disk"));
        QVERIFY(pages > 0);
        if (roomForTheLock) QVERIFY(QFile::remove(dir.filePath("disk/filler-0")));

        QString err;
        QCOMPARE(runArchive(adir, savedExport(dir.path(), "big", "2.00"), &err), 4);
        QVERIFY2(err.contains(message) && err.contains(adir), qPrintable(err));
        QVERIFY(!err.contains("Unknown error"));
        QCOMPARE(archiveView(adir), before);
        QCOMPARE(topEntries(adir), entriesBefore);

        // The export: the earlier one of the same day stays whole, nothing new appears.
        const e2e::CliRun r = e2e::runProgram(unit.address(), {"history", exports}, exports);
        QVERIFY(r.ended);
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.contains("デバイスに空き領域がありません") && r.err.contains(exports),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains("Unknown error"));
        QCOMPARE(topEntries(exports), exported);
        for (const QString& name : exported) {
            QFile f(QDir(exports).filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), exportBytes[name]);
        }
    }
};

QTEST_GUILESS_MAIN(TestArchiveCrashes)
#include "tst_archivecrashes.moc"
