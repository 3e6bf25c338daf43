// export into the real servers, each started by the test in its own folder on loopback: Prometheus on
// blocks that promtool made from our OpenMetrics (twenty years kept), InfluxDB 1.6 written twice over HTTP.
// Every day's sum in the database equals `report --by day` to 0.01, no sample lost, the second write
// changes nothing.
#include "Backends.h"
#include "Cli.h"
#include "HistoryFiles.h"
#include "LinkSettings.h"
#include "SimBackend.h"
#include "SimCli.h"
#include "TestServers.h"
#include "VirtualUnit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <cmath>

namespace {

const char* const kSeries[] = {"solar_generation",    "consumption",  "sold",        "bought",
                               "external_generation", "heat_device1", "heat_device2"};

// Midnight at the start of day d in Japan, as seconds since 1970.
qint64 japanMidnight(const QDate& d) {
    return (d.toJulianDay() - 2440588) * 86400 - 9 * 3600;
}

QString unitSuffix(int column) {
    return column >= 5 ? QStringLiteral("mj") : QStringLiteral("kwh");
}

} // namespace

class TestExportServers : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString archive;
    QStringList columns;
    QByteArray out, err;
    /// report --by day: per day (Julian) the values of each column; days without records left out.
    std::map<qint64, std::array<double, 7>> reportDays;

    int run(const QStringList& args) { return runSimCli(args, out, err); }

    // Each day of the report against the database's, with what it lost.
    void compareDays(const std::map<qint64, std::array<double, 7>>& database, int column) {
        int compared = 0;
        for (const auto& [day, values] : reportDays) {
            const auto it = database.find(day);
            QVERIFY2(it != database.end(),
                     qPrintable(QStringLiteral("%1 missing on %2")
                                    .arg(kSeries[column], QDate::fromJulianDay(day).toString(Qt::ISODate))));
            QVERIFY2(std::abs(it->second[size_t(column)] - values[size_t(column)]) < 0.01,
                     qPrintable(QStringLiteral("%1 on %2: %3 against the report's %4")
                                    .arg(kSeries[column], QDate::fromJulianDay(day).toString(Qt::ISODate))
                                    .arg(it->second[size_t(column)])
                                    .arg(values[size_t(column)])));
            ++compared;
        }
        QCOMPARE(compared, 393); // the virtual unit's daily slots: every day it holds
    }

private Q_SLOTS:
    void initTestCase() {
        registerLinkBackends();
        registerSimBackend();
        linkSettings().replyTimeoutMs = 400;
        QVERIFY(dir.isValid());
        simUnit().reset();
        simUnit().setMode(ScreenMode::DataTransfer);
        simUnit().setClock(QDateTime(QDate(2026, 12, 20), QTime(14, 30)));
        archive = dir.filePath("archive");
        QVERIFY(QDir(dir.path()).mkdir("export"));
        QCOMPARE(run({"history", dir.filePath("export"), "--archive", archive}), 0);
        columns = historyHeaderLines(HistoryDaily).at(1).split(',').mid(3);
        QCOMPARE(columns.size(), 7);
        QCOMPARE(run({"report", archive, "--by", "day", "--json"}), 0);
        for (const QJsonValue& v : QJsonDocument::fromJson(out).object()["periods"].toArray()) {
            const QJsonObject p = v.toObject();
            if (p["records"].toInt() == 0) continue;
            std::array<double, 7> values{};
            for (int c = 0; c < 7; ++c)
                values[size_t(c)] = p["values"].toObject()[columns[c]].toDouble();
            reportDays[QDate::fromString(p["start"].toString(), Qt::ISODate).toJulianDay()] = values;
        }
        QCOMPARE(int(reportDays.size()), 393);
    }

    // promtool's blocks under a Prometheus that keeps twenty years: sum_over_time of each day's hours is
    // the report's day; count_over_time holds every sample of the export.
    void prometheus() {
        if (QStandardPaths::findExecutable("promtool").isEmpty() ||
            QStandardPaths::findExecutable("prometheus").isEmpty())
            QFAIL("promtool and prometheus are needed (scripts/setup.sh installs them)");
        const QString folder = dir.filePath("prometheus");
        QVERIFY(QDir().mkpath(folder + "/data"));
        const QString metrics = folder + "/kestrova.om";
        QCOMPARE(run({"export", archive, "--format", "openmetrics", "--out", metrics}), 0);
        QProcess promtool;
        promtool.setProcessChannelMode(QProcess::MergedChannels);
        promtool.start("promtool", {"tsdb", "create-blocks-from", "openmetrics", "--max-block-duration=8760h",
                                    metrics, folder + "/data"});
        QVERIFY(promtool.waitForFinished(120000));
        QVERIFY2(promtool.exitCode() == 0, promtool.readAll().constData());
        QFile config(folder + "/prometheus.yml");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("global:\n  scrape_interval: 1h\n");
        config.close();
        const quint16 port = freeLoopbackPort();
        QVERIFY(port);
        TestServer server;
        QVERIFY(server.start("prometheus",
                             {"--config.file=" + config.fileName(), "--storage.tsdb.path=" + folder + "/data",
                              "--storage.tsdb.retention.time=20y",
                              QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port)},
                             folder));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        QTRY_VERIFY_WITH_TIMEOUT(
            httpExchange(QUrl(base + "/-/ready"), nullptr, 2000).status == 200 || !server.running(), 60000);
        QVERIFY2(server.running(), server.output().constData());

        const QDate first = QDate::fromJulianDay(reportDays.begin()->first);
        const QDate last = QDate::fromJulianDay(reportDays.rbegin()->first);
        QFile om(metrics);
        QVERIFY(om.open(QIODevice::ReadOnly));
        const QByteArray text = om.readAll();
        for (int c = 0; c < 7; ++c) {
            const QString gauge = QStringLiteral("kestrova_%1_hourly_%2").arg(kSeries[c], unitSuffix(c));
            QUrlQuery q;
            q.addQueryItem("query", QStringLiteral("sum_over_time(%1[1d])").arg(gauge));
            q.addQueryItem("start", QString::number(japanMidnight(first.addDays(1))));
            q.addQueryItem("end", QString::number(japanMidnight(last.addDays(1))));
            q.addQueryItem("step", "86400");
            QUrl url(base + "/api/v1/query_range");
            url.setQuery(q);
            const HttpAnswer answer = httpExchange(url);
            QVERIFY2(answer.status == 200, answer.body.constData());
            const QJsonArray result =
                QJsonDocument::fromJson(answer.body).object()["data"].toObject()["result"].toArray();
            QCOMPARE(result.size(), 1);
            std::map<qint64, std::array<double, 7>> days;
            for (const QJsonValue& v : result[0].toObject()["values"].toArray()) {
                const QJsonArray pair = v.toArray();
                const qint64 end = qint64(pair[0].toDouble());
                // The value at a midnight is the day before it.
                days[(end + 9 * 3600) / 86400 + 2440588 - 1][size_t(c)] = pair[1].toString().toDouble();
            }
            compareDays(days, c);

            // No sample lost: as many in the database as lines in the export.
            QUrlQuery count;
            count.addQueryItem("query", QStringLiteral("count_over_time(%1[15y])").arg(gauge));
            count.addQueryItem("time", QString::number(japanMidnight(last.addDays(1))));
            QUrl countUrl(base + "/api/v1/query");
            countUrl.setQuery(count);
            const HttpAnswer counted = httpExchange(countUrl);
            QVERIFY2(counted.status == 200, counted.body.constData());
            const QJsonArray countResult =
                QJsonDocument::fromJson(counted.body).object()["data"].toObject()["result"].toArray();
            QCOMPARE(countResult.size(), 1);
            QCOMPARE(countResult[0].toObject()["value"].toArray()[1].toString().toLongLong(),
                     qint64(text.count(("\n" + gauge + ' ').toLatin1())));
        }
        server.stop();
    }

    // InfluxDB 1.6: the line protocol over HTTP twice; the second leaves the count as it was, and a day
    // grouped in Japan time is the report's day.
    void influx() {
        if (QStandardPaths::findExecutable("influxd").isEmpty())
            QFAIL("influxd is needed (scripts/setup.sh installs influxdb)");
        const QString folder = dir.filePath("influx");
        QVERIFY(QDir().mkpath(folder));
        const quint16 port = freeLoopbackPort(), rpc = freeLoopbackPort();
        QVERIFY(port && rpc && port != rpc);
        QFile config(folder + "/influxdb.conf");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral(
                         "reporting-disabled = true\nbind-address = \"127.0.0.1:%1\"\n"
                         "[meta]\n  dir = \"%2/meta\"\n[data]\n  dir = \"%2/data\"\n  wal-dir = \"%2/wal\"\n"
                         "  query-log-enabled = false\n[monitor]\n  store-enabled = false\n"
                         "[http]\n  bind-address = \"127.0.0.1:%3\"\n  log-enabled = false\n")
                         .arg(rpc)
                         .arg(folder)
                         .arg(port)
                         .toUtf8());
        config.close();
        TestServer server;
        QVERIFY(server.start("influxd", {"run", "-config", config.fileName()}, folder));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        QTRY_VERIFY_WITH_TIMEOUT(
            httpExchange(QUrl(base + "/ping"), nullptr, 2000).status == 204 || !server.running(), 60000);
        QVERIFY2(server.running(), server.output().constData());
        const QByteArray create = "q=CREATE DATABASE kestrova";
        QCOMPARE(httpExchange(QUrl(base + "/query"), &create).status, 200);

        auto query = [&](const QString& q) {
            QUrl url(base + "/query");
            QUrlQuery items;
            items.addQueryItem("db", "kestrova");
            items.addQueryItem("epoch", "s");
            items.addQueryItem("q", q);
            url.setQuery(items);
            const HttpAnswer answer = httpExchange(url);
            return QJsonDocument::fromJson(answer.body)
                .object()["results"]
                .toArray()[0]
                .toObject()["series"]
                .toArray();
        };
        const QString url = base + "/write?db=kestrova";
        QCOMPARE(run({"export", archive, "--format", "influx", "--influx-url", url}), 0);
        const QByteArray firstAnswer = out;
        const QJsonArray counted = query("SELECT count(*) FROM kestrova");
        QCOMPARE(counted.size(), 1);
        const QJsonArray counts = counted[0].toObject()["values"].toArray()[0].toArray();
        QCOMPARE(run({"export", archive, "--format", "influx", "--influx-url", url}), 0);
        QCOMPARE(out, firstAnswer);
        QCOMPARE(query("SELECT count(*) FROM kestrova")[0].toObject()["values"].toArray()[0].toArray(),
                 counts);
        // Every point of the export is there.
        QCOMPARE(run({"export", archive, "--format", "influx"}), 0);
        QCOMPARE(qint64(counts[1].toDouble()), qint64(out.count('\n')));

        for (int c = 0; c < 7; ++c) {
            const QString field = QStringLiteral("%1_%2").arg(kSeries[c], unitSuffix(c));
            const QDate first = QDate::fromJulianDay(reportDays.begin()->first);
            const QDate last = QDate::fromJulianDay(reportDays.rbegin()->first);
            const QJsonArray series =
                query(QStringLiteral("SELECT sum(%1) FROM kestrova WHERE time >= %2s AND time < %3s "
                                     "GROUP BY time(1d) tz('Asia/Tokyo')")
                          .arg(field)
                          .arg(japanMidnight(first))
                          .arg(japanMidnight(last.addDays(1))));
            QCOMPARE(series.size(), 1);
            std::map<qint64, std::array<double, 7>> days;
            for (const QJsonValue& v : series[0].toObject()["values"].toArray()) {
                const QJsonArray row = v.toArray();
                if (row[1].isNull()) continue;
                days[(qint64(row[0].toDouble()) + 9 * 3600) / 86400 + 2440588][size_t(c)] = row[1].toDouble();
            }
            compareDays(days, c);
        }
        // Refusals before anything is sent: a URL without a database, a 2.x URL without a token file.
        QCOMPARE(run({"export", archive, "--format", "influx", "--influx-url", base + "/write"}),
                 int(ExitUsage));
        QCOMPARE(run({"export", archive, "--format", "influx", "--influx-url",
                      base + "/api/v2/write?org=o&bucket=b"}),
                 int(ExitUsage));
        server.stop();
        // A server gone: exit 3, the message names it.
        QCOMPARE(run({"export", archive, "--format", "influx", "--influx-url", url}), int(ExitDevice));
        QVERIFY2(err.contains(base.toUtf8()), err.constData());
    }
};

QTEST_GUILESS_MAIN(TestExportServers)
#include "tst_exportservers.moc"
