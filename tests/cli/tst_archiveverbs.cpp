// history --archive/--json/--encoding and archive against the in-process virtual unit: what they print, what
// they write, and what they refuse.
#include "Backends.h"
#include "Cli.h"
#include "HistoryArchive.h"
#include "HistoryWriting.h"
#include "LinkSettings.h"
#include "SimBackend.h"
#include "SimCli.h"
#include "VirtualUnit.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestArchiveVerbs : public QObject {
    Q_OBJECT
    QByteArray out, err;

    int run(const QStringList& args) { return runSimCli(args, out, err); }

private Q_SLOTS:
    void initTestCase() {
        registerLinkBackends();
        registerSimBackend();
        linkSettings().replyTimeoutMs = 400;
    }
    void init() {
        simUnit().reset();
        simUnit().setMode(ScreenMode::DataTransfer);
        simUnit().setClock(QDateTime(QDate(2024, 6, 10), QTime(14, 30)));
    }

    // Wrong words and options are refused before anything is read or written.
    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("archive without files") << QStringList{"archive", "A"} << "archive ADIR FILE...";
        QTest::newRow("archive with --archive")
            << QStringList{"archive", "A", "f.csv", "--archive", "B"} << "不明なオプションです: --archive";
        QTest::newRow("bad encoding") << QStringList{"history", "D", "--encoding", "latin1"}
                                      << "--encoding には cp932 か utf-8 を指定してください";
        QTest::newRow("encoding without a value")
            << QStringList{"history", "D", "--encoding"} << "--encoding には値が必要です";
        QTest::newRow("two folders") << QStringList{"history", "D", "E"}
                                     << "usage: kestrova-cli [--device ADDR] history DIR [--archive ADIR] "
                                        "[--json] [--encoding cp932|utf-8]";
        QTest::newRow("unknown option")
            << QStringList{"history", "D", "--jsn"} << "不明なオプションです: --jsn";
    }
    void usage() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const int rc = run(args);
        QDir::setCurrent(cwd);
        QCOMPARE(rc, 2);
        QVERIFY2(QString::fromUtf8(err).contains(message), err.constData());
        QVERIFY(out.isEmpty());
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(simUnit().receivedLines().isEmpty());
    }

    // history --archive --json --encoding utf-8: UTF-8 files with a byte-order mark, the report as JSON only.
    void historyIntoArchive_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("start"); // how every written file begins
        QTest::newRow("cp932") << "cp932" << QByteArray("---");
        QTest::newRow("utf-8") << "utf-8" << QByteArray("\xEF\xBB\xBF---");
    }
    void historyIntoArchive() {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, start);
        QTemporaryDir dir;
        const QString adir = dir.filePath("archive");
        QCOMPARE(run({"history", dir.path(), "--archive", adir, "--json", "--encoding", encoding}), 0);
        const QJsonArray reports = QJsonDocument::fromJson(out).object()["reports"].toArray();
        QCOMPARE(reports.size(), 2);
        const QJsonObject transfer = reports[0].toObject(), archive = reports[1].toObject();
        QCOMPARE(transfer["source"].toString(), "transfer");
        QCOMPARE(transfer["hourly"].toObject()["records"].toInt(), 762);
        QCOMPARE(transfer["hourly"].toObject()["empty"].toInt(), 6);
        QCOMPARE(transfer["hourly"].toObject()["last"].toString(), "2024-06-10 14:00");
        QCOMPARE(transfer["monthly"].toObject()["first"].toString(), "2016-07");
        QCOMPARE(archive["source"].toString(), "archive");
        QCOMPARE(archive["name"].toString(), adir);
        QCOMPARE(archive["daily"].toObject()["merge"].toObject()["added"].toInt(), 393);
        QStringList written = QDir(dir.path()).entryList({"*.csv"}, QDir::Files);
        for (const QString& name : QDir(adir).entryList({"*.csv"}, QDir::Files))
            written.append("archive/" + name);
        QCOMPARE(written.size(), 6);
        for (const QString& name : written) {
            QVERIFY2(readAll(dir.filePath(name)).startsWith(start), qPrintable(name));
            HistoryFileData file;
            QString why;
            QVERIFY2(readHistoryFile(dir.filePath(name), &file, &why), qPrintable(why));
            QCOMPARE(file.encoding, encoding == "utf-8" ? HistoryEncoding::Utf8 : HistoryEncoding::Cp932);
        }
        // The archive holds exactly the transfer's lines, whatever the encoding of the headers.
        HistoryFileData data;
        QString error;
        QVERIFY(readHistoryFile(QDir(adir).filePath("hourly.csv"), &data, &error));
        QCOMPARE(data.records.lines.size(), 762);
        QCOMPARE(data.records.lines.last(), simUnit().historyRecord(767));
    }

    // A saved file with a line whose date cannot be read refuses the whole merge (a data fault: exit 1): the
    // archive is not touched, not even created, and the message names the file and the line.
    void archiveRefusesBadLine() {
        QTemporaryDir dir;
        QVERIFY(writeHistoryFile(dir.path(), "20240101", HistoryDaily, {"2024,1,1,1,1,1,1,1,1,1"}));
        QVERIFY(writeHistoryFile(dir.path(), "20240102", HistoryHourly,
                                 {"2024,1,1,0,1,1,1,1,1,1,1", "2024,1,1,x,1"}));
        const QString bad = dir.filePath(historyFileName(HistoryHourly, "20240102"));
        const QString adir = dir.filePath("archive");
        QCOMPARE(run({"archive", adir, dir.filePath(historyFileName(HistoryDaily, "20240101")), bad}), 1);
        QVERIFY2(QString::fromUtf8(err).contains(bad) && QString::fromUtf8(err).contains("4行目"),
                 err.constData());
        QVERIFY(!QFileInfo::exists(adir));
        QVERIFY(out.isEmpty());
    }

    // archive: one report per file and one of the archive; a file of another program is refused.
    void archiveReports() {
        QTemporaryDir dir;
        QVERIFY(writeHistoryFile(dir.path(), "a", HistoryMonthly,
                                 {"2024,1,1,1,1,1,1,1,1", "2024,3,1,1,1,1,1,1,1"}));
        const QString file = dir.filePath(historyFileName(HistoryMonthly, "a"));
        const QString adir = dir.filePath("archive");
        QCOMPARE(run({"archive", adir, file}), 0);
        QCOMPARE(QString::fromUtf8(out),
                 QStringLiteral("ファイル %1:\n  月単位: 2件、2024-01 ～ 2024-03、欠け1か月: 2024-02\n"
                                "アーカイブ %2:\n  月単位: 2件（追加2件、同じ0件、置き換え0件）、2024-01 ～ "
                                "2024-03、欠け1か月: 2024-02\n")
                     .arg(file, adir));
        QFile other(dir.filePath("other.csv"));
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("a,b\r\n1,2\r\n") > 0);
        other.close();
        QCOMPARE(run({"archive", adir, other.fileName()}), 2);
        QVERIFY2(QString::fromUtf8(err).contains("計測データのファイルではありません"), err.constData());
    }
};

QTEST_MAIN(TestArchiveVerbs)
#include "tst_archiveverbs.moc"
