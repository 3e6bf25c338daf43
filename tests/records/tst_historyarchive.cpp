// The history archive: reading export files back, the merge, its atomic write and lock, and the report.
#include "ArchiveFolder.h"
#include "ArchiveLock.h"
#include "ArchiveReading.h"
#include "Cp932.h"
#include "FileCommit.h"
#include "HistoryArchive.h"
#include "HistoryReport.h"
#include "HistoryWriting.h"
#include "LinkSettings.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>

using Lines = QList<QByteArray>;
Q_DECLARE_METATYPE(QList<Lines>)

namespace {

// A data line of a kind for a date (and hour) with one distinguishing value.
QByteArray record(int kind, int y, int m, int d, int h, double value) {
    QByteArray date = QByteArray::number(y) + ',' + QByteArray::number(m);
    if (kind != HistoryMonthly) date += ',' + QByteArray::number(d);
    if (kind == HistoryHourly) date += ',' + QByteArray::number(h);
    return date + ',' + QByteArray::number(value, 'f', 2) + ",0.50,0.00,0.50,0.00,0.0,0.0";
}
QByteArray hour(int d, int h, double v = 1) {
    return record(HistoryHourly, 2024, 1, d, h, v);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

KeyedLines keyed(int kind, const Lines& lines) {
    KeyedLines k;
    for (const QByteArray& line : lines) {
        k.keys.append(historyRecordKey(HistoryKind(kind), line).value_or(-1));
        k.lines.append(line);
    }
    return k;
}

// Every entry under a folder (hidden ones and links included, links not followed), with the bytes of files.
QMap<QString, QByteArray> tree(const QString& folder, const QString& prefix = {}) {
    QMap<QString, QByteArray> all;
    const QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = prefix + info.fileName();
        if (info.isSymLink()) {
            all[name] = "-> " + QFile::encodeName(info.symLinkTarget());
        } else if (info.isDir()) {
            all[name] = "folder";
            all.insert(tree(info.filePath(), name + '/'));
        } else {
            all[name] = readAll(info.filePath());
        }
    }
    return all;
}

// Inputs of all three kinds for one day, told apart by value.
QList<ArchiveInput> dayOf(int day, double value) {
    QList<ArchiveInput> inputs;
    for (int k = 0; k < HistoryKindCount; ++k)
        inputs.append(
            {HistoryKind(k), keyed(k, {record(k, 2024, k == HistoryMonthly ? day : 1, day, 3, value)})});
    return inputs;
}

// An archive as an earlier version left it: generation 1 (the hours of day 1, day 1, January), generation 2
// (day 1 again with 05:00 changed, the hours of day 2, days 1 and 2, January and February), .current naming
// generation 2 and the three names linked through it.
void makeLegacyArchive(const QString& adir) {
    QDir().mkpath(adir + "/.generation-000001");
    QDir().mkpath(adir + "/.generation-000002");
    Lines one, two;
    for (int h = 0; h < 24; ++h) {
        one.append(hour(1, h, 1));
        two.append(hour(1, h, h == 5 ? 9 : 1));
    }
    for (int h = 0; h < 24; ++h)
        two.append(hour(2, h, 2));
    const auto day = [](int d, double v) { return record(HistoryDaily, 2024, 1, d, 0, v); };
    const auto month = [](int m, double v) { return record(HistoryMonthly, 2024, m, 0, 0, v); };
    const QList<Lines> first{one, {day(1, 1)}, {month(1, 1)}},
        second{two, {day(1, 1), day(2, 2)}, {month(1, 1), month(2, 2)}};
    for (int k = 0; k < HistoryKindCount; ++k) {
        const QString name = archiveFileName(HistoryKind(k));
        writeBytes(adir + "/.generation-000001/" + name,
                   historyFileContent(HistoryKind(k), first[k], HistoryEncoding::Cp932));
        writeBytes(adir + "/.generation-000002/" + name,
                   historyFileContent(HistoryKind(k), second[k], HistoryEncoding::Cp932));
        QFile::link(".current/" + name, adir + '/' + name);
    }
    QFile::link(".generation-000002", adir + "/.current");
}

// Every record in every regular file under a folder (links not followed): (kind, key).
QSet<QPair<int, qint64>> recordsOnDisk(const QString& folder) {
    QSet<QPair<int, qint64>> all;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.isSymLink()) continue;
        if (info.isDir()) {
            all.unite(recordsOnDisk(info.filePath()));
            continue;
        }
        const QList<QByteArray> lines = readAll(info.filePath()).split('\n');
        for (int k = 0; k < HistoryKindCount; ++k) {
            if (lines.isEmpty() ||
                !lines[0].startsWith(toCp932(historyHeaderLines(HistoryKind(k))[0]).value_or("?")))
                continue;
            for (QByteArray line : lines.mid(2)) {
                if (line.endsWith('\r')) line.chop(1);
                const std::optional<qint64> key = historyRecordKey(HistoryKind(k), line);
                if (key && historyRecordProblem(HistoryKind(k), line).isEmpty()) all.insert({k, *key});
            }
        }
    }
    return all;
}

} // namespace

class TestHistoryArchive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keys_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("text"); // empty: the date cannot be read
        QTest::newRow("hourly") << 0 << QByteArray("2024,1,5,3,1.0") << "2024-01-05 03:00";
        QTest::newRow("hourly 23") << 0 << QByteArray("2024,12,31,23,1.0") << "2024-12-31 23:00";
        QTest::newRow("hour 24") << 0 << QByteArray("2024,1,5,24,1.0") << "";
        QTest::newRow("daily leap day") << 1 << QByteArray("2024,2,29,1.0") << "2024-02-29";
        QTest::newRow("daily no such day") << 1 << QByteArray("2023,2,29,1.0") << "";
        QTest::newRow("monthly") << 2 << QByteArray("2024,12,1.0") << "2024-12";
        QTest::newRow("month 13") << 2 << QByteArray("2024,13,1.0") << "";
        QTest::newRow("blank fields") << 1 << QByteArray(",,,") << "";
        QTest::newRow("INVALID") << 1 << QByteArray("INVALID") << "";
        QTest::newRow("signed year") << 1 << QByteArray("+2024,1,1,1.0") << "";
    }
    void keys() {
        QFETCH(int, kind);
        QFETCH(QByteArray, line);
        QFETCH(QString, text);
        const std::optional<qint64> key = historyRecordKey(HistoryKind(kind), line);
        QCOMPARE(key.has_value(), !text.isEmpty());
        if (key) QCOMPARE(historyKeyText(HistoryKind(kind), *key), text);
    }

    void consecutiveKeys_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("earlier");
        QTest::addColumn<QByteArray>("later");
        QTest::newRow("hour over midnight") << 0 << QByteArray("2023,12,31,23") << QByteArray("2024,1,1,0");
        QTest::newRow("day over a month end") << 1 << QByteArray("2024,2,29") << QByteArray("2024,3,1");
        QTest::newRow("month over a year end") << 2 << QByteArray("2023,12") << QByteArray("2024,1");
    }
    void consecutiveKeys() {
        QFETCH(int, kind);
        QFETCH(QByteArray, earlier);
        QFETCH(QByteArray, later);
        QCOMPARE(*historyRecordKey(HistoryKind(kind), later) - *historyRecordKey(HistoryKind(kind), earlier),
                 1);
    }

    // The merge as a user gets it: export files merged into an archive folder, the archive's bytes checked.
    void merge_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Lines>("archive"); // empty: no archive file yet
        QTest::addColumn<QList<Lines>>("transfers");
        QTest::addColumn<Lines>("expected");
        QTest::addColumn<QList<qint64>>("counts"); // added, identical, replaced

        const auto row = [](const char* name, int kind, Lines archive, QList<Lines> transfers, Lines expected,
                            QList<qint64> counts) {
            QTest::newRow(name) << kind << archive << transfers << expected << counts;
        };
        row("into a new archive", 0, {}, {{hour(5, 1), hour(5, 2)}}, {hour(5, 1), hour(5, 2)}, {2, 0, 0});
        row("disjoint", 0, {hour(5, 1), hour(5, 2)}, {{hour(6, 0), hour(6, 1)}},
            {hour(5, 1), hour(5, 2), hour(6, 0), hour(6, 1)}, {2, 0, 0});
        row("disjoint, older than the archive", 0, {hour(6, 0)}, {{hour(5, 22), hour(5, 23)}},
            {hour(5, 22), hour(5, 23), hour(6, 0)}, {2, 0, 0});
        row("overlapping", 0, {hour(5, 1), hour(5, 2), hour(5, 3)}, {{hour(5, 2), hour(5, 3), hour(5, 4)}},
            {hour(5, 1), hour(5, 2), hour(5, 3), hour(5, 4)}, {1, 2, 0});
        row("identical", 0, {hour(5, 1), hour(5, 2)}, {{hour(5, 1), hour(5, 2)}}, {hour(5, 1), hour(5, 2)},
            {0, 2, 0});
        row("changed values: the newer line kept", 0, {hour(5, 1), hour(5, 2, 0.4)},
            {{hour(5, 2, 1.5), hour(5, 3)}}, {hour(5, 1), hour(5, 2, 1.5), hour(5, 3)}, {1, 0, 1});
        row("out-of-order input", 0, {hour(5, 1)}, {{hour(5, 4), hour(5, 2), hour(5, 3), hour(5, 1)}},
            {hour(5, 1), hour(5, 2), hour(5, 3), hour(5, 4)}, {3, 1, 0});
        row("an hour twice in one file: the later line", 0, {}, {{hour(5, 2, 0.1), hour(5, 2, 0.9)}},
            {hour(5, 2, 0.9)}, {1, 0, 0});
        row("two files given newest first", 0, {},
            {{hour(5, 3, 2.0), hour(5, 4)}, {hour(5, 2), hour(5, 3, 0.5)}},
            {hour(5, 2), hour(5, 3, 2.0), hour(5, 4)}, {3, 0, 0});
        row("two files over the archive: the newer one's line", 0, {hour(5, 3, 0.1)},
            {{hour(5, 3, 2.0), hour(5, 4)}, {hour(5, 2), hour(5, 3, 0.5)}},
            {hour(5, 2), hour(5, 3, 2.0), hour(5, 4)}, {2, 0, 1});
        const auto day = [](int d, double v = 1) { return record(HistoryDaily, 2024, 3, d, 0, v); };
        row("daily overlap with a change", 1, {day(1), day(2, 3)}, {{day(2, 7), day(3)}},
            {day(1), day(2, 7), day(3)}, {1, 0, 1});
        const auto month = [](int y, int m, double v = 1) { return record(HistoryMonthly, y, m, 0, 0, v); };
        row("monthly across a year end", 2, {month(2023, 11), month(2023, 12, 5)},
            {{month(2023, 12, 9), month(2024, 1)}}, {month(2023, 11), month(2023, 12, 9), month(2024, 1)},
            {1, 0, 1});
    }
    void merge() {
        QFETCH(int, kind);
        QFETCH(Lines, archive);
        QFETCH(QList<Lines>, transfers);
        QFETCH(Lines, expected);
        QFETCH(QList<qint64>, counts);
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        const QString archivePath = QDir(adir).filePath(archiveFileName(HistoryKind(kind)));
        if (!archive.isEmpty()) {
            QVERIFY(QDir().mkpath(adir));
            QVERIFY(writeBytes(archivePath,
                               historyFileContent(HistoryKind(kind), archive, HistoryEncoding::Cp932)));
        }
        // Each transfer as an export file, read back the way the archive verb reads it.
        QList<ArchiveInput> inputs;
        for (int i = 0; i < transfers.size(); ++i) {
            QVERIFY(writeHistoryFile(dir.path(), QStringLiteral("2024010%1").arg(i + 1), HistoryKind(kind),
                                     transfers[i]));
            HistoryFileData data;
            QString error;
            QVERIFY2(readHistoryFile(QDir(dir.path())
                                         .filePath(historyFileName(HistoryKind(kind),
                                                                   QStringLiteral("2024010%1").arg(i + 1))),
                                     &data, &error),
                     qPrintable(error));
            QCOMPARE(int(data.kind), kind);
            QCOMPARE(data.records.lines, transfers[i]);
            // Each file its own transfer, made when its newest record was.
            inputs.append({data.kind, data.records, newestHourlyKey(data.records)});
        }
        const ArchiveResult r = mergeIntoArchive(adir, inputs);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(readAll(archivePath),
                 historyFileContent(HistoryKind(kind), expected, HistoryEncoding::Cp932));
        QCOMPARE(r.kinds[kind].lines, expected);
        QCOMPARE((QList<qint64>{r.counts[kind].added, r.counts[kind].identical, r.counts[kind].replaced}),
                 counts);
        // The database, the merged kind's view and the lock (empty: nobody holds it); no temporary file.
        QStringList entries = QDir(adir).entryList(QDir::Files | QDir::Hidden);
        QStringList wanted{".kestrova-archive.lock", archiveFileName(HistoryKind(kind)),
                           ArchiveDatabase::fileName()};
        entries.sort();
        wanted.sort();
        QCOMPARE(entries, wanted);
        QCOMPARE(QFileInfo(QDir(adir).filePath(".kestrova-archive.lock")).size(), 0);
        QCOMPARE(readArchive(adir).kinds[kind].lines, expected);
        // A second merge of the same transfers changes nothing.
        const ArchiveResult again = mergeIntoArchive(adir, inputs);
        QVERIFY(again.ok);
        QCOMPARE(again.counts[kind].added, 0);
        QCOMPARE(again.counts[kind].replaced, 0);
        QCOMPARE(readAll(archivePath),
                 historyFileContent(HistoryKind(kind), expected, HistoryEncoding::Cp932));
    }

    // A file that is no history file, or holds a line whose date cannot be read, is refused with a message
    // that names the file and the line.
    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message"); // a part of the message
        const QByteArray head = historyFileContent(HistoryHourly, {}, HistoryEncoding::Cp932);
        QTest::newRow("month 13") << head + hour(5, 1) + "\r\n" + "2024,13,5,2,1.0\r\n"
                                  << "の4行目の日付を読み取れません";
        QTest::newRow("hour 24") << head + "2024,1,5,24,1.0\r\n"
                                 << "の3行目";
        QTest::newRow("words") << head + hour(5, 1) + "\r\n" + hour(5, 2) + "\r\ntotal,,,\r\n"
                               << "の5行目";
        QTest::newRow("INVALID") << head + "INVALID\r\n"
                                 << "の3行目";
        QTest::newRow("another header")
            << QByteArray("date,value\r\n2024,1\r\n") << "計測データのファイルではありません";
        QTest::newRow("empty file") << QByteArray() << "計測データのファイルではありません";
        QTest::newRow("daily header, hourly kind expected")
            << historyFileContent(HistoryDaily, {}, HistoryEncoding::Cp932) +
                   record(HistoryDaily, 2024, 1, 5, 0, 3) + "\r\n"
            << "";
        // Lines whose date reads but which are no record as the unit writes them.
        const QByteArray bad = head + hour(5, 1) + "\r\n";
        QTest::newRow("a record run on by 1,200 #")
            << bad + hour(5, 2) + QByteArray(1200, '#') + "\r\n"
            << "の4行目は計測データの行として正しくありません（11項目目が数値ではありません: 0.0####";
        QTest::newRow("cut after a comma")
            << bad + "2026,11,2,23,0.00,0.45,0.00,0.45,\r\n"
            << "の4行目は計測データの行として正しくありません（項目の数が9です（11のはずです））";
        QTest::newRow("one field too many")
            << bad + hour(5, 2) + ",0.0\r\n"
            << "の4行目は計測データの行として正しくありません（項目の数が12です";
        QTest::newRow("a value that is no number") << bad + "2024,1,5,2,1.00,abc,0.00,0.50,0.00,0.0,0.0\r\n"
                                                   << "（6項目目が数値ではありません: abc）";
        QTest::newRow("an empty value") << bad + "2024,1,5,2,1.00,,0.00,0.50,0.00,0.0,0.0\r\n"
                                        << "（6項目目が数値ではありません: ）";
        QTest::newRow("a value with a blank") << bad + "2024,1,5,2,1.00, 0.5,0.00,0.50,0.00,0.0,0.0\r\n"
                                              << "（6項目目が数値ではありません:  0.5）";
    }
    void refusedFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("saved.csv");
        QVERIFY(writeBytes(path, content));
        HistoryFileData data;
        QString error;
        const bool ok = readHistoryFile(path, &data, &error);
        if (message.isEmpty()) {
            // A daily file whose line reads as a day: accepted as what its header says.
            QVERIFY(ok);
            QCOMPARE(data.kind, HistoryDaily);
            return;
        }
        QVERIFY(!ok);
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(message),
                 qPrintable(error));
    }

    void encodings_data() {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("asked"); // -1: keep the file's own
        QTest::addColumn<int>("result");
        QTest::newRow("new, default") << -1 << -1 << int(HistoryEncoding::Cp932);
        QTest::newRow("new, utf-8") << -1 << int(HistoryEncoding::Utf8) << int(HistoryEncoding::Utf8);
        QTest::newRow("utf-8 kept") << int(HistoryEncoding::Utf8) << -1 << int(HistoryEncoding::Utf8);
        QTest::newRow("utf-8 to cp932")
            << int(HistoryEncoding::Utf8) << int(HistoryEncoding::Cp932) << int(HistoryEncoding::Cp932);
    }
    void encodings() {
        QFETCH(int, written);
        QFETCH(int, asked);
        QFETCH(int, result);
        QTemporaryDir dir;
        const QString path = dir.filePath(archiveFileName(HistoryDaily));
        const Lines old{record(HistoryDaily, 2024, 1, 1, 0, 1)};
        if (written >= 0)
            QVERIFY(writeBytes(path, historyFileContent(HistoryDaily, old, HistoryEncoding(written))));
        const Lines incoming{record(HistoryDaily, 2024, 1, 2, 0, 1)};
        const auto encoding = asked < 0 ? std::nullopt : std::optional(HistoryEncoding(asked));
        const ArchiveResult r =
            mergeIntoArchive(dir.path(), {{HistoryDaily, keyed(HistoryDaily, incoming)}}, encoding);
        QVERIFY2(r.ok, qPrintable(r.error));
        const Lines all = written >= 0 ? old + incoming : incoming;
        const QByteArray bytes = readAll(path);
        QCOMPARE(bytes, historyFileContent(HistoryDaily, all, HistoryEncoding(result)));
        QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), result == int(HistoryEncoding::Utf8));
        HistoryFileData back;
        QString error;
        QVERIFY(readHistoryFile(path, &back, &error));
        QCOMPARE(back.records.lines, all);
    }

    // A second writer waits for the lock, then gives up within its wait with nothing changed.
    void secondWriterRefused() {
        QTemporaryDir dir;
        const QString path = dir.filePath(archiveFileName(HistoryHourly));
        QVERIFY(writeBytes(path, historyFileContent(HistoryHourly, {hour(5, 1)}, HistoryEncoding::Cp932)));
        const QByteArray before = readAll(path);
        ArchiveLock first;
        QString error, notice;
        QCOMPARE(first.take(dir.path(), 0, {}, &error, &notice), ArchiveLock::Taken);
        const int saved = linkSettings().archiveLockWaitMs;
        linkSettings().archiveLockWaitMs = 200;
        QElapsedTimer waited;
        waited.start();
        const ArchiveResult r =
            mergeIntoArchive(dir.path(), {{HistoryHourly, keyed(HistoryHourly, {hour(5, 2)})}});
        linkSettings().archiveLockWaitMs = saved;
        QVERIFY(waited.elapsed() >= 200);
        QVERIFY(!r.ok);
        // Who holds it: this process.
        QVERIFY2(r.error.contains("他のプログラムが更新中") &&
                     r.error.contains(QString::number(QCoreApplication::applicationPid())),
                 qPrintable(r.error));
        QCOMPARE(readAll(path), before);
        // A wait that is interrupted ends at once.
        linkSettings().archiveLockWaitMs = 60000;
        waited.restart();
        int asked = 0;
        const ArchiveResult stopped =
            mergeIntoArchive(dir.path(), {{HistoryHourly, keyed(HistoryHourly, {hour(5, 2)})}}, std::nullopt,
                             [&] { return ++asked > 3; });
        linkSettings().archiveLockWaitMs = saved;
        QVERIFY(stopped.interrupted && !stopped.ok);
        QVERIFY(waited.elapsed() < 5000);
        QCOMPARE(readAll(path), before);
        first.release();
        QVERIFY(mergeIntoArchive(dir.path(), {{HistoryHourly, keyed(HistoryHourly, {hour(5, 2)})}}).ok);
        QCOMPARE(readAll(path),
                 historyFileContent(HistoryHourly, {hour(5, 1), hour(5, 2)}, HistoryEncoding::Cp932));
    }

    // A merge whose last file cannot be written leaves every file as it was (the earlier ones are not
    // renamed).
    void failedWriteChangesNothing() {
        QTemporaryDir dir;
        const QString hourly = dir.filePath(archiveFileName(HistoryHourly));
        QVERIFY(writeBytes(hourly, historyFileContent(HistoryHourly, {hour(5, 1)}, HistoryEncoding::Cp932)));
        const QByteArray before = readAll(hourly);
        // monthly.csv is a folder: its new file cannot take its place.
        QVERIFY(QDir(dir.path()).mkdir(archiveFileName(HistoryMonthly)));
        const ArchiveResult r = mergeIntoArchive(
            dir.path(),
            {{HistoryHourly, keyed(HistoryHourly, {hour(5, 2)})},
             {HistoryMonthly, keyed(HistoryMonthly, {record(HistoryMonthly, 2024, 1, 0, 0, 1)})}});
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(archiveFileName(HistoryMonthly)), qPrintable(r.error));
        QCOMPARE(readAll(hourly), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{archiveFileName(HistoryHourly)});
    }

    // The report against known gaps.
    void report_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<qint64>("missing");
        QTest::addColumn<QStringList>("gaps");
        QTest::newRow("none") << 0 << Lines{hour(5, 22), hour(5, 23), hour(6, 0)} << "2024-01-05 22:00"
                              << "2024-01-06 00:00" << qint64(0) << QStringList{};
        QTest::newRow("hours over midnight")
            << 0 << Lines{hour(5, 21), hour(6, 2), hour(6, 3), hour(6, 5)} << "2024-01-05 21:00"
            << "2024-01-06 05:00" << qint64(5)
            << QStringList{"2024-01-05 22:00..2024-01-06 01:00", "2024-01-06 04:00..2024-01-06 04:00"};
        QTest::newRow("out of order and repeated")
            << 0 << Lines{hour(6, 3), hour(6, 1), hour(6, 3, 2)} << "2024-01-06 01:00"
            << "2024-01-06 03:00" << qint64(1) << QStringList{"2024-01-06 02:00..2024-01-06 02:00"};
        const auto day = [](int m, int d) { return record(HistoryDaily, 2024, m, d, 0, 1); };
        QTest::newRow("days over a leap day")
            << 1 << Lines{day(2, 27), day(3, 2)} << "2024-02-27"
            << "2024-03-02" << qint64(3) << QStringList{"2024-02-28..2024-03-01"};
        const auto month = [](int y, int m) { return record(HistoryMonthly, y, m, 0, 0, 1); };
        QTest::newRow("months over a year end")
            << 2 << Lines{month(2022, 11), month(2023, 3), month(2023, 4)} << "2022-11"
            << "2023-04" << qint64(3) << QStringList{"2022-12..2023-02"};
        QTest::newRow("one record") << 2 << Lines{month(2023, 3)} << "2023-03"
                                    << "2023-03" << qint64(0) << QStringList{};
    }
    void report() {
        QFETCH(int, kind);
        QFETCH(Lines, lines);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(qint64, missing);
        QFETCH(QStringList, gaps);
        const HistoryKind k = HistoryKind(kind);
        const HistoryKindReport r = reportOfRecords(keyed(kind, lines), 4);
        QCOMPARE(r.records, lines.size());
        QCOMPARE(r.empty, 4);
        QCOMPARE(historyKeyText(k, r.first), first);
        QCOMPARE(historyKeyText(k, r.last), last);
        QCOMPARE(r.missing, missing);
        QStringList got;
        for (const HistoryGap& g : r.gaps)
            got.append(historyKeyText(k, g.from) + ".." + historyKeyText(k, g.to));
        QCOMPARE(got, gaps);

        // The same in the text and the JSON the command line prints.
        HistoryReport report;
        report.kinds[kind] = r;
        const QString text = reportText({report});
        const QString kindName = QStringList{"時間単位", "日単位", "月単位"}[kind];
        QVERIFY2(text.contains(QStringLiteral("%1: %2件、空き4件").arg(kindName).arg(lines.size())),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("欠け%1").arg(missing)), qPrintable(text));
        const QJsonObject json = QJsonDocument::fromJson(reportJson({report}))
                                     .object()["reports"]
                                     .toArray()
                                     .at(0)
                                     .toObject()[historyKindWord(k)]
                                     .toObject();
        QCOMPARE(json["first"].toString(), first);
        QCOMPARE(json["last"].toString(), last);
        QCOMPARE(json["missing"].toInteger(), missing);
        QCOMPARE(json["empty"].toInteger(), 4);
        QCOMPARE(json["gaps"].toArray().size(), gaps.size());
        qint64 counted = 0;
        for (const QJsonValue& g : json["gaps"].toArray())
            counted += g.toObject()["count"].toInteger();
        QCOMPARE(counted, missing);
    }

    // A pipe (or a folder) where an archive file should be is refused with a clear message: never read as
    // empty, never replaced.
    void specialFileRefused_data() {
        QTest::addColumn<bool>("generations");
        QTest::newRow("plain files") << false;
        QTest::newRow("database") << true;
    }
    void specialFileRefused() {
        QFETCH(bool, generations);
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        QVERIFY(QDir().mkdir(adir));
        if (generations) {
            QVERIFY(mergeIntoArchive(adir, dayOf(1, 1)).ok);
            QVERIFY(QFile::remove(adir + "/hourly.csv"));
        }
        const QString pipe = adir + "/hourly.csv";
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const ArchiveResult r = mergeIntoArchive(adir, dayOf(2, 2));
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(pipe) && r.error.contains("通常のファイルではない") &&
                     r.error.contains("名前付きパイプ"),
                 qPrintable(r.error));
        QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
        if (!generations) {
            const ArchiveResult read = readArchive(adir);
            QVERIFY(!read.ok);
            QVERIFY2(read.error.contains(pipe) && read.error.contains("名前付きパイプ"),
                     qPrintable(read.error));
        }
    }

    // An archive of an earlier version in every state a copy, a crash or a hand leaves it: its first
    // merge imports every record found in any of its files (the newest set's line where they differ),
    // then the old layout goes; nothing that was on disk is lost.
    void migration_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("hourFive"); // the value of day 1, 05:00 the archive must hold
        QTest::addColumn<bool>("unreadKept"); // a file with a line that is no record is kept as a copy
        QTest::addColumn<QString>("foreign"); // a file the earlier layout did not write, which must stay
        for (const char* state :
             {"good link", "slashed link", "link outside", "dangling link", "no .current", "links deleted",
              "links followed (cp -rL)", "plain files", "plain file beside the links"})
            QTest::newRow(state) << QString::fromLatin1(state) << 9.0 << false << QString();
        QTest::newRow("newest generation missing") << "generation missing" << 1.0 << false << QString();
        QTest::newRow("newest generation cut") << "generation cut" << 9.0 << true << QString();
        QTest::newRow("an owner's file in a generation")
            << "good link" << 9.0 << false << ".generation-000001/notes.txt";
        QTest::newRow("an owner's file in a copied .current")
            << "links followed (cp -rL)" << 9.0 << false << ".current/notes.txt";
    }
    void migration() {
        QFETCH(QString, state);
        QFETCH(double, hourFive);
        QFETCH(bool, unreadKept);
        QFETCH(QString, foreign);
        QTemporaryDir dir;
        QString adir = dir.filePath("archive");
        makeLegacyArchive(adir);
        if (foreign.startsWith(".generation")) QVERIFY(writeBytes(adir + '/' + foreign, "the owner's"));
        const auto symlink = [&](const QString& target, const QString& name) {
            QFile::remove(adir + '/' + name);
            QVERIFY(QFile::link(target, adir + '/' + name));
        };
        if (state == "slashed link") symlink(".generation-000002/", ".current");
        if (state == "link outside") symlink("/etc", ".current");
        if (state == "dangling link") symlink(".generation-000009", ".current");
        if (state == "no .current") QVERIFY(QFile::remove(adir + "/.current"));
        if (state == "links deleted")
            for (const char* name : {".current", "hourly.csv", "daily.csv", "monthly.csv"})
                QVERIFY(QFile::remove(adir + '/' + QLatin1String(name)));
        if (state == "links followed (cp -rL)") {
            QCOMPARE(QProcess::execute("cp", {"-rL", adir, adir + "-copy"}), 0);
            QVERIFY(QDir(adir).removeRecursively());
            adir += "-copy";
            QVERIFY(QFileInfo(adir + "/.current").isDir() && !QFileInfo(adir + "/.current").isSymLink());
            if (foreign.startsWith(".current")) QVERIFY(writeBytes(adir + '/' + foreign, "the owner's"));
        }
        if (state == "plain files") {
            for (int k = 0; k < HistoryKindCount; ++k) {
                const QString name = archiveFileName(HistoryKind(k));
                const QByteArray bytes = readAll(adir + "/.generation-000002/" + name);
                QVERIFY(QFile::remove(adir + '/' + name));
                QVERIFY(writeBytes(adir + '/' + name, bytes));
            }
            QVERIFY(QFile::remove(adir + "/.current"));
            QVERIFY(QDir(adir + "/.generation-000001").removeRecursively());
            QVERIFY(QDir(adir + "/.generation-000002").removeRecursively());
        }
        if (state == "plain file beside the links") {
            const QByteArray bytes = readAll(adir + "/.generation-000002/hourly.csv") + hour(3, 0) + "\r\n";
            QVERIFY(QFile::remove(adir + "/hourly.csv"));
            QVERIFY(writeBytes(adir + "/hourly.csv", bytes));
        }
        if (state == "generation missing") QVERIFY(QDir(adir + "/.generation-000002").removeRecursively());
        if (state == "generation cut") {
            QFile f(adir + "/.generation-000002/hourly.csv");
            QVERIFY(f.resize(f.size() - 20));
        }
        const QSet<QPair<int, qint64>> onDisk = recordsOnDisk(adir);
        QVERIFY(onDisk.size() > 20);

        const ArchiveResult r = mergeIntoArchive(adir, {{HistoryHourly, keyed(HistoryHourly, {hour(4, 0, 7)}),
                                                         *historyRecordKey(HistoryHourly, hour(4, 0))}});
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY2(r.notices.join('\n').contains("データベースに取り込みました"),
                 qPrintable(r.notices.join('\n')));
        const ArchiveResult after = readArchive(adir);
        QVERIFY2(after.ok, qPrintable(after.error));
        for (const auto& [kind, key] : onDisk)
            QVERIFY2(std::binary_search(after.kinds[kind].keys.begin(), after.kinds[kind].keys.end(), key),
                     qPrintable(historyKeyText(HistoryKind(kind), key)));
        QVERIFY(after.kinds[HistoryHourly].lines.contains(hour(1, 5, hourFive)));
        QVERIFY(after.kinds[HistoryHourly].lines.contains(hour(4, 0, 7)));
        // The earlier layout is gone but for a file it did not write, which stays with its folder; the view
        // is the database's.
        const QStringList left = QDir(adir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QStringList layoutLeft = left.filter(QRegularExpression("^\\.(generation|current)"));
        if (foreign.isEmpty()) {
            QVERIFY2(layoutLeft.isEmpty(), qPrintable(left.join(' ')));
        } else {
            QCOMPARE(layoutLeft, QStringList{foreign.section('/', 0, 0)});
            QCOMPARE(readAll(adir + '/' + foreign), QByteArray("the owner's"));
            QVERIFY2(r.notices.join('\n').contains("そのフォルダを残しました"),
                     qPrintable(r.notices.join('\n')));
            QVERIFY(!r.notices.join('\n').contains("消さずに残しています"));
            QCOMPARE(QDir(adir + '/' + layoutLeft.first()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{"notes.txt"});
        }
        const ArchiveResult view = readArchiveView(adir);
        QVERIFY2(view.ok, qPrintable(view.error));
        for (int k = 0; k < HistoryKindCount; ++k)
            QCOMPARE(view.kinds[k].lines, after.kinds[k].lines);
        QCOMPARE(QFileInfo(adir + "/kestrova-unread").isDir(), unreadKept);
        if (unreadKept) QVERIFY(QFileInfo(adir + "/kestrova-unread/generation-000002-hourly.csv").isFile());
        // Merging again changes nothing.
        const QByteArray database = readAll(adir + '/' + ArchiveDatabase::fileName());
        QVERIFY(mergeIntoArchive(adir, {{HistoryHourly, keyed(HistoryHourly, {hour(4, 0, 7)}),
                                         *historyRecordKey(HistoryHourly, hour(4, 0))}})
                    .ok);
        QCOMPARE(readAll(adir + '/' + ArchiveDatabase::fileName()), database);
    }

    // The one file survives the ways owners copy folders; the copy takes the next merge.
    void copies_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cp -a") << "cp -a";
        QTest::newRow("cp -rL") << "cp -rL";
        QTest::newRow("zip and back") << "zip";
    }
    void copies() {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive"), copy = dir.filePath("copy");
        makeLegacyArchive(adir);
        QVERIFY(mergeIntoArchive(adir, dayOf(3, 3)).ok);
        const ArchiveResult before = readArchive(adir);
        QVERIFY(before.ok);
        if (how == "zip") {
            QProcess zip;
            zip.setWorkingDirectory(adir);
            zip.start("zip", {"-qr", dir.filePath("a.zip"), "."});
            QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);
            QCOMPARE(QProcess::execute("unzip", {"-q", dir.filePath("a.zip"), "-d", copy}), 0);
        } else {
            QCOMPARE(QProcess::execute("cp", {how.mid(3), adir, copy}), 0);
        }
        const ArchiveResult copied = readArchive(copy);
        QVERIFY2(copied.ok, qPrintable(copied.error));
        for (int k = 0; k < HistoryKindCount; ++k)
            QCOMPARE(copied.kinds[k].lines, before.kinds[k].lines);
        const ArchiveResult r = mergeIntoArchive(copy, dayOf(4, 4));
        QVERIFY2(r.ok, qPrintable(r.error));
        for (int k = 0; k < HistoryKindCount; ++k) {
            QCOMPARE(r.kinds[k].keys.size(), before.kinds[k].keys.size() + 1);
            for (const QByteArray& line : before.kinds[k].lines)
                QVERIFY(r.kinds[k].lines.contains(line));
        }
    }

    // A damaged database is refused with the reason and the remedy; nothing in the folder changes.
    void damagedDatabase_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("emptied") << "empty"
                                 << "データベースのファイルではありません";
        QTest::newRow("cut in half") << "half"
                                     << "データベースが壊れています";
        QTest::newRow("header overwritten") << "header"
                                            << "データベースのファイルではありません";
        QTest::newRow("a page overwritten") << "page"
                                            << "データベースが壊れています";
        QTest::newRow("another file in its place") << "text"
                                                   << "データベースのファイルではありません";
    }
    void damagedDatabase() {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        Lines hours;
        for (int d = 1; d <= 25; ++d)
            for (int h = 0; h < 24; ++h)
                hours.append(hour(d, h, d + h / 100.0));
        QVERIFY(mergeIntoArchive(adir, {{HistoryHourly, keyed(HistoryHourly, hours), 0}}).ok);
        const QString db = adir + '/' + ArchiveDatabase::fileName();
        QByteArray bytes = readAll(db);
        QVERIFY(bytes.size() > 5 * 4096);
        if (damage == "empty") bytes.clear();
        if (damage == "half") bytes.truncate(bytes.size() / 2);
        if (damage == "header") bytes.replace(0, 16, QByteArray(16, 'x'));
        if (damage == "page") bytes.replace(3 * 4096, 4096, QByteArray(4096, '\xA5'));
        if (damage == "text") bytes = "not a database\n";
        QVERIFY(writeBytes(db, bytes));
        const QMap<QString, QByteArray> before = tree(adir);
        const ArchiveResult r = mergeIntoArchive(adir, dayOf(26, 1));
        QVERIFY(!r.ok && r.damaged);
        QVERIFY2(r.error.contains(db) && r.error.contains(reason) && r.error.contains("hourly.csv") &&
                     r.error.contains("何も変更していません"),
                 qPrintable(r.error));
        QCOMPARE(tree(adir), before);
    }

    // Newer transfers win by when they were made, not by when they were merged.
    void newerTransferWins_data() {
        QTest::addColumn<QStringList>("order"); // o: older transfer, n: newer, d: a lone daily file
        QTest::addColumn<double>("dayFive");
        QTest::addColumn<QString>("notice");
        QTest::newRow("older, then newer") << QStringList{"o", "n"} << 19.61 << "";
        QTest::newRow("newer, then older") << QStringList{"n", "o"} << 19.61 << "より新しい転送";
        QTest::newRow("newer, then a lone daily file")
            << QStringList{"n", "d"} << 19.61 << "時刻が分からない";
        QTest::newRow("a lone daily file, then older") << QStringList{"d", "o"} << 10.90 << "";
    }
    void newerTransferWins() {
        QFETCH(QStringList, order);
        QFETCH(double, dayFive);
        QFETCH(QString, notice);
        QTemporaryDir dir;
        const auto day = [](int d, double v) { return record(HistoryDaily, 2024, 1, d, 0, v); };
        const auto transfer = [&](const QString& which) -> QList<ArchiveInput> {
            if (which == "o")
                return {{HistoryHourly, keyed(HistoryHourly, {hour(5, 12)}),
                         *historyRecordKey(HistoryHourly, hour(5, 12))},
                        {HistoryDaily, keyed(HistoryDaily, {day(5, 10.90)}),
                         *historyRecordKey(HistoryHourly, hour(5, 12))}};
            if (which == "n")
                return {{HistoryHourly, keyed(HistoryHourly, {hour(10, 23)}),
                         *historyRecordKey(HistoryHourly, hour(10, 23))},
                        {HistoryDaily, keyed(HistoryDaily, {day(5, 19.61), day(6, 3)}),
                         *historyRecordKey(HistoryHourly, hour(10, 23))}};
            return {{HistoryDaily, keyed(HistoryDaily, {day(5, 1.0), day(7, 2)}), -1}};
        };
        ArchiveResult r;
        for (const QString& which : order) {
            r = mergeIntoArchive(dir.path(), transfer(which));
            QVERIFY2(r.ok, qPrintable(r.error));
        }
        QVERIFY(r.kinds[HistoryDaily].lines.contains(day(5, dayFive)));
        // Each line keeps the time of the transfer it came from, as readers get it.
        const ArchiveResult read = readArchive(dir.path());
        const qsizetype five = read.kinds[HistoryDaily].lines.indexOf(day(5, dayFive));
        QVERIFY(five >= 0);
        QCOMPARE(read.kinds[HistoryDaily].transfers.value(five),
                 *historyRecordKey(HistoryHourly, dayFive > 19 ? hour(10, 23) : hour(5, 12)));
        if (notice.isEmpty())
            QVERIFY2(r.notices.isEmpty(), qPrintable(r.notices.join('\n')));
        else
            QVERIFY2(r.notices.join('\n').contains(notice), qPrintable(r.notices.join('\n')));
        // The lone daily file's new date is taken all the same.
        QCOMPARE(r.kinds[HistoryDaily].lines.contains(day(7, 2)), order.contains("d"));
        // The same files again change nothing.
        const QMap<QString, QByteArray> before = tree(dir.path());
        const ArchiveResult again = mergeIntoArchive(dir.path(), transfer(order.last()));
        QVERIFY(again.ok);
        QCOMPARE(again.counts[HistoryDaily].added + again.counts[HistoryDaily].replaced, 0);
        QCOMPARE(tree(dir.path()), before);
    }

    // A record before 2000 or more than a day after the machine's clock is malformed, named by file and
    // line.
    void farDated_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<bool>("refused");
        QTest::newRow("2000-01-01 00:00") << 0 << QByteArray("2000,1,1,0") << false;
        QTest::newRow("1999-12-31") << 1 << QByteArray("1999,12,31") << true;
        QTest::newRow("1999-12 month") << 2 << QByteArray("1999,12") << true;
        QTest::newRow("tomorrow, within a day") << 0 << QByteArray("2024,6,11,11") << false;
        QTest::newRow("tomorrow, a day and an hour") << 0 << QByteArray("2024,6,11,13") << true;
        QTest::newRow("the day after tomorrow") << 1 << QByteArray("2024,6,12") << true;
        QTest::newRow("this month") << 2 << QByteArray("2024,6") << false;
        QTest::newRow("next month") << 2 << QByteArray("2024,7") << true;
        QTest::newRow("2999-12-31") << 1 << QByteArray("2999,12,31") << true;
    }
    void farDated() {
        QFETCH(int, kind);
        QFETCH(QByteArray, date);
        QFETCH(bool, refused);
        setHistoryClock([] { return QDateTime(QDate(2024, 6, 10), QTime(12, 0)); });
        const QByteArray line = date + ",1.00,0.50,0.00,0.50,0.00,0.0,0.0";
        const QString problem = historyRecordProblem(HistoryKind(kind), line);
        QCOMPARE(!problem.isEmpty(), refused);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.csv");
        QVERIFY(writeBytes(path, historyFileContent(HistoryKind(kind), {line}, HistoryEncoding::Cp932)));
        HistoryFileData data;
        QString error;
        QCOMPARE(readHistoryFile(path, &data, &error), !refused);
        setHistoryClock({});
        if (refused)
            QVERIFY2(error.contains(path) && error.contains("3行目") && error.contains(problem),
                     qPrintable(error));
    }

    // The lock is a regular file: anything else is refused naming it; text a dead run left is taken over,
    // and said.
    void lockFile_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("said");
        QTest::newRow("a pipe") << "pipe" << true << "名前付きパイプ";
        QTest::newRow("a folder") << "folder" << true << "通常のファイルではない";
        QTest::newRow("a link") << "link" << true << "シンボリックリンク";
        QTest::newRow("garbage") << "garbage" << false << "引き継ぎました";
        QTest::newRow("a dead process") << "dead" << false << "引き継ぎました";
        QTest::newRow("empty") << "empty" << false << "";
    }
    void lockFile() {
        QFETCH(QString, what);
        QFETCH(bool, refused);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString lock = dir.filePath(".kestrova-archive.lock");
        if (what == "pipe") QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        if (what == "folder") QVERIFY(QDir().mkdir(lock));
        if (what == "link") QVERIFY(QFile::link(dir.filePath("elsewhere"), lock));
        if (what == "garbage") QVERIFY(writeBytes(lock, "\x01\x02 garbage"));
        // Process numbers stop at 2^22: this one is gone.
        if (what == "dead") QVERIFY(writeBytes(lock, "4194305 " + QSysInfo::machineHostName().toUtf8()));
        if (what == "empty") QVERIFY(writeBytes(lock, ""));
        QElapsedTimer waited;
        waited.start();
        const ArchiveResult r = mergeIntoArchive(dir.path(), dayOf(1, 1));
        QVERIFY(waited.elapsed() < linkSettings().archiveLockWaitMs);
        QCOMPARE(r.ok, !refused);
        if (refused) {
            QVERIFY2(r.error.contains(lock) && r.error.contains(said), qPrintable(r.error));
            QVERIFY(!QFileInfo::exists(dir.filePath(ArchiveDatabase::fileName())));
        } else if (said.isEmpty()) {
            QVERIFY2(r.notices.isEmpty(), qPrintable(r.notices.join('\n')));
        } else {
            QVERIFY2(r.notices.join('\n').contains(said) && r.notices.join('\n').contains(lock),
                     qPrintable(r.notices.join('\n')));
        }
        if (!refused) QCOMPARE(QFileInfo(lock).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHistoryArchive)
#include "tst_historyarchive.moc"
