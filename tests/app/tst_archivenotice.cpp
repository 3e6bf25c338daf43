// The main window at start says in its status line when the archive the owner keeps has stopped growing:
// the nightly job's (jobs.conf) or the one the history window opened last.
#include "HistoryArchive.h"
#include "JobsConfig.h"
#include "MainFixture.h"
#include "UserSettings.h"

#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

class TestArchiveNotice : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() {
        MainFixture::setUpProgram();
        useTemporarySettings();
        // Hours up to 2024-06-10 14:00.
        KeyedLines hours;
        for (int h = 0; h <= 14; ++h) {
            const QByteArray line =
                "2024,6,10," + QByteArray::number(h) + ",1.00,0.50,0.00,0.50,0.00,0.0,0.0";
            hours.keys.append(*historyRecordKey(HistoryHourly, line));
            hours.lines.append(line);
        }
        QVERIFY(mergeIntoArchive(dir.filePath("archive"), {{HistoryHourly, hours, hours.keys.last()}}).ok);
    }
    void cleanup() {
        setHistoryClock({});
        QFile::remove(jobsConfigPath());
        userSettings()->remove("folders");
    }

    void notice_data() {
        QTest::addColumn<QString>("known"); // jobs.conf, the history window's folder, none
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("shown"); // empty: nothing shown
        const QDateTime late(QDate(2024, 6, 20), QTime(9, 0)), soon(QDate(2024, 6, 11), QTime(9, 0));
        QTest::newRow("the job's archive, stale") << "jobs" << late << "あと22日で本体から消え始めます";
        QTest::newRow("the job's archive, up to date") << "jobs" << soon << "";
        QTest::newRow("the window's folder, stale") << "window" << late << "2日以上更新されていません";
        QTest::newRow("none known") << "none" << late << "";
    }
    void notice() {
        QFETCH(QString, known);
        QFETCH(QDateTime, now);
        QFETCH(QString, shown);
        const QString adir = dir.filePath("archive");
        if (known == "jobs") {
            QDir().mkpath(QFileInfo(jobsConfigPath()).absolutePath());
            QFile f(jobsConfigPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("KESTROVA_ARCHIVE_DIR=" + adir.toUtf8() + "\n");
        }
        if (known == "window") rememberFolder("history open folder", adir);
        setHistoryClock([now] { return now; });
        MainFixture f;
        TfrmMain* w = f.start();
        QVERIFY(w);
        auto* label = w->statusBar()->findChild<QLabel*>("lblArchiveAge");
        QVERIFY(label);
        QCOMPARE(label->isVisible(), !shown.isEmpty());
        if (!shown.isEmpty())
            QVERIFY2(label->text().contains(adir) && label->text().contains(shown) &&
                         label->text().contains("2024-06-10 14:00"),
                     qPrintable(label->text()));
    }
};

QTEST_MAIN(TestArchiveNotice)
#include "tst_archivenotice.moc"
