// export's options and outputs over an archive a transfer from the in-process virtual unit made: the usage
// errors, --out the same bytes as standard output, a file that cannot be written, a range without records.
#include "Backends.h"
#include "Cli.h"
#include "LinkSettings.h"
#include "SimBackend.h"
#include "SimCli.h"
#include "VirtualUnit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestExportVerb : public QObject {
    Q_OBJECT
    QByteArray out, err;
    QTemporaryDir dir;
    QString archive;

    int run(const QStringList& args) { return runSimCli(args, out, err); }

private Q_SLOTS:
    void initTestCase() {
        registerLinkBackends();
        registerSimBackend();
        linkSettings().replyTimeoutMs = 400;
        QVERIFY(dir.isValid());
        simUnit().reset();
        simUnit().setMode(ScreenMode::DataTransfer);
        simUnit().setClock(QDateTime(QDate(2024, 6, 10), QTime(14, 30)));
        archive = dir.filePath("archive");
        QVERIFY(QDir(dir.path()).mkdir("export"));
        QCOMPARE(run({"history", dir.filePath("export"), "--archive", archive}), 0);
    }

    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        QTest::newRow("no format") << QStringList{"A"} << "--format";
        QTest::newRow("unknown format") << QStringList{"A", "--format", "csv"} << "--format は";
        QTest::newRow("no source") << QStringList{"--format", "influx"} << "アーカイブのフォルダ";
        QTest::newRow("bad date") << QStringList{"A", "--format", "influx", "--from", "6/10"}
                                  << "--from には日付を";
        QTest::newRow("to before from")
            << QStringList{"A", "--format", "influx", "--from", "2024-06", "--to", "2024-05"}
            << "--to の日付が --from より前です";
        QTest::newRow("unknown option")
            << QStringList{"A", "--format", "influx", "--token", "x"} << "不明なオプションです";
        QTest::newRow("url without influx")
            << QStringList{"A", "--format", "openmetrics", "--influx-url", "http://h/write?db=d"}
            << "--format influx";
        QTest::newRow("url and out")
            << QStringList{"A", "--format", "influx", "--influx-url", "http://h/write?db=d", "--out", "f"}
            << "一緒に使えません";
        QTest::newRow("password in the url")
            << QStringList{"A", "--format", "influx", "--influx-url", "http://u:p@h/write?db=d"}
            << "パスワードは書けません";
    }
    void usage() {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        for (QString& a : args)
            if (a == "A") a = archive;
        QCOMPARE(run(QStringList{"export"} + args), int(ExitUsage));
        QVERIFY2(QString::fromUtf8(err).contains(said), err.constData());
        QVERIFY(!QString::fromUtf8(err).contains("p@"));
    }

    // The export reads its source as report does: a line that is no record is a fault in the records (exit
    // 1, naming the line), a file that is not there a wrong argument (exit 2).
    void sourceFaults() {
        const QStringList files = QDir(dir.filePath("export")).entryList({"*.csv"}, QDir::Files);
        QVERIFY(!files.isEmpty());
        const QString bad = dir.filePath("bad.csv");
        QFile::remove(bad);
        QVERIFY(QFile::copy(dir.filePath("export/" + files.first()), bad));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::Append));
        f.write("2024/13/99,x\r\n");
        f.close();
        QCOMPARE(run({"export", bad, "--format", "influx"}), int(ExitRefused));
        QVERIFY2(QString::fromUtf8(err).contains("行目"), err.constData());
        QCOMPARE(run({"export", dir.filePath("missing.csv"), "--format", "influx"}), int(ExitUsage));
    }

    // --out writes what standard output would show, whole; a folder that does not exist: exit 4, naming it.
    void outFile_data() {
        QTest::addColumn<QString>("format");
        for (const char* f : {"ha-statistics", "ha-statistics-tsv", "openmetrics", "influx"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void outFile() {
        QFETCH(QString, format);
        QCOMPARE(run({"export", archive, "--format", format}), 0);
        const QByteArray shown = out;
        QVERIFY(shown.size() > 1000);
        const QString path = dir.filePath("out." + format);
        QCOMPARE(run({"export", archive, "--format", format, "--out", path}), 0);
        QVERIFY(out.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), shown);
        QCOMPARE(QDir(dir.path()).entryList(QStringList{".out.*"}, QDir::Hidden | QDir::Files),
                 QStringList());
        const QString nowhere = dir.filePath("no/such/folder/out");
        QCOMPARE(run({"export", archive, "--format", format, "--out", nowhere}), int(ExitFile));
        QVERIFY2(err.contains("no/such/folder"), err.constData());
    }

    // A range without records: said on standard error, nothing but the empty form on standard output.
    void emptyRange() {
        QCOMPARE(run({"export", archive, "--format", "influx", "--from", "2001", "--to", "2001"}), 0);
        QVERIFY(out.trimmed().isEmpty());
        QVERIFY2(err.contains(QStringLiteral("書き出す記録がありません").toUtf8()), err.constData());
    }
};

QTEST_GUILESS_MAIN(TestExportVerb)
#include "tst_exportverb.moc"
