// report over an archive that a history transfer from the in-process virtual unit made: the JSON's periods
// against sums the test makes from the archive's own lines, the costs, the text table and the refusals.
#include "Backends.h"
#include "Cli.h"
#include "HistoryFiles.h"
#include "HistoryWriting.h"
#include "LinkSettings.h"
#include "SimBackend.h"
#include "SimCli.h"
#include "UnitHistory.h"
#include "VirtualUnit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kValues = 7;

// One data line of an archive file: its first day (and hour), its values as written and in whole units of
// their last decimal.
struct Line {
    QDateTime time;
    QList<QByteArray> fields; // the value fields
    std::array<qint64, kValues> scaled{};
};

qint64 scaledValue(const QByteArray& field) {
    QByteArray digits = field;
    digits.replace('.', "");
    return digits.toLongLong();
}

QList<Line> archiveLines(const QString& path, int dateFields) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    QList<Line> out;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QByteArray text = lines[i].trimmed();
        if (text.isEmpty()) continue;
        const QList<QByteArray> f = text.split(',');
        Line line;
        line.time = QDateTime(QDate(f[0].toInt(), f[1].toInt(), dateFields > 2 ? f[2].toInt() : 1),
                              QTime(dateFields > 3 ? f[3].toInt() : 0, 0), Qt::UTC);
        line.fields = f.mid(dateFields);
        for (int c = 0; c < kValues; ++c)
            line.scaled[size_t(c)] = scaledValue(line.fields.value(c));
        out.append(line);
    }
    return out;
}

int decimalsOf(const QByteArray& field) {
    const qsizetype point = field.indexOf('.');
    return point < 0 ? 0 : int(field.size() - point - 1);
}

} // namespace

class TestReportVerb : public QObject {
    Q_OBJECT
    QByteArray out, err;
    QTemporaryDir dir;
    QString archive;
    QStringList columns;

    int run(const QStringList& args) { return runSimCli(args, out, err); }

    QJsonArray reportPeriods(const QStringList& args) {
        if (run(QStringList{"report", archive, "--json"} + args) != 0) return {};
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(out, &error).object();
        if (error.error != QJsonParseError::NoError) qWarning("%s", out.constData());
        return o["periods"].toArray();
    }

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
        columns = historyHeaderLines(HistoryDaily).at(1).split(',').mid(3);
        QCOMPARE(columns.size(), kValues);
    }

    // Each period's values are the sum of the archive's lines from its start to the next period's, records
    // the number of those lines.
    void periods_data() {
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("dateFields");
        QTest::addColumn<QStringList>("range");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("hours of a day")
            << "hour"
            << "hourly.csv" << 4 << QStringList{"--from", "2024-06-01", "--to", "2024-06-01"} << 24 << 1;
        QTest::newRow("days of May") << "day"
                                     << "daily.csv" << 3
                                     << QStringList{"--from", "2024-05", "--to", "2024-05"} << 31 << 1;
        // 2024-04-29 is a Monday; 2024-06-09 a Sunday.
        QTest::newRow("weeks") << "week"
                               << "daily.csv" << 3
                               << QStringList{"--from", "2024-05-01", "--to", "2024-06-09"} << 6 << 7;
        QTest::newRow("months of the whole archive")
            << "month"
            << "monthly.csv" << 2 << QStringList{} << 120 - UnitHistory::InvalidMonthly << 1;
        QTest::newRow("years") << "year"
                               << "monthly.csv" << 2 << QStringList{"--from", "2020", "--to", "2023"} << 4
                               << 12;
    }
    void periods() {
        QFETCH(QString, by);
        QFETCH(QString, file);
        QFETCH(int, dateFields);
        QFETCH(QStringList, range);
        QFETCH(int, count);
        QFETCH(int, expected);
        const QList<Line> lines = archiveLines(QDir(archive).filePath(file), dateFields);
        QVERIFY(!lines.isEmpty());
        const QJsonArray periods = reportPeriods(QStringList{"--by", by} + range);
        QCOMPARE(periods.size(), count);
        for (const QJsonValue& value : periods) {
            const QJsonObject p = value.toObject();
            const QString startText = p["start"].toString();
            QDateTime start =
                QDateTime::fromString(startText, by == "hour" ? "yyyy-MM-ddTHH:mm" : "yyyy-MM-dd");
            start.setTimeSpec(Qt::UTC);
            QVERIFY2(start.isValid(), qPrintable(startText));
            const QDateTime next = by == "hour"    ? start.addSecs(3600)
                                   : by == "day"   ? start.addDays(1)
                                   : by == "week"  ? start.addDays(7)
                                   : by == "month" ? start.addMonths(1)
                                                   : start.addYears(1);
            if (by == "week") QCOMPARE(start.date().dayOfWeek(), 1);
            std::array<qint64, kValues> sums{};
            int records = 0;
            std::array<int, kValues> decimals{};
            for (const Line& line : lines) {
                for (int c = 0; c < kValues; ++c)
                    decimals[size_t(c)] = std::max(decimals[size_t(c)], decimalsOf(line.fields.value(c)));
                if (line.time < start || line.time >= next) continue;
                ++records;
                for (int c = 0; c < kValues; ++c)
                    sums[size_t(c)] += line.scaled[size_t(c)];
            }
            QCOMPARE(p["records"].toInt(), records);
            QCOMPARE(p["expected"].toInt(), expected);
            const QJsonObject values = p["values"].toObject();
            QCOMPARE(values.keys().size(), kValues);
            for (int c = 0; c < kValues; ++c) {
                const QJsonValue v = values[columns[c]];
                if (records == 0) {
                    QVERIFY(v.isNull());
                    continue;
                }
                QCOMPARE(qRound64(v.toDouble() * std::pow(10, decimals[size_t(c)])), sums[size_t(c)]);
            }
        }
    }

    // A month's cost: bought x buy - sold x sell + the basic charge, from the monthly line itself.
    void costs() {
        const QList<Line> lines = archiveLines(QDir(archive).filePath("monthly.csv"), 2);
        const QJsonArray periods =
            reportPeriods({"--by", "month", "--from", "2023-01", "--to", "2023-12", "--tariff-buy", "30",
                           "--tariff-sell", "9", "--basic", "1100"});
        QCOMPARE(periods.size(), 12);
        for (const QJsonValue& value : periods) {
            const QJsonObject p = value.toObject();
            const QDate start = QDate::fromString(p["start"].toString(), Qt::ISODate);
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const Line& l) { return l.time.date() == start; });
            QVERIFY(line != lines.end());
            // sold column 2, bought column 3; hundredths of a kWh.
            const qint64 yenHundredths = line->scaled[3] * 30 - line->scaled[2] * 9 + 110000;
            QCOMPARE(qRound64(p["cost"].toDouble() * 100), yenHundredths);
        }
        QVERIFY(
            out.startsWith("{\"by\": \"month\", \"tariff\": {\"buy\": 30, \"sell\": 9, \"basic\": 1100}"));
    }

    // The text form: a month's row holds the monthly line's values as written; the total row their sum.
    void text() {
        const QList<Line> lines = archiveLines(QDir(archive).filePath("monthly.csv"), 2);
        QCOMPARE(run({"report", archive, "--by", "month", "--from", "2024-02", "--to", "2024-03"}), 0);
        const QStringList rows = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 5); // header, two months, total, average
        for (int c = 0; c < kValues; ++c)
            QVERIFY2(rows[0].contains(columns[c]), qPrintable(rows[0]));
        std::array<qint64, kValues> total{};
        for (int m = 0; m < 2; ++m) {
            const QDate month(2024, 2 + m, 1);
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const Line& l) { return l.time.date() == month; });
            QVERIFY(line != lines.end());
            QStringList expected{month.toString(Qt::ISODate)};
            for (int c = 0; c < kValues; ++c) {
                expected.append(QString::fromLatin1(line->fields[c]));
                total[size_t(c)] += line->scaled[size_t(c)];
            }
            expected.append("1/1");
            QCOMPARE(rows[1 + m].split(QRegularExpression("\\s+")), expected);
        }
        const QStringList totalRow = rows[3].split(QRegularExpression("\\s+"));
        QCOMPARE(totalRow.first(), QStringLiteral("合計"));
        QCOMPARE(scaledValue(totalRow[1].toLatin1()), total[0]);
        QCOMPARE(totalRow.last(), QStringLiteral("2/2"));
        QVERIFY(rows[4].startsWith(QStringLiteral("平均")));
    }

    // A range without records: no period, and the range that does hold records said.
    void noRecords() {
        const QJsonArray periods =
            reportPeriods({"--by", "day", "--from", "2030-01-01", "--to", "2030-01-03"});
        QCOMPARE(periods.size(), 0); // none made after the last record
        for (const QJsonValue& p : periods)
            QCOMPARE(p.toObject()["records"].toInt(), 0);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("この期間の記録はありません")),
                 err.constData());
        const QList<Line> days = archiveLines(QDir(archive).filePath("daily.csv"), 3);
        QVERIFY(!days.isEmpty());
        QVERIFY2(err.contains(days.first().time.date().toString(Qt::ISODate).toLatin1()), err.constData());
        QVERIFY2(err.contains(days.last().time.date().toString(Qt::ISODate).toLatin1()), err.constData());
    }

    // A record that cannot be read is a fault in the data: exit 1, the file and the line named. The unit's
    // running month is marked as such in the JSON and the text.
    void dataFault() {
        const QString bad = dir.filePath("bad");
        QVERIFY(QDir().mkpath(bad));
        QVERIFY(writeHistoryFile(
            bad, "x", HistoryDaily,
            {"2024,1,1,1.00,2.00,3.00,4.00,0.00,0.0,0.0", "2024,1,2,x,2.00,3.00,4.00,0.00,0.0,0.0"}));
        QCOMPARE(run({"report", bad, "--by", "day"}), 1);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("の4行目")), err.constData());
        QVERIFY(out.isEmpty());
    }
    void runningMonth() {
        // The transfer was made at 2024-06-10 14:30: June is partial, May is not.
        const QJsonArray months = reportPeriods({"--by", "month", "--from", "2024-05", "--to", "2024-06"});
        QCOMPARE(months.size(), 2);
        QCOMPARE(months[0].toObject()["partial"].toBool(), false);
        QCOMPARE(months[1].toObject()["partial"].toBool(), true);
        QCOMPARE(run({"report", archive, "--by", "month", "--from", "2024-05", "--to", "2024-06"}), 0);
        const QStringList rows = QString::fromUtf8(out).split('\n');
        QVERIFY2(rows[2].endsWith(QStringLiteral("1/1 途中")) && !rows[1].contains(QStringLiteral("途中")),
                 out.constData());
        // Hours run from the first hourly record to the newest, as the completeness report counts them.
        const QJsonArray hours = reportPeriods({"--by", "hour"});
        const QList<Line> lines = archiveLines(QDir(archive).filePath("hourly.csv"), 4);
        QCOMPARE(hours.size(), lines.size());
        QCOMPARE(hours.first().toObject()["start"].toString(),
                 lines.first().time.toString("yyyy-MM-ddTHH:mm"));
        QCOMPARE(hours.last().toObject()["start"].toString(), lines.last().time.toString("yyyy-MM-ddTHH:mm"));
    }

    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no --by") << QStringList{"A"} << "report には --by";
        QTest::newRow("unknown period") << QStringList{"A", "--by", "fortnight"} << "--by には hour";
        QTest::newRow("no source") << QStringList{"--by", "day"} << "report にはアーカイブのフォルダ";
        QTest::newRow("bad date") << QStringList{"A", "--by", "day", "--from", "2024-13-01"}
                                  << "--from には日付を";
        QTest::newRow("reversed dates")
            << QStringList{"A", "--by", "day", "--from", "2024-02", "--to", "2024-01"}
            << "--to の日付が --from より前です";
        QTest::newRow("negative price")
            << QStringList{"A", "--by", "day", "--tariff-buy", "-3"} << "--tariff-buy には 0 以上の料金";
        QTest::newRow("price without a value")
            << QStringList{"A", "--by", "day", "--basic"} << "--basic には値が必要です";
        QTest::newRow("unknown option")
            << QStringList{"A", "--by", "day", "--jsn"} << "不明なオプションです: --jsn";
        QTest::newRow("no such source") << QStringList{"/nonexistent/x.csv", "--by", "day"} << "x.csv";
    }
    void usage() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QCOMPARE(run(QStringList{"report"} + args), 2);
        QVERIFY2(QString::fromUtf8(err).contains(message), err.constData());
        QVERIFY(out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReportVerb)
#include "tst_reportverb.moc"
