// check ADIR [--max-age] [--json] and jobs.conf: the archive's age against the machine's clock, the days left
// before the unit overwrites what is not archived, and the exit status a nightly job and its owner read.
#include "HistoryArchive.h"
#include "JobsConfig.h"
#include "SimCli.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

KeyedLines hoursUntil(const QDateTime& last) {
    KeyedLines k;
    for (QDateTime t = last.addDays(-3); t <= last; t = t.addSecs(3600)) {
        const QByteArray line = QByteArray::number(t.date().year()) + ',' +
                                QByteArray::number(t.date().month()) + ',' +
                                QByteArray::number(t.date().day()) + ',' +
                                QByteArray::number(t.time().hour()) + ",1.00,0.50,0.00,0.50,0.00,0.0,0.0";
        k.keys.append(*historyRecordKey(HistoryHourly, line));
        k.lines.append(line);
    }
    return k;
}

bool writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

class TestCheckVerb : public QObject {
    Q_OBJECT
    QByteArray out, err;
    QTemporaryDir dir;
    QString adir;

    int run(const QStringList& args) { return runSimCli(args, out, err); }

private Q_SLOTS:
    void initTestCase() {
        adir = dir.filePath("archive");
        // The newest hour 2024-06-10 14:00: the archive holds the unit's history up to 15:00.
        QVERIFY(mergeIntoArchive(
                    adir, {{HistoryHourly, hoursUntil(QDateTime(QDate(2024, 6, 10), QTime(14, 0))), 0}})
                    .ok);
    }
    void cleanup() {
        setHistoryClock({});
        QFile::remove(jobsConfigPath());
    }

    // The age against the limit: exit 1 once older; the days left count to the first hour not archived
    // going out of the unit's 768 hours (2024-07-12 15:00).
    void age_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        const QDateTime nextDay(QDate(2024, 6, 11), QTime(12, 0));
        QTest::newRow("21 hours old") << nextDay << QStringList{} << 0 << "あと31日（2024-07-12 15:00）";
        QTest::newRow("two days and an hour old") << QDateTime(QDate(2024, 6, 12), QTime(16, 0))
                                                  << QStringList{} << 1 << "2日以上更新されていません";
        QTest::newRow("within a limit of 5d") << QDateTime(QDate(2024, 6, 14), QTime(0, 0))
                                              << QStringList{"--max-age", "5d"} << 0 << "あと28日";
        QTest::newRow("beyond a limit of 12h")
            << nextDay << QStringList{"--max-age", "12h"} << 1 << "12時間以上";
        QTest::newRow("hours already lost") << QDateTime(QDate(2024, 7, 20), QTime(0, 0)) << QStringList{}
                                            << 1 << "上書きされ始めています（2024-07-12 15:00から）";
    }
    void age() {
        QFETCH(QDateTime, now);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        setHistoryClock([now] { return now; });
        QCOMPARE(run(QStringList{"check", adir} + options), exitCode);
        const QString text = QString::fromUtf8(out);
        QVERIFY2(text.contains("最も新しい記録: 2024-06-10 14:00") && text.contains(said), out.constData());
        QCOMPARE(text.contains("更新されていません"), exitCode == 1);
    }

    void json() {
        setHistoryClock([] { return QDateTime(QDate(2024, 6, 13), QTime(15, 0)); });
        QCOMPARE(run({"check", adir, "--json"}), 1);
        const QJsonObject o = QJsonDocument::fromJson(out).object();
        QCOMPARE(o["newest"].toString(), "2024-06-10T14:00");
        QCOMPARE(o["ageHours"].toDouble(), 72.0);
        QCOMPARE(o["maxAgeHours"].toDouble(), 48.0);
        QCOMPARE(o["stale"].toBool(), true);
        QCOMPARE(o["hourlyDaysLeft"].toInteger(), 29);
        QCOMPARE(o["hoursLostFrom"].toString(), "2024-07-12T15:00");
    }

    // Without ADIR: the nightly job's archive from jobs.conf, with its limit; a line that is not NAME=value
    // of a known name is refused naming the file and the line.
    void jobsConfig_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("archive and limit")
            << QByteArray(
                   "# nightly\nKESTROVA_EXPORT_DIR=/tmp/x\nKESTROVA_ARCHIVE_DIR=@\nKESTROVA_MAX_AGE=1h\n")
            << 1 << "1時間以上";
        QTest::newRow("quoted, default limit")
            << QByteArray("KESTROVA_ARCHIVE_DIR=\"@\"\n") << 0 << "あと31日";
        QTest::newRow("beside the daily photo change's lines")
            << QByteArray("KESTROVA_ARCHIVE_DIR=@\nKESTROVA_PHOTOS_FOLDER=/tmp/frame photos\n"
                          "KESTROVA_PHOTOS_FILL=crop\nKESTROVA_PHOTOS_PICK=newest\n")
            << 0 << "あと31日";
        QTest::newRow("a misspelt name") << QByteArray("KESTROVA_ARCHIVE=@\n") << 2 << "1行目が読めません";
        QTest::newRow("no equals sign")
            << QByteArray("\n\nKESTROVA_ARCHIVE_DIR\n") << 2 << "3行目が読めません";
        QTest::newRow("a limit that is no duration")
            << QByteArray("KESTROVA_ARCHIVE_DIR=@\nKESTROVA_MAX_AGE=soon\n") << 2
            << "KESTROVA_MAX_AGE が読めません";
        QTest::newRow("no archive named")
            << QByteArray("KESTROVA_EXPORT_DIR=/tmp\n") << 2 << "KESTROVA_ARCHIVE_DIR";
    }
    void jobsConfig() {
        QFETCH(QByteArray, config);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        setHistoryClock([] { return QDateTime(QDate(2024, 6, 11), QTime(12, 0)); });
        QVERIFY(writeText(jobsConfigPath(), config.replace('@', adir.toUtf8())));
        QCOMPARE(run({"check"}), exitCode);
        QVERIFY2(QString::fromUtf8(out + err).contains(said), (out + err).constData());
        if (exitCode == 2)
            QVERIFY(QString::fromUtf8(err).contains(jobsConfigPath()) || said == "KESTROVA_ARCHIVE_DIR");
    }

    void ages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("days") << "2d" << 2 * 86400000LL;
        QTest::newRow("a bare number is days") << "3" << 3 * 86400000LL;
        QTest::newRow("hours") << "36h" << 36 * 3600000LL;
        QTest::newRow("minutes") << "90m" << 90 * 60000LL;
        QTest::newRow("negative") << "-1d" << -1LL;
        QTest::newRow("words") << "two days" << -1LL;
    }
    void ages() {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        QCOMPARE(parseAge(text), ms);
    }

    // Refusals: no such folder, an empty archive (stale: nothing archived), usage.
    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("no such folder")
            << QStringList{"check", "/nonexistent/archive"} << 2 << "がありません";
        QTest::newRow("empty archive") << QStringList{"check", "@empty"} << 1 << "記録がありません";
        QTest::newRow("max-age without a value")
            << QStringList{"check", "@empty", "--max-age"} << 2 << "値が必要です";
        QTest::newRow("two folders") << QStringList{"check", "a", "b"} << 2
                                     << "usage: kestrova-cli [--device ADDR] check [ADIR]";
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QVERIFY(QDir().mkpath(dir.filePath("empty")));
        args.replaceInStrings("@empty", dir.filePath("empty"));
        QCOMPARE(run(args), exitCode);
        QVERIFY2(QString::fromUtf8(out + err).contains(said), (out + err).constData());
    }
};

QTEST_MAIN(TestCheckVerb)
#include "tst_checkverb.moc"
