// The hourly rows for Home Assistant, Prometheus and InfluxDB over a table of archives (ten years of
// months, 403 days, 32 days of hours, gaps, running periods, seams in mid-month and mid-day): the sums never
// step back, every month holds its monthly line and every day its daily line, the seams fall where the
// records change, and the same records give the same bytes.
#include "EnergyExport.h"
#include "HistoryFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <cmath>
#include <set>

namespace {

constexpr int kColumns = HistoryValueColumns;

// The household's made-up hour: a repeatable amount per hour and column, with more digits than a record
// keeps, so that days and months (summed before rounding, as the unit sums them) differ from the sums of
// their rounded hours.
double rawAmount(qint64 hour, int column) {
    uint32_t x = uint32_t(hour * 2654435761u) ^ uint32_t(column * 40503u + 0x9E3779B9u);
    x ^= x >> 16, x *= 0x7FEB352Du, x ^= x >> 15;
    const double scale = column == 4 ? 0.0 : column >= 5 ? 3.0 : 1.4;
    return scale * (x & 0xFFFF) / 65536.0;
}

QByteArray valuesText(const std::array<double, kColumns>& v) {
    QByteArray out;
    for (int c = 0; c < kColumns; ++c)
        out += ',' + QByteArray::number(v[size_t(c)], 'f', c >= 5 ? 1 : 2);
    return out;
}

// Whole hundredths (kWh) or tenths (MJ) of a record's text, as the independent side of the checks.
qint64 unitsOf(double value, int column) {
    return std::llround(value * (column >= 5 ? 10 : 100));
}

struct Archive {
    qint64 firstHour = 0, lastHour = -1; ///< hourly records (keys), both included
    QDate firstDay, lastDay;
    QDate firstMonth, lastMonth;
    qint64 clockHour = 0; ///< the transfer's newest hour: later hours are not counted
    std::set<qint64> missingHours, missingDays, missingMonths; ///< keys left out
    bool withTransfer = false; ///< lines say their transfer (running periods are marked)
};

struct Made {
    HistoryData data;
    std::map<qint64, std::array<qint64, kColumns>> days, months; ///< the daily and monthly lines in units
};

std::array<double, kColumns> sumHours(qint64 first, qint64 end, qint64 clockHour) {
    std::array<double, kColumns> v{};
    for (qint64 h = first; h < end && h <= clockHour; ++h)
        for (int c = 0; c < kColumns; ++c)
            v[size_t(c)] += rawAmount(h, c);
    return v;
}

void make(const Archive& a, Made& m) {
    std::array<KeyedLines, HistoryKindCount> kinds;
    auto add = [&](HistoryKind kind, qint64 key, const QByteArray& line) {
        kinds[kind].keys.append(key);
        kinds[kind].lines.append(line);
        if (a.withTransfer) kinds[kind].transfers.append(a.clockHour);
    };
    for (qint64 h = a.firstHour; h <= a.lastHour; ++h) {
        if (a.missingHours.count(h)) continue;
        const QDate d = QDate::fromJulianDay(h / 24);
        std::array<double, kColumns> v{};
        for (int c = 0; c < kColumns; ++c)
            v[size_t(c)] = rawAmount(h, c);
        add(HistoryHourly, h,
            QStringLiteral("%1,%2,%3,%4").arg(d.year()).arg(d.month()).arg(d.day()).arg(h % 24).toLatin1() +
                valuesText(v));
    }
    for (QDate d = a.firstDay; d.isValid() && d <= a.lastDay; d = d.addDays(1)) {
        if (a.missingDays.count(d.toJulianDay())) continue;
        const auto v = sumHours(d.toJulianDay() * 24, d.toJulianDay() * 24 + 24, a.clockHour);
        const QByteArray text = valuesText(v);
        add(HistoryDaily, d.toJulianDay(),
            QStringLiteral("%1,%2,%3").arg(d.year()).arg(d.month()).arg(d.day()).toLatin1() + text);
        for (int c = 0; c < kColumns; ++c)
            m.days[d.toJulianDay()][size_t(c)] = unitsOf(text.split(',')[c + 1].toDouble(), c);
    }
    for (QDate d = a.firstMonth; d.isValid() && d <= a.lastMonth; d = d.addMonths(1)) {
        const qint64 key = qint64(d.year()) * 12 + d.month() - 1;
        if (a.missingMonths.count(key)) continue;
        const auto v = sumHours(d.toJulianDay() * 24, d.addMonths(1).toJulianDay() * 24, a.clockHour);
        const QByteArray text = valuesText(v);
        add(HistoryMonthly, key, QStringLiteral("%1,%2").arg(d.year()).arg(d.month()).toLatin1() + text);
        for (int c = 0; c < kColumns; ++c)
            m.months[key][size_t(c)] = unitsOf(text.split(',')[c + 1].toDouble(), c);
    }
    for (int k = 0; k < HistoryKindCount; ++k)
        m.data.setRecords(HistoryKind(k), kinds[k]);
}

qint64 hourOf(const QDate& d, int hour) {
    return d.toJulianDay() * 24 + hour;
}

} // namespace

Q_DECLARE_METATYPE(Archive)

class TestEnergyExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void invariants_data() {
        QTest::addColumn<Archive>("archive");
        const QDate end(2026, 12, 20);
        Archive months;
        months.firstMonth = QDate(2017, 1, 1), months.lastMonth = QDate(2026, 12, 1);
        months.clockHour = hourOf(end, 14);
        QTest::newRow("ten years of months") << months;

        Archive days = months;
        days.firstDay = end.addDays(-402), days.lastDay = end;
        QTest::newRow("403 days and the months") << days;

        Archive hours = days;
        hours.firstHour = hourOf(end.addDays(-32), 13), hours.lastHour = hours.clockHour;
        QTest::newRow("32 days of hours, the first from 13:00") << hours;

        Archive running = hours;
        running.withTransfer = true;
        QTest::newRow("the transfer's day and month still running") << running;

        Archive gaps = running;
        for (qint64 h = hourOf(end.addDays(-10), 5); h < hourOf(end.addDays(-9), 11); ++h)
            gaps.missingHours.insert(h);
        gaps.missingDays = {end.addDays(-100).toJulianDay(), end.addDays(-99).toJulianDay(),
                            end.addDays(-20).toJulianDay()};
        gaps.missingMonths = {2019 * 12 + 4, 2026 * 12 + 0};
        QTest::newRow("gaps in every kind") << gaps;

        Archive midMonth = running;
        midMonth.firstDay = QDate(2026, 3, 17);
        midMonth.firstHour = hourOf(QDate(2026, 11, 18), 21);
        QTest::newRow("daily records from mid-month, hours from 21:00") << midMonth;

        Archive hoursOnly;
        hoursOnly.firstHour = hourOf(end.addDays(-5), 0), hoursOnly.lastHour = hourOf(end, 14);
        hoursOnly.clockHour = hoursOnly.lastHour;
        QTest::newRow("hours alone") << hoursOnly;
    }

    // The recorder's JSON: seven series, whole hours in Japan time ascending, state the same as sum, the
    // sum never stepping back; each month's growth its monthly line to the unit's last digit.
    void invariants() {
        QFETCH(Archive, archive);
        Made m;
        make(archive, m);
        const EnergyRows rows = energyRows(m.data, EnergyReconcile::Month);
        QJsonParseError error;
        const QJsonArray series = QJsonDocument::fromJson(energyHaStatisticsJson(rows), &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(series.size(), kColumns);
        static const QRegularExpression wholeHour("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:00:00\\+09:00$");
        const QStringList ids = {"solar_generation",    "consumption",  "sold",        "bought",
                                 "external_generation", "heat_device1", "heat_device2"};
        for (int c = 0; c < kColumns; ++c) {
            const QJsonObject s = series[c].toObject();
            QCOMPARE(s["statistic_id"].toString(), "kestrova:" + ids[c]);
            QCOMPARE(s["unit_of_measurement"].toString(), c >= 5 ? "MJ" : "kWh");
            QCOMPARE(s["has_sum"].toBool(), true);
            QCOMPARE(s["has_mean"].toBool(), false);
            const QJsonArray stats = s["stats"].toArray();
            QCOMPARE(stats.size(), rows.rows.size());
            QVERIFY(!stats.isEmpty());
            double previousSum = 0;
            QDateTime previousStart;
            // The sum at the end of each month, to compare with its line.
            std::map<qint64, double> sumAtMonthEnd;
            for (const QJsonValue& v : stats) {
                const QJsonObject row = v.toObject();
                const QString startText = row["start"].toString();
                QVERIFY2(wholeHour.match(startText).hasMatch(), qPrintable(startText));
                const QDateTime start = QDateTime::fromString(startText, Qt::ISODate);
                QVERIFY(!previousStart.isValid() || start > previousStart);
                QCOMPARE(row["state"].toDouble(), row["sum"].toDouble());
                const double sum = row["sum"].toDouble();
                QVERIFY2(sum >= previousSum,
                         qPrintable(QStringLiteral("%1 steps back at %2").arg(ids[c], startText)));
                previousSum = sum, previousStart = start;
                const QDate local = start.toOffsetFromUtc(9 * 3600).date();
                sumAtMonthEnd[qint64(local.year()) * 12 + local.month() - 1] = sum;
            }
            double before = 0;
            for (const auto& [key, sum] : sumAtMonthEnd) {
                // Months without rows add nothing: the growth since the last month with rows is this one.
                const auto line = m.months.find(key);
                if (line != m.months.end()) {
                    const double month = (sum - before);
                    QVERIFY2(std::abs(month - line->second[size_t(c)] / (c >= 5 ? 10.0 : 100.0)) < 0.005,
                             qPrintable(QStringLiteral("%1 %2: %3 against %4")
                                            .arg(ids[c])
                                            .arg(key)
                                            .arg(month)
                                            .arg(line->second[size_t(c)])));
                }
                before = sum;
            }
        }
    }

    // With days reconciled (Prometheus, InfluxDB) each day with a daily line holds exactly that line; the
    // seams: only month starts before the first daily record, only midnights before the first whole day of
    // hours.
    void daysAndSeams_data() { invariants_data(); }
    void daysAndSeams() {
        QFETCH(Archive, archive);
        Made m;
        make(archive, m);
        const EnergyRows rows = energyRows(m.data, EnergyReconcile::Day);
        const EnergySeams seams = energySeams(m.data);
        std::map<qint64, std::array<qint64, kColumns>> dayRows;
        // No row after the newest record's start: hours and days missing past it are still to come.
        qint64 newest = archive.firstHour <= archive.lastHour ? archive.lastHour : -1;
        if (archive.lastDay.isValid()) newest = std::max(newest, archive.lastDay.toJulianDay() * 24);
        if (archive.lastMonth.isValid()) newest = std::max(newest, archive.lastMonth.toJulianDay() * 24);
        for (const EnergyRow& row : rows.rows) {
            QVERIFY2(row.hour <= newest, qPrintable(QString::number(row.hour % 24)));
            const QDate d = QDate::fromJulianDay(row.hour / 24);
            if (seams.firstDaily.isValid() && d < seams.firstDaily && d < seams.firstFullHours)
                QVERIFY2(row.hour % 24 == 0 && d.day() == 1, qPrintable(d.toString(Qt::ISODate)));
            if (!seams.firstFullHours.isValid() || d < seams.firstFullHours) QCOMPARE(row.hour % 24, 0);
            for (int c = 0; c < kColumns; ++c) {
                QVERIFY(row.units[size_t(c)] >= 0);
                dayRows[row.hour / 24][size_t(c)] += row.units[size_t(c)];
            }
        }
        for (const auto& [day, line] : m.days)
            for (int c = 0; c < kColumns; ++c)
                QVERIFY2(dayRows[day][size_t(c)] == line[size_t(c)],
                         qPrintable(QStringLiteral("%1 column %2: %3 against %4")
                                        .arg(QDate::fromJulianDay(day).toString(Qt::ISODate))
                                        .arg(c)
                                        .arg(dayRows[day][size_t(c)])
                                        .arg(line[size_t(c)])));
        if (archive.firstHour <= archive.lastHour && archive.firstHour % 24 != 0 &&
            seams.firstFullHours.isValid())
            QCOMPARE(seams.firstFullHours, QDate::fromJulianDay(archive.firstHour / 24 + 1));
    }

    // The same records give the same bytes in every form, and a range continues the whole: its rows are
    // the whole export's rows of those days with the same sums.
    void sameBytesAndRanges() {
        const QDate end(2026, 12, 20);
        Archive a;
        a.firstMonth = QDate(2017, 1, 1), a.lastMonth = QDate(2026, 12, 1);
        a.firstDay = end.addDays(-402), a.lastDay = end;
        a.firstHour = hourOf(end.addDays(-32), 13), a.lastHour = a.clockHour = hourOf(end, 14);
        a.withTransfer = true;
        Made first, second;
        make(a, first);
        make(a, second);
        for (EnergyReconcile r : {EnergyReconcile::Day, EnergyReconcile::Month}) {
            const EnergyRows one = energyRows(first.data, r), two = energyRows(second.data, r);
            QCOMPARE(energyHaStatisticsJson(one), energyHaStatisticsJson(two));
            QCOMPARE(energyHaStatisticsTsv(one), energyHaStatisticsTsv(two));
            QCOMPARE(energyOpenMetrics(one), energyOpenMetrics(two));
            QCOMPARE(energyInfluxLines(one), energyInfluxLines(two));
        }
        const EnergyRows whole = energyRows(first.data, EnergyReconcile::Day);
        const QDate from(2026, 2, 10), to(2026, 11, 30);
        const EnergyRows part = energyRows(first.data, EnergyReconcile::Day, from, to);
        const QList<QByteArray> wholeLines = energyInfluxLines(whole), partLines = energyInfluxLines(part);
        qsizetype at = -1;
        for (qsizetype i = 0; i < whole.rows.size(); ++i)
            if (whole.rows[i].hour >= from.toJulianDay() * 24 && at < 0) at = i;
        QVERIFY(at > 0);
        QVERIFY(!partLines.isEmpty());
        QCOMPARE(partLines, wholeLines.mid(at, partLines.size()));
        QVERIFY(QDate::fromJulianDay(part.rows.last().hour / 24) <= to);
        QVERIFY(QDate::fromJulianDay(whole.rows[at + part.rows.size()].hour / 24) > to);
    }

    // The import file: a header and one line per series and row, start as the integration reads it, the
    // same sums as the JSON.
    void importFile() {
        Archive a;
        a.firstHour = hourOf(QDate(2026, 12, 1), 0),
        a.lastHour = a.clockHour = hourOf(QDate(2026, 12, 2), 23);
        Made m;
        make(a, m);
        const EnergyRows rows = energyRows(m.data, EnergyReconcile::Month);
        const QList<QByteArray> lines = energyHaStatisticsTsv(rows).split('\n');
        QCOMPARE(lines.first(), QByteArray("statistic_id\tunit\tstart\tstate\tsum"));
        QCOMPARE(lines.size(), 1 + kColumns * 48 + 1);
        QCOMPARE(lines[1].split('\t').mid(0, 3),
                 (QList<QByteArray>{"kestrova:solar_generation", "kWh", "01.12.2026 00:00"}));
        QCOMPARE(lines[48].split('\t')[2], QByteArray("02.12.2026 23:00"));
        double sum = 0;
        for (qint64 h = a.firstHour; h <= a.lastHour; ++h)
            sum += std::round(rawAmount(h, 0) * 100) / 100;
        QCOMPARE(lines[48].split('\t')[4].toDouble(), std::round(sum * 100) / 100);
        QCOMPARE(energyRowEpoch(hourOf(QDate(2026, 12, 1), 0)),
                 QDateTime(QDate(2026, 12, 1), QTime(0, 0), QTimeZone(9 * 3600)).toSecsSinceEpoch());
    }

    void unitsText_data() {
        QTest::addColumn<qint64>("units");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("hundredths") << qint64(12345) << 2 << QByteArray("123.45");
        QTest::newRow("below one") << qint64(7) << 2 << QByteArray("0.07");
        QTest::newRow("tenths") << qint64(10) << 1 << QByteArray("1.0");
        QTest::newRow("whole") << qint64(42) << 0 << QByteArray("42");
        QTest::newRow("negative") << qint64(-5) << 2 << QByteArray("-0.05");
    }
    void unitsText() {
        QFETCH(qint64, units);
        QFETCH(int, decimals);
        QFETCH(QByteArray, text);
        QCOMPARE(energyUnitsText(units, decimals), text);
    }
};

QTEST_GUILESS_MAIN(TestEnergyExport)
#include "tst_energyexport.moc"
