// History files: header lines, file names, the date-order check and the written bytes.
#include "Cp932.h"
#include "FileCommit.h"
#include "HistoryFiles.h"
#include "HistoryWriting.h"
#include "SystemReason.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using Lines = QList<QByteArray>;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Every entry of a folder with its bytes.
QMap<QString, QByteArray> folderContent(const QString& folder) {
    QMap<QString, QByteArray> content;
    for (const QString& name : entries(folder))
        content[name] = readAll(QDir(folder).filePath(name));
    return content;
}

// One export: a line per kind whose values tell the transfers apart.
QList<HistoryFileJob> exportOf(double value) {
    const QByteArray v = QByteArray::number(value, 'f', 2);
    return {{HistoryHourly, {"2024,1,5,3," + v + ",2.00,3.00,4.00,5.00,6.0,7.0"}},
            {HistoryDaily, {"2024,1,5," + v + ",2.00,3.00,4.00,5.00,6.0,7.0"}},
            {HistoryMonthly, {"2024,1," + v + ",2.00,3.00,4.00,5.00,6.0,7.0"}}};
}

QMap<QString, QByteArray> filesOf(const QList<HistoryFileJob>& jobs) {
    QMap<QString, QByteArray> files;
    for (const HistoryFileJob& job : jobs)
        files[historyFileName(job.kind, "20240131")] =
            historyFileContent(job.kind, job.dataLines, HistoryEncoding::Cp932);
    return files;
}

} // namespace

class TestHistoryFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headers_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<int>("columnCount");
        QTest::newRow("hourly") << 0 << QString("---時間単位履歴---,")
                                << QString(
                                       "年,月,日,時,太陽光発電量[kWh],消費量[kWh],売電量[kWh],買電量[kWh],"
                                       "外部発電量[kWh],消費熱量(拡張機器1)[MJ],消費熱量(拡張機器2)[MJ]")
                                << 11;
        QTest::newRow("daily") << 1 << QString("---日間単位履歴---,")
                               << QString("年,月,日,太陽光発電量[kWh],消費量[kWh],売電量[kWh],買電量[kWh],"
                                          "外部発電量[kWh],消費熱量(拡張機器1)[MJ],消費熱量(拡張機器2)[MJ]")
                               << 10;
        QTest::newRow("monthly") << 2 << QString("---月間単位履歴---,")
                                 << QString("年,月,太陽光発電量[kWh],消費量[kWh],売電量[kWh],買電量[kWh],"
                                            "外部発電量[kWh],消費熱量(拡張機器1)[MJ],消費熱量(拡張機器2)[MJ]")
                                 << 9;
    }

    void headers() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, columns);
        QFETCH(int, columnCount);
        const QStringList lines = historyHeaderLines(HistoryKind(kind));
        QCOMPARE(lines, QStringList({title, columns}));
        QCOMPARE(columns.split(',').size(), columnCount);
        QVERIFY(toCp932(title).has_value());
        QVERIFY(toCp932(columns).has_value());
    }

    void fileNames_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("name");
        QTest::newRow("hourly") << 0 << QDate(2024, 1, 31) << QString("20240131日間.csv");
        QTest::newRow("daily") << 1 << QDate(2024, 1, 31) << QString("20240131月間.csv");
        QTest::newRow("monthly") << 2 << QDate(2024, 1, 31) << QString("20240131年間.csv");
        QTest::newRow("padded month and day") << 0 << QDate(2025, 3, 7) << QString("20250307日間.csv");
    }

    void fileNames() {
        QFETCH(int, kind);
        QFETCH(QDate, date);
        QFETCH(QString, name);
        QCOMPARE(historyFileName(HistoryKind(kind), historyDateStamp(date)), name);
    }

    void parse_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QByteArray>("dayText");
        QTest::addColumn<QByteArray>("hourText");
        QTest::newRow("hourly") << 0 << QByteArray("2024,1,5,23,1.0") << true << QDate(2024, 1, 5) << 23
                                << QByteArray("5") << QByteArray("23");
        QTest::newRow("daily") << 1 << QByteArray("2024,02,29,7,1.0") << true << QDate(2024, 2, 29) << 0
                               << QByteArray("29") << QByteArray("0");
        QTest::newRow("monthly") << 2 << QByteArray("2023,12,31,1.0") << true << QDate(2023, 12, 1) << 0
                                 << QByteArray("1") << QByteArray("0");
        QTest::newRow("too few fields")
            << 0 << QByteArray("2024,1,5") << false << QDate() << 0 << QByteArray("1") << QByteArray("0");
        QTest::newRow("sign") << 1 << QByteArray("+2024,1,5") << false << QDate() << 0 << QByteArray("1")
                              << QByteArray("0");
        QTest::newRow("over 65535") << 0 << QByteArray("2024,1,5,65536") << false << QDate() << 0
                                    << QByteArray("1") << QByteArray("0");
        QTest::newRow("no 30 February")
            << 1 << QByteArray("2024,2,30") << false << QDate() << 0 << QByteArray("1") << QByteArray("0");
    }

    void parse() {
        QFETCH(int, kind);
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        QFETCH(QDate, date);
        QFETCH(int, hour);
        QFETCH(QByteArray, dayText);
        QFETCH(QByteArray, hourText);
        TMesaDateInfo info;
        info.Hour = 99;
        QCOMPARE(ParseMesaDate(HistoryKind(kind), info, line.split(',')), ok);
        if (!ok) return;
        QCOMPARE(info.Date, date);
        QCOMPARE(int(info.Year), date.year());
        QCOMPARE(int(info.Month), date.month());
        QCOMPARE(int(info.Day), date.day());
        QCOMPARE(int(info.Hour), hour);
        QCOMPARE(info.DayText, dayText);
        QCOMPARE(info.HourText, hourText);
    }

    void order_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<int>("result");
        QTest::newRow("hourly 23 then 0 next day") << 0 << Lines{"2024,1,5,23,1", "2024,1,6,0,1"} << 0;
        QTest::newRow("hourly 0 after 23 same day") << 0 << Lines{"2024,1,5,23,1", "2024,1,5,0,1"} << -2;
        QTest::newRow("hourly hours within a date not compared")
            << 0 << Lines{"2024,1,5,3,1", "2024,1,5,1,1"} << 0;
        QTest::newRow("hourly earlier date") << 0 << Lines{"2024,1,6,5,1", "2024,1,5,6,1"} << -2;
        QTest::newRow("hourly full day")
            << 0 << Lines{"2024,1,5,0,1", "2024,1,5,1,1", "2024,1,5,23,1", "2024,1,6,0,1"} << 0;
        QTest::newRow("daily repeat") << 1 << Lines{"2024,1,5,1", "2024,1,5,2"} << -1;
        QTest::newRow("daily ascending across months")
            << 1 << Lines{"2024,1,31,1", "2024,2,1,1", "2024,3,1,1"} << 0;
        QTest::newRow("daily backwards") << 1 << Lines{"2024,1,5,1", "2024,1,4,1"} << -2;
        QTest::newRow("first failure wins") << 1 << Lines{"2024,1,5,1", "2024,1,5,1", "2024,1,4,1"} << -1;
        QTest::newRow("monthly year change") << 2 << Lines{"2023,12,1", "2024,1,1"} << 0;
        QTest::newRow("monthly repeat") << 2 << Lines{"2024,1,1", "2024,1,2"} << -1;
        QTest::newRow("one data line") << 1 << Lines{"2024,1,5,1"} << 0;
        QTest::newRow("no data line") << 0 << Lines{} << -3;
        QTest::newRow("blanks and quotes around dates")
            << 1 << Lines{" 2024 ,1, 5,1", "\"2024\",\"1\",\"6\",1"} << 0;
        QTest::newRow("non-numeric year") << 1 << Lines{"2024,1,5,1", "20x4,1,6,1"} << -2;
        QTest::newRow("hex year") << 2 << Lines{"2023,12,1", "$7E8,1,1"} << -2;
        QTest::newRow("impossible date") << 1 << Lines{"2024,1,5,1", "2024,13,1,1"} << -2;
        QTest::newRow("impossible date, only line") << 1 << Lines{"2023,2,29,1"} << -2;
        QTest::newRow("INVALID as a data line") << 0 << Lines{"2024,1,5,1,1", "INVALID"} << -2;
        QTest::newRow("empty data line") << 2 << Lines{""} << -2;
    }

    void order() {
        QFETCH(int, kind);
        QFETCH(Lines, lines);
        QFETCH(int, result);
        QCOMPARE(CheckHistoryOrder(lines, HistoryKind(kind)), result);
    }

    // Headers in CP932, data lines byte for byte, CR LF after every line, no BOM.
    void writtenFileReadBack() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Lines data{"2024,1,5,0,1.5,2.0,0.0,0.5,0.0,1.0,2.0", "2024,1,5,1,\x82\xa0\xff,2,3,4,5,6,7",
                         "2024,1,5,2,1.5,2.0,0.0,0.5,0.0,1.0,2.0"};
        QString error;
        QVERIFY(writeHistoryFile(dir.path(), "20240131", HistoryHourly, data, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(entries(dir.path()), QStringList{"20240131日間.csv"});

        const QByteArray bytes = readAll(dir.filePath("20240131日間.csv"));
        // "---時間単位履歴---," in CP932.
        const QByteArray title("---\x8e\x9e\x8a\xd4\x92\x50\x88\xca\x97\x9a\x97\xf0---,");
        QVERIFY(bytes.startsWith(title + "\r\n"));
        QByteArray expected = title + "\r\n" + *toCp932(historyHeaderLines(HistoryHourly)[1]) + "\r\n";
        for (const QByteArray& line : data)
            expected += line + "\r\n";
        QCOMPARE(bytes, expected);
        QCOMPARE(bytes.count("\r\n"), 5);
        QCOMPARE(bytes.count('\n'), 5);
        QVERIFY(bytes.endsWith("\r\n"));
        QCOMPARE(fromCp932(bytes.split('\r')[1].mid(1)), historyHeaderLines(HistoryHourly)[1]);
    }

    void existingFileReplaced() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("20240131年間.csv");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(4096, 'z'));
        }
        QVERIFY(writeHistoryFile(dir.path(), "20240131", HistoryMonthly, {"2024,1,1,2,3,4,5,6,7"}));
        QByteArray expected;
        for (const QString& header : historyHeaderLines(HistoryMonthly))
            expected += *toCp932(header) + "\r\n";
        expected += "2024,1,1,2,3,4,5,6,7\r\n";
        QCOMPARE(readAll(path), expected);
        QCOMPARE(entries(dir.path()), QStringList{"20240131年間.csv"});
    }

    void writeFailureLeavesNothing_data() {
        QTest::addColumn<int>("how"); // 0 folder removed, 1 folder is a regular file
        QTest::newRow("folder removed") << 0;
        QTest::newRow("folder is a regular file") << 1;
    }

    void writeFailureLeavesNothing() {
        QFETCH(int, how);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath("chosen");
        if (how == 0) {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(QDir(folder).removeRecursively());
        } else {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("plain file");
        }
        QString error;
        QVERIFY(!writeHistoryFile(folder, "20240131", HistoryDaily, {"2024,1,5,1,2,3,4,5,6,7"}, &error));
        QVERIFY2(error.contains("20240131月間.csv"), qPrintable(error));
        QVERIFY2(error.contains("chosen"), qPrintable(error));
        QCOMPARE(entries(dir.path()), how == 0 ? QStringList{} : QStringList{"chosen"});
        if (how == 1) QCOMPARE(readAll(folder), QByteArray("plain file"));
    }

    // A write that fails part-way (the file-size limit stands in for a full disk) keeps the old file whole.
    void partialWriteKeepsOldFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("20240131日間.csv");
        const QByteArray old("old content\r\n");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        Lines data;
        for (int h = 0; h < 24; ++h)
            data.append("2024,1,5," + QByteArray::number(h) + ",1.0,2.0,3.0,4.0,5.0,6.0,7.0");

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 200;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool ok = writeHistoryFile(dir.path(), "20240131", HistoryHourly, data, &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!ok);
        QVERIFY2(error.contains("20240131日間.csv"), qPrintable(error));
        QCOMPARE(readAll(path), old);
        QCOMPARE(entries(dir.path()), QStringList{"20240131日間.csv"});
    }

    // The three files of an export under a failure at each step of the writing, in turn: the folder holds
    // the old files as they were or all the new ones, never a mix and nothing else, and the message names a
    // file and gives the system's reason in Japanese.
    void exportFailingAtEachStep_data() {
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("over an earlier export, disk full")
            << true << int(ENOSPC) << QStringLiteral("デバイスに空き領域がありません");
        QTest::newRow("over an earlier export, I/O error")
            << true << int(EIO) << QStringLiteral("入出力エラーが発生しました");
        QTest::newRow("into an empty folder, disk full")
            << false << int(ENOSPC) << QStringLiteral("デバイスに空き領域がありません");
    }
    void exportFailingAtEachStep() {
        QFETCH(bool, earlier);
        QFETCH(int, error);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (earlier) QVERIFY(writeHistoryFiles(dir.path(), "20240131", exportOf(1)));
        QMap<QString, QByteArray> before = earlier ? filesOf(exportOf(1)) : QMap<QString, QByteArray>();
        QCOMPARE(folderContent(dir.path()), before);

        QList<FileStep> failed;
        for (int failAt = 1;; ++failAt) {
            QVERIFY2(failAt < 200, "the export never succeeded");
            int count = 0;
            // Removals only tidy up (and the next run does it again): every other step fails in its turn.
            setFileFaultHook([&](FileStep step, const QString&) {
                if (step == FileStep::Remove || ++count != failAt) return 0;
                failed.append(step);
                return error;
            });
            QString message;
            QStringList written;
            const bool ok = writeHistoryFiles(dir.path(), "20240131", exportOf(2), &message,
                                              HistoryEncoding::Cp932, &written);
            setFileFaultHook({});
            if (ok && count < failAt) {
                QCOMPARE(folderContent(dir.path()), filesOf(exportOf(2)));
                QCOMPARE(written.size(), 3);
                break;
            }
            // A step after the renames (the folder's sync) may fail with the new files in place.
            const QMap<QString, QByteArray> now = folderContent(dir.path());
            QVERIFY2(now == (ok ? filesOf(exportOf(2)) : before),
                     qPrintable(QStringLiteral("step %1: ").arg(failAt) + QStringList(now.keys()).join(' ')));
            if (ok) {
                before = now; // the new files are in place: later attempts replace them with the same
                continue;
            }
            QVERIFY2(message.contains(reason), qPrintable(message));
            QVERIFY2(message.contains("20240131"), qPrintable(message));
        }
        // Every kind of step was made to fail: creating, writing, syncing, closing, the second name that lets
        // a failed rename be undone (over an earlier export), and each of the three renames.
        for (FileStep step : {FileStep::Create, FileStep::Write, FileStep::Sync, FileStep::Close})
            QVERIFY(failed.contains(step));
        if (earlier) QVERIFY(failed.contains(FileStep::Link));
        QVERIFY(failed.count(FileStep::Rename) >= 3);
    }

    // Temporary files that a killed export left are removed by the next export into the folder; those of a
    // running export stay.
    void leftoversOfAKilledExportRemoved() {
        QTemporaryDir dir;
        QProcess gone;
        gone.start("true");
        QVERIFY(gone.waitForStarted());
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished());
        const QString dead = QStringLiteral(".20240130日間.csv.kestrova-%1.tmp").arg(deadPid);
        const QString deadOld = QStringLiteral(".20240130月間.csv.kestrova-%1.old").arg(deadPid);
        const QString running = QStringLiteral(".20240130日間.csv.kestrova-%1.tmp").arg(getppid());
        for (const QString& name : {dead, deadOld, running}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(writeHistoryFiles(dir.path(), "20240131", exportOf(1)));
        QStringList expected = filesOf(exportOf(1)).keys();
        expected.append(running);
        expected.sort();
        QStringList now = entries(dir.path());
        now.sort();
        QCOMPARE(now, expected);
    }

    // The system's reasons are the program's own Japanese texts, never the C library's English or "Unknown
    // error".
    void systemReasons_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("ENOSPC") << int(ENOSPC) << QStringLiteral("デバイスに空き領域がありません");
        QTest::newRow("EACCES") << int(EACCES) << QStringLiteral("アクセスが拒否されました");
        QTest::newRow("EROFS") << int(EROFS) << QStringLiteral("読み取り専用のファイルシステムです");
        QTest::newRow("EDQUOT") << int(EDQUOT) << QStringLiteral("ディスクの使用量の上限を超えました");
        QTest::newRow("ENOTCONN, no text of its own")
            << int(ENOTCONN)
            << QStringLiteral("システムのエラーです（エラー番号 %1、ENOTCONN）").arg(ENOTCONN);
        QTest::newRow("a number the system does not know")
            << 4000 << QStringLiteral("システムのエラーです（エラー番号 4000）");
    }
    void systemReasons() {
        QFETCH(int, error);
        QFETCH(QString, reason);
        QCOMPARE(systemReason(error), reason);
        QCOMPARE(FileFailure({"/x/y.csv", error}).text(),
                 QStringLiteral("ファイル「/x/y.csv」を書き込めませんでした（%1）").arg(reason));
    }
};

QTEST_GUILESS_MAIN(TestHistoryFiles)
#include "tst_historyfiles.moc"
