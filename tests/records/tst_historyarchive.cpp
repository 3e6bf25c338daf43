// The history archive: reading export files back, the merge, its atomic write and lock, and the report.
#include "ArchiveFolder.h"
#include "ArchiveReading.h"
#include "FileCommit.h"
#include "HistoryArchive.h"
#include "HistoryReport.h"
#include "LinkSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMap>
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

// What a reader of the archive sees: each kind's lines through readArchive, and the bytes behind each of the
// archive folder's three names.
struct ArchiveView {
    QList<Lines> lines;
    QList<QByteArray> bytes;
    bool operator==(const ArchiveView&) const = default;
};
ArchiveView viewOf(const QString& folder) {
    ArchiveView v;
    const ArchiveResult r = readArchive(folder);
    for (int k = 0; k < HistoryKindCount; ++k) {
        v.lines.append(r.ok ? r.kinds[k].lines : Lines{"unreadable"});
        v.bytes.append(readAll(QDir(folder).filePath(archiveFileName(HistoryKind(k)))));
    }
    return v;
}

// Inputs of all three kinds for one day, told apart by value.
QList<ArchiveInput> dayOf(int day, double value) {
    QList<ArchiveInput> inputs;
    for (int k = 0; k < HistoryKindCount; ++k)
        inputs.append(
            {HistoryKind(k), keyed(k, {record(k, 2024, k == HistoryMonthly ? day : 1, day, 3, value)})});
    return inputs;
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
            inputs.append({data.kind, data.records});
        }
        const ArchiveResult r = mergeIntoArchive(adir, inputs);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(readAll(archivePath),
                 historyFileContent(HistoryKind(kind), expected, HistoryEncoding::Cp932));
        QCOMPARE(r.kinds[kind].lines, expected);
        QCOMPARE((QList<qint64>{r.counts[kind].added, r.counts[kind].identical, r.counts[kind].replaced}),
                 counts);
        // Only the merged kind's file exists: no temporary file, and the lock is gone with the writer.
        QCOMPARE(QDir(adir).entryList(QDir::Files | QDir::Hidden),
                 QStringList{archiveFileName(HistoryKind(kind))});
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
        QLockFile first(dir.filePath(".kestrova-archive.lock"));
        QVERIFY(first.lock());
        const int saved = linkSettings().archiveLockWaitMs;
        linkSettings().archiveLockWaitMs = 200;
        const ArchiveResult r =
            mergeIntoArchive(dir.path(), {{HistoryHourly, keyed(HistoryHourly, {hour(5, 2)})}});
        linkSettings().archiveLockWaitMs = saved;
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("他のプログラムが更新中"), qPrintable(r.error));
        QCOMPARE(readAll(path), before);
        first.unlock();
        QVERIFY(mergeIntoArchive(dir.path(), {{HistoryHourly, keyed(HistoryHourly, {hour(5, 2)})}}).ok);
        QCOMPARE(readAll(path),
                 historyFileContent(HistoryHourly, {hour(5, 1), hour(5, 2)}, HistoryEncoding::Cp932));
    }

    // A run killed between creating the lock file and writing its process number leaves it empty: QLockFile
    // never takes that for stale, so the next merge would wait and give up every time. An empty lock file a
    // moment old is a dead run's and gives way (within the wait, not after it).
    void emptyLockOfAKilledRunGivesWay() {
        QTemporaryDir dir;
        const QString lockFile = dir.filePath(".kestrova-archive.lock");
        QFile empty(lockFile);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        QVERIFY(
            empty.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        empty.close();
        const int saved = linkSettings().archiveLockWaitMs;
        linkSettings().archiveLockWaitMs = 5000;
        const ArchiveResult r =
            mergeIntoArchive(dir.path(), {{HistoryHourly, keyed(HistoryHourly, {hour(5, 2)})}});
        linkSettings().archiveLockWaitMs = saved;
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!QFileInfo::exists(lockFile));
        QVERIFY(!QFileInfo::exists(lockFile + ".rmlock"));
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
        QVERIFY2(text.contains(QStringLiteral("%1: %2件、空き 4件")
                                   .arg(QStringList{"時間単位", "日間単位", "月間単位"}.at(kind))
                                   .arg(lines.size())),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("欠測 %1").arg(missing)), qPrintable(text));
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
    // A merge under a failure at each of its steps in turn (disk full, I/O error), into an archive of
    // generations and into one of plain files from an earlier version: a reader sees the old set or the new
    // one, never a mix; a failed merge leaves nothing behind; the message names the file and the reason.
    void mergeFailingAtEachStep_data() {
        QTest::addColumn<bool>("plain");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("generations, disk full")
            << false << int(ENOSPC) << QStringLiteral("デバイスに空き領域がありません");
        QTest::newRow("generations, I/O error")
            << false << int(EIO) << QStringLiteral("入出力エラーが発生しました");
        QTest::newRow("plain files, disk full")
            << true << int(ENOSPC) << QStringLiteral("デバイスに空き領域がありません");
    }
    void mergeFailingAtEachStep() {
        QFETCH(bool, plain);
        QFETCH(int, error);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        if (plain) {
            QVERIFY(QDir().mkdir(adir));
            for (const ArchiveInput& input : dayOf(1, 1))
                QVERIFY(
                    writeBytes(QDir(adir).filePath(archiveFileName(input.kind)),
                               historyFileContent(input.kind, input.records.lines, HistoryEncoding::Cp932)));
        } else {
            QVERIFY(mergeIntoArchive(adir, dayOf(1, 1)).ok);
        }
        const ArchiveView before = viewOf(adir);
        QCOMPARE(before.lines.first(), Lines{record(HistoryHourly, 2024, 1, 1, 3, 1)});

        int failures = 0;
        for (int failAt = 1;; ++failAt) {
            QVERIFY2(failAt < 200, "the merge never succeeded");
            const ArchiveView viewBefore = viewOf(adir);
            const QMap<QString, QByteArray> treeBefore = tree(adir);
            int count = 0;
            // Removals only tidy up (the next run does it again): every other step fails in its turn.
            setFileFaultHook([&](FileStep step, const QString&) {
                return step != FileStep::Remove && ++count == failAt ? error : 0;
            });
            // Each attempt brings other values for day 2, so that each has something to write.
            const ArchiveResult r = mergeIntoArchive(adir, dayOf(2, failAt));
            setFileFaultHook({});
            const ArchiveView now = viewOf(adir);
            if (r.ok) {
                QCOMPARE(now.lines[HistoryDaily], (Lines{record(HistoryDaily, 2024, 1, 1, 3, 1),
                                                         record(HistoryDaily, 2024, 1, 2, 3, failAt)}));
                if (count < failAt) break; // no step failed: done
                continue; // the failed step was one after the swap, or one with another way (a copy)
            }
            ++failures;
            QVERIFY2(now == viewBefore, qPrintable(QStringLiteral("step %1: %2").arg(failAt).arg(r.error)));
            QVERIFY2(r.error.contains(reason) && r.error.contains(adir), qPrintable(r.error));
            // Nothing left behind but what the adoption of plain files made (the same bytes, as generation
            // 1).
            const QMap<QString, QByteArray> after = tree(adir);
            if (treeBefore.contains(".current"))
                QCOMPARE(after, treeBefore);
            else
                QVERIFY(after == treeBefore || after.contains(".current"));
        }
        QVERIFY(failures >= 6);
        // The new set in force, the one before it kept for a reader that took the link before the swap.
        const QMap<QString, QByteArray> t = tree(adir);
        QStringList top;
        for (const QString& name : t.keys())
            if (!name.contains('/')) top.append(name);
        QCOMPARE(top.size(), 6);
        QVERIFY(top.contains(".current") && top.contains("hourly.csv") && top.contains("daily.csv") &&
                top.contains("monthly.csv"));
        QCOMPARE(t["hourly.csv"], QByteArray("-> ") + QFile::encodeName(adir + "/.current/hourly.csv"));
    }

    // A set read before a merge stays readable after it (the generation before the current one is kept);
    // the one before that goes.
    void earlierSetKeptForReaders() {
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        QVERIFY(mergeIntoArchive(adir, dayOf(1, 1)).ok);
        const QString first = archiveSetFolder(adir);
        QVERIFY(first != adir);
        const QByteArray firstHourly = readAll(QDir(first).filePath("hourly.csv"));
        QVERIFY(mergeIntoArchive(adir, dayOf(2, 2)).ok);
        QVERIFY(archiveSetFolder(adir) != first);
        QCOMPARE(readAll(QDir(first).filePath("hourly.csv")), firstHourly);
        QVERIFY(mergeIntoArchive(adir, dayOf(3, 3)).ok);
        QVERIFY(!QFileInfo::exists(first));
    }

    // What a killed merge left (an unfinished generation, a half-made link, a temporary file of an earlier
    // version) is removed by the next merge.
    void leftoversRemoved() {
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        QVERIFY(mergeIntoArchive(adir, dayOf(1, 1)).ok);
        const QMap<QString, QByteArray> clean = tree(adir);
        QVERIFY(QDir(adir).mkdir(".generation-000099"));
        QVERIFY(writeBytes(adir + "/.generation-000099/hourly.csv", "cut"));
        QVERIFY(writeBytes(adir + "/daily.csv.Ab12Cd", "cut"));
        QVERIFY(QFile::link(".generation-000099", adir + "/.current.new"));
        QVERIFY(QFile::link(".current/daily.csv", adir + "/daily.csv.kestrova-link"));
        QVERIFY(writeBytes(adir + "/notes.txt", "the owner's"));
        // The second lock file QLockFile takes while it removes a dead run's lock, left by a run killed then:
        // its process number is past any the system hands out (at most 2^22), so that process is gone.
        QVERIFY(writeBytes(adir + "/.kestrova-archive.lock.rmlock",
                           "2147483646\nkestrova-cli\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
        const ArchiveView before = viewOf(adir);
        QVERIFY(mergeIntoArchive(adir, dayOf(1, 1)).ok); // nothing new: no new generation either
        QMap<QString, QByteArray> expected = clean;
        expected["notes.txt"] = "the owner's";
        QCOMPARE(tree(adir), expected);
        QVERIFY(viewOf(adir) == before);
    }

    // A pipe (or a folder) where an archive file should be is refused with a clear message: never read as
    // empty, never replaced.
    void specialFileRefused_data() {
        QTest::addColumn<bool>("generations");
        QTest::newRow("plain files") << false;
        QTest::newRow("generations") << true;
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
};

QTEST_GUILESS_MAIN(TestHistoryArchive)
#include "tst_historyarchive.moc"
