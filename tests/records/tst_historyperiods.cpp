// Records summed into hours, days, weeks, months and years: the periods' bounds, sums to the last digit,
// completeness, costs from a tariff, the year before, the totals and the CSV. Every expected sum is computed
// here from the records the fixture wrote, in whole hundredths, over bounds each row states.
#include "Cp932.h"
#include "HistoryPeriods.h"
#include "HistoryWriting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Hours of 2024-02-28 .. 2024-03-01 but 2024-02-29 05:00; days of 2024-02-20 .. 2025-01-10 but 2024-03-10;
// months of 2023-01 .. 2024-12 but 2023-06.
const QDateTime kMissingHour(QDate(2024, 2, 29), QTime(5, 0), Qt::UTC);
const QDate kMissingDay(2024, 3, 10), kMissingMonth(2023, 6, 1);
// Files loaded together are one transfer, made when its newest hour (2024-03-01 23:00) ended.
const QDateTime kTransferMade(QDate(2024, 3, 2), QTime(0, 0), Qt::UTC);

// A record's values in hundredths (heat in tenths, as the unit writes them), from a number of the record.
std::array<qint64, HistoryValueColumns> valuesOf(qint64 n) {
    return {37 + n * 53 % 211, 120 + n * 17 % 97, n * 7 % 50, 80 + n * 11 % 60, 0, n * 3 % 40, 5};
}

QByteArray valuesText(qint64 n) {
    const auto v = valuesOf(n);
    QByteArray text;
    for (int c = 0; c < HistoryValueColumns; ++c) {
        const bool tenths = c >= 5;
        text += QByteArray(",") + QByteArray::number(v[size_t(c)] / (tenths ? 10 : 100)) + '.' +
                QByteArray::number(v[size_t(c)] % (tenths ? 10 : 100)).rightJustified(tenths ? 1 : 2, '0');
    }
    return text;
}

// The number each record's values come from: hours, days and months counted in the fixture's own way.
qint64 hourNumber(const QDateTime& t) {
    return t.date().toJulianDay() * 24 + t.time().hour();
}
qint64 dayNumber(const QDate& d) {
    return d.toJulianDay();
}
qint64 monthNumber(const QDate& d) {
    return d.year() * 12 + d.month();
}

QList<QByteArray> hourLines() {
    QList<QByteArray> lines;
    for (QDateTime t(QDate(2024, 2, 28), QTime(0, 0), Qt::UTC); t.date() <= QDate(2024, 3, 1);
         t = t.addSecs(3600))
        if (t != kMissingHour) lines.append(t.toString("yyyy,M,d,H").toLatin1() + valuesText(hourNumber(t)));
    return lines;
}
QList<QByteArray> dayLines() {
    QList<QByteArray> lines;
    for (QDate d(2024, 2, 20); d <= QDate(2025, 1, 10); d = d.addDays(1))
        if (d != kMissingDay) lines.append(d.toString("yyyy,M,d").toLatin1() + valuesText(dayNumber(d)));
    return lines;
}
QList<QByteArray> monthLines() {
    QList<QByteArray> lines;
    for (QDate d(2023, 1, 1); d.year() <= 2024; d = d.addMonths(1))
        if (d != kMissingMonth) lines.append(d.toString("yyyy,M").toLatin1() + valuesText(monthNumber(d)));
    return lines;
}

// Sum in hundredths (tenths) of the fixture's records of kind from first to last, both included; and how
// many.
struct Expected {
    std::array<qint64, HistoryValueColumns> sums{};
    int records = 0;
};
Expected expectedSum(HistoryKind kind, const QDateTime& first, const QDateTime& last) {
    Expected e;
    const auto add = [&](qint64 n) {
        const auto v = valuesOf(n);
        for (int c = 0; c < HistoryValueColumns; ++c)
            e.sums[size_t(c)] += v[size_t(c)];
        ++e.records;
    };
    if (kind == HistoryHourly) {
        for (QDateTime t = first; t <= last; t = t.addSecs(3600))
            if (t != kMissingHour && t.date() >= QDate(2024, 2, 28) && t.date() <= QDate(2024, 3, 1))
                add(hourNumber(t));
    } else if (kind == HistoryDaily) {
        for (QDate d = first.date(); d <= last.date(); d = d.addDays(1))
            if (d != kMissingDay && d >= QDate(2024, 2, 20) && d <= QDate(2025, 1, 10)) add(dayNumber(d));
    } else {
        for (QDate d = first.date(); d <= last.date(); d = d.addMonths(1))
            if (d != kMissingMonth && d.year() >= 2023 && d.year() <= 2024) add(monthNumber(d));
    }
    return e;
}

QString hundredths(qint64 v, int decimals) {
    const qint64 scale = decimals == 1 ? 10 : 100;
    return QString::number(v / scale) + '.' + QString::number(v % scale).rightJustified(decimals, '0');
}

QDateTime at(const QDate& d, int hour = 0) {
    return QDateTime(d, QTime(hour, 0), Qt::UTC);
}

// A record of kind at key with bought and sold in hundredths of a kWh (the other values fixed).
QByteArray recordAt(HistoryKind kind, qint64 key, qint64 bought, qint64 sold) {
    const QDateTime t = historyKeyTime(kind, key);
    const char* format = kind == HistoryHourly ? "yyyy,M,d,H" : kind == HistoryDaily ? "yyyy,M,d" : "yyyy,M";
    const auto kwh = [](qint64 v) {
        return QByteArray::number(v / 100) + '.' + QByteArray::number(v % 100).rightJustified(2, '0');
    };
    return t.toString(format).toLatin1() + ",1.00,2.00," + kwh(sold) + ',' + kwh(bought) + ",0.00,0.0,0.0";
}

qint64 keyOf(HistoryKind kind, const QDate& d, int hour = 0) {
    return kind == HistoryHourly  ? d.toJulianDay() * 24 + hour
           : kind == HistoryDaily ? d.toJulianDay()
                                  : d.year() * 12 + d.month() - 1;
}

// Records of kind from first to last key, each brought by the transfer whose newest hour is transfer;
// bought n + 100 and sold n hundredths for the n-th.
KeyedLines recordsOf(HistoryKind kind, qint64 first, qint64 last, qint64 transfer) {
    KeyedLines records;
    for (qint64 key = first; key <= last; ++key) {
        records.keys.append(key);
        records.lines.append(recordAt(kind, key, key - first + 100, key - first));
        records.transfers.append(transfer);
    }
    return records;
}

KeyedLines joined(KeyedLines a, const KeyedLines& b) {
    a.keys += b.keys;
    a.lines += b.lines;
    a.transfers += b.transfers;
    return a;
}

} // namespace

class TestHistoryPeriods : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    HistoryData data;

    HistoryPeriodList periodsOf(int kind, const QDate& from, const QDate& to,
                                const std::optional<HistoryTariff>& tariff = {}) {
        return historyPeriods(data, PeriodKind(kind), from, to, tariff);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(writeHistoryFile(dir.path(), "x", HistoryHourly, hourLines()));
        QVERIFY(writeHistoryFile(dir.path(), "x", HistoryDaily, dayLines()));
        QVERIFY(writeHistoryFile(dir.path(), "x", HistoryMonthly, monthLines()));
        QString error;
        QVERIFY2(data.load({dir.path()}, &error), qPrintable(error));
    }

    // One period of a range, its bounds stated by the row: the sums of the records between them.
    void periods_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("count"); // periods in the range
        QTest::addColumn<int>("index"); // the period checked
        QTest::addColumn<QString>("start");
        QTest::addColumn<QDateTime>("first"); // the first and last record the period holds
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<int>("expected");
        const int H = int(PeriodKind::Hour), D = int(PeriodKind::Day), W = int(PeriodKind::Week),
                  M = int(PeriodKind::Month), Y = int(PeriodKind::Year);
        const QDate leap(2024, 2, 29);
        QTest::newRow("hour") << H << leap << leap << 24 << 23 << "2024-02-29T23:00" << at(leap, 23)
                              << at(leap, 23) << 1;
        QTest::newRow("a missing hour")
            << H << leap << leap << 24 << 5 << "2024-02-29T05:00" << at(leap, 5) << at(leap, 5) << 1;
        QTest::newRow("hours across a month end")
            << H << leap << QDate(2024, 3, 1) << 48 << 24 << "2024-03-01T00:00" << at(QDate(2024, 3, 1))
            << at(QDate(2024, 3, 1)) << 1;
        QTest::newRow("the leap day") << D << QDate(2024, 2, 28) << QDate(2024, 3, 1) << 3 << 1
                                      << "2024-02-29" << at(leap) << at(leap) << 1;
        QTest::newRow("a missing day") << D << kMissingDay << kMissingDay << 1 << 0 << "2024-03-10"
                                       << at(kMissingDay) << at(kMissingDay) << 1;
        QTest::newRow("a week across the year end")
            << W << QDate(2024, 12, 31) << QDate(2025, 1, 1) << 1 << 0 << "2024-12-30"
            << at(QDate(2024, 12, 30)) << at(QDate(2025, 1, 5)) << 7;
        QTest::newRow("a week with the leap day") << W << leap << leap << 1 << 0 << "2024-02-26"
                                                  << at(QDate(2024, 2, 26)) << at(QDate(2024, 3, 3)) << 7;
        QTest::newRow("a week with a missing day")
            << W << QDate(2024, 3, 4) << QDate(2024, 3, 17) << 2 << 0 << "2024-03-04" << at(QDate(2024, 3, 4))
            << at(QDate(2024, 3, 10)) << 7;
        QTest::newRow("the week the records begin in")
            << W << QDate() << QDate(2024, 2, 25) << 1 << 0 << "2024-02-19" << at(QDate(2024, 2, 19))
            << at(QDate(2024, 2, 25)) << 7;
        QTest::newRow("a month end") << M << QDate(2024, 1, 31) << QDate(2024, 2, 1) << 2 << 1 << "2024-02-01"
                                     << at(QDate(2024, 2, 1)) << at(QDate(2024, 2, 1)) << 1;
        QTest::newRow("a missing month") << M << QDate(2023, 6, 15) << QDate(2023, 6, 15) << 1 << 0
                                         << "2023-06-01" << at(kMissingMonth) << at(kMissingMonth) << 1;
        QTest::newRow("all months") << M << QDate() << QDate() << 24 << 23 << "2024-12-01"
                                    << at(QDate(2024, 12, 1)) << at(QDate(2024, 12, 1)) << 1;
        QTest::newRow("a year without a month")
            << Y << QDate(2023, 3, 3) << QDate(2023, 3, 3) << 1 << 0 << "2023-01-01" << at(QDate(2023, 1, 1))
            << at(QDate(2023, 12, 1)) << 12;
        QTest::newRow("a year end") << Y << QDate(2023, 12, 31) << QDate(2024, 1, 1) << 2 << 1 << "2024-01-01"
                                    << at(QDate(2024, 1, 1)) << at(QDate(2024, 12, 1)) << 12;
    }
    void periods() {
        QFETCH(int, kind);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QString, start);
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        QFETCH(int, expected);
        const int H = int(PeriodKind::Hour), D = int(PeriodKind::Day), W = int(PeriodKind::Week),
                  M = int(PeriodKind::Month);
        const HistoryPeriodList list = periodsOf(kind, from, to);
        QCOMPARE(list.periods.size(), count);
        for (qsizetype i = 1; i < list.periods.size(); ++i) // consecutive, none left out
            QCOMPARE(list.periods[i].start, periodStartAfter(list.kind, list.periods[i - 1].start, 1));
        const HistoryPeriod& p = list.periods.at(index);
        QCOMPARE(periodStartIso(list.kind, p.start), start);
        const Expected e = expectedSum(periodSource(list.kind), first, last);
        QCOMPARE(p.records, e.records);
        QCOMPARE(p.expected, expected);
        // Running at the transfer: the period holds its moment (never an hour).
        const QDateTime next = kind == H   ? p.start.addSecs(3600)
                               : kind == D ? p.start.addDays(1)
                               : kind == W ? p.start.addDays(7)
                               : kind == M ? p.start.addMonths(1)
                                           : p.start.addYears(1);
        const bool running = kind != H && p.start <= kTransferMade && kTransferMade < next;
        QCOMPARE(p.partial, running);
        QCOMPARE(p.isComplete(), e.records == expected && !running);
        for (int c : {0, 1, 2, 3, 5, 6})
            QCOMPARE(periodValueText(list, c, p.sums[size_t(c)]),
                     hundredths(e.sums[size_t(c)], c >= 5 ? 1 : 2));
        QCOMPARE(periodValueText(list, 4, p.sums[4]), QStringLiteral("0.00"));
    }

    // Totals over two weeks, one without a day, and over days with one missing: averages per period with
    // records.
    void totals_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("withRecords");
        QTest::addColumn<int>("expected");
        QTest::newRow("two weeks") << int(PeriodKind::Week) << QDate(2024, 3, 4) << QDate(2024, 3, 17) << 2
                                   << 14;
        QTest::newRow("days with a gap")
            << int(PeriodKind::Day) << QDate(2024, 3, 9) << QDate(2024, 3, 11) << 2 << 3;
    }
    void totals() {
        QFETCH(int, kind);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, withRecords);
        QFETCH(int, expected);
        const HistoryPeriodList list = periodsOf(kind, from, to);
        const HistoryPeriodTotals t = historyPeriodTotals(list);
        const Expected e = expectedSum(HistoryDaily, at(list.periods.first().start.date()), at(to));
        QCOMPARE(t.periodsWithRecords, withRecords);
        QCOMPARE(t.records, e.records);
        QCOMPARE(t.expected, expected);
        QCOMPARE(periodValueText(list, 1, t.sums[1]), hundredths(e.sums[1], 2));
        QCOMPARE(t.averages[1], e.sums[1] / 100.0 / withRecords);
        QVERIFY(!t.cost);
    }

    // cost = bought x buy - sold x sell + the basic charge the records carry: a month's line the month's, a
    // day's its share of its month, an hour's a 24th of that.
    void costs_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<double>("bought");
        QTest::addColumn<double>("sold");
        QTest::addColumn<double>("basic");
        QTest::addColumn<double>("cost");
        // buy 30 円/kWh, sell 10 円/kWh throughout.
        QTest::newRow("month") << int(HistoryMonthly) << at(QDate(2024, 2, 1)) << 100.0 << 50.0 << 1000.0
                               << 3500.0;
        QTest::newRow("a day of 29") << int(HistoryDaily) << at(QDate(2024, 2, 29)) << 10.0 << 5.0 << 2900.0
                                     << 350.0;
        QTest::newRow("a day of 31") << int(HistoryDaily) << at(QDate(2024, 1, 31)) << 0.0 << 0.0 << 899.0
                                     << 29.0;
        QTest::newRow("an hour") << int(HistoryHourly) << at(QDate(2024, 2, 29), 5) << 1.0 << 0.0 << 2900.0
                                 << 34.17;
        QTest::newRow("sold more than bought, no basic")
            << int(HistoryDaily) << at(QDate(2024, 5, 1)) << 2.0 << 9.0 << 0.0 << -30.0;
    }
    void costs() {
        QFETCH(int, kind);
        QFETCH(QDateTime, start);
        QFETCH(double, bought);
        QFETCH(double, sold);
        QFETCH(double, basic);
        QFETCH(double, cost);
        std::array<double, HistoryValueColumns> sums{};
        sums[HistoryBoughtColumn] = bought;
        sums[HistorySoldColumn] = sold;
        const QDate d = start.date();
        const qint64 key = kind == HistoryHourly  ? d.toJulianDay() * 24 + start.time().hour()
                           : kind == HistoryDaily ? d.toJulianDay()
                                                  : d.year() * 12 + d.month() - 1;
        const double share = basicChargeOfRecord(HistoryKind(kind), key, basic);
        QCOMPARE(periodCost(sums, share, HistoryTariff{30, 10, basic}), cost);
    }

    // The periods carry the cost of their own sums; a period without records has none; the total adds up.
    void costsOfPeriods() {
        const HistoryTariff tariff{31.5, 16, 1200};
        const HistoryPeriodList list =
            periodsOf(int(PeriodKind::Day), QDate(2024, 3, 9), QDate(2024, 3, 11), tariff);
        QVERIFY(list.tariff);
        double sum = 0;
        qint64 bought = 0, sold = 0;
        for (const HistoryPeriod& p : list.periods) {
            QCOMPARE(p.cost.has_value(), p.hasRecords());
            if (!p.cost) continue;
            const Expected e = expectedSum(HistoryDaily, p.start, p.start);
            const double expected =
                std::round((e.sums[HistoryBoughtColumn] * 31.5 - e.sums[HistorySoldColumn] * 16.0) +
                           1200 * 100 / 31.0) /
                100.0;
            QCOMPARE(*p.cost, expected);
            bought += e.sums[HistoryBoughtColumn];
            sold += e.sums[HistorySoldColumn];
            sum += 1200 / 31.0;
        }
        // The total is the cost of the summed records, rounded once.
        QCOMPARE(*historyPeriodTotals(list).cost, std::round(bought * 31.5 - sold * 16.0 + sum * 100) / 100);
    }

    // The same periods a year earlier, one for one; weeks 52 weeks back so that weekdays line up.
    void yearEarlier_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("earlier");
        QTest::newRow("hour") << int(PeriodKind::Hour) << at(QDate(2025, 1, 5), 7)
                              << at(QDate(2024, 1, 5), 7);
        QTest::newRow("leap day: none") << int(PeriodKind::Day) << at(QDate(2024, 2, 29)) << QDateTime();
        QTest::newRow("an hour of the leap day: none")
            << int(PeriodKind::Hour) << at(QDate(2024, 2, 29), 3) << QDateTime();
        QTest::newRow("the day after")
            << int(PeriodKind::Day) << at(QDate(2024, 3, 1)) << at(QDate(2023, 3, 1));
        QTest::newRow("week") << int(PeriodKind::Week) << at(QDate(2025, 1, 6)) << at(QDate(2024, 1, 8));
        QTest::newRow("month") << int(PeriodKind::Month) << at(QDate(2024, 3, 1)) << at(QDate(2023, 3, 1));
        QTest::newRow("year") << int(PeriodKind::Year) << at(QDate(2024, 1, 1)) << at(QDate(2023, 1, 1));
    }
    void yearEarlier() {
        QFETCH(int, kind);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, earlier);
        QCOMPARE(periodStartYearEarlier(PeriodKind(kind), start), earlier);
        if (earlier.isValid())
            QCOMPARE(earlier.date().dayOfWeek() == start.date().dayOfWeek(), kind == int(PeriodKind::Week));
    }
    void yearEarlierPeriods() {
        const HistoryPeriodList now =
            periodsOf(int(PeriodKind::Month), QDate(2024, 1, 1), QDate(2024, 12, 31));
        const HistoryPeriodList before = historyPeriodsYearEarlier(data, now);
        QCOMPARE(before.periods.size(), now.periods.size());
        for (qsizetype i = 0; i < now.periods.size(); ++i) {
            const QDate d = now.periods[i].start.date().addYears(-1);
            QCOMPARE(before.periods[i].start.date(), d);
            const Expected e = expectedSum(HistoryMonthly, at(d), at(d));
            QCOMPARE(before.periods[i].records, e.records);
            QCOMPARE(periodValueText(before, 0, before.periods[i].sums[0]), hundredths(e.sums[0], 2));
        }
        QVERIFY(!before.periods[5].hasRecords()); // 2023-06
        QCOMPARE(percentChange(110, 100), 10.0);
        QCOMPARE(percentChange(-50, -100), 50.0);
        QVERIFY(!percentChange(5, 0));
    }

    // Ranges: an end before the start, and a kind without records.
    void emptyRanges() {
        QVERIFY(periodsOf(int(PeriodKind::Day), QDate(2024, 3, 9), QDate(2024, 3, 8)).periods.isEmpty());
        HistoryData monthsOnly;
        QTemporaryDir other;
        QVERIFY(writeHistoryFile(other.path(), "x", HistoryMonthly, monthLines()));
        QString error;
        QVERIFY2(monthsOnly.load({other.path()}, &error), qPrintable(error));
        QVERIFY(historyPeriods(monthsOnly, PeriodKind::Hour).periods.isEmpty());
        QVERIFY(!recordedDates(monthsOnly, PeriodKind::Hour).isValid());
        const HistoryDateRange months = recordedDates(monthsOnly, PeriodKind::Year);
        QCOMPARE(months.first, QDate(2023, 1, 1));
        QCOMPARE(months.last, QDate(2024, 12, 31));
        // Periods are made only where records are or between them: none after the last, none before the
        // first.
        QVERIFY(historyPeriods(monthsOnly, PeriodKind::Month, QDate(2030, 1, 1), QDate(2030, 2, 1))
                    .periods.isEmpty());
        QVERIFY(historyPeriods(monthsOnly, PeriodKind::Year, QDate(1990, 1, 1), QDate(2022, 12, 31))
                    .periods.isEmpty());
        const HistoryPeriodList edge =
            historyPeriods(monthsOnly, PeriodKind::Month, QDate(2022, 11, 1), QDate(2023, 2, 1));
        QCOMPARE(edge.periods.size(), 2);
        QCOMPARE(edge.periods.first().start, at(QDate(2023, 1, 1)));
        // A range between records, without one: its periods listed empty, its totals nothing rather than
        // 0.00.
        const HistoryPeriodList gap =
            historyPeriods(monthsOnly, PeriodKind::Month, kMissingMonth, kMissingMonth);
        QCOMPARE(gap.periods.size(), 1);
        const QStringList rows = historyPeriodsText(gap).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 4);
        for (const QString& row : rows.mid(1))
            QVERIFY2(!row.contains(QStringLiteral("0.00")), qPrintable(row));
        QVERIFY(rows[2].startsWith(QStringLiteral("合計")) && rows[2].contains(QStringLiteral(" - ")));
        // An empty range has no totals: nothing, not 0.00.
        const HistoryPeriodTotals none = historyPeriodTotals(HistoryPeriodList{});
        QCOMPARE(none.periodsWithRecords, 0);
        QVERIFY(!none.cost);
    }

    // A transfer's running periods: those holding the moment its newest hour ended (day, week, month, year),
    // never an hour. Records up to that moment's day and month, all from that transfer.
    void partial_data() {
        QTest::addColumn<QDateTime>("newest"); // the transfer's newest hour
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("in"); // a day of the period checked
        QTest::addColumn<bool>("partial");
        const int H = int(PeriodKind::Hour), D = int(PeriodKind::Day), W = int(PeriodKind::Week),
                  M = int(PeriodKind::Month), Y = int(PeriodKind::Year);
        const QDateTime midWeek = at(QDate(2026, 6, 17), 10); // a Wednesday in the middle of June
        QTest::newRow("mid-month: the day") << midWeek << D << QDate(2026, 6, 17) << true;
        QTest::newRow("mid-month: the day before") << midWeek << D << QDate(2026, 6, 16) << false;
        QTest::newRow("mid-week: the week") << midWeek << W << QDate(2026, 6, 15) << true;
        QTest::newRow("mid-week: the week before") << midWeek << W << QDate(2026, 6, 14) << false;
        QTest::newRow("mid-month: the month") << midWeek << M << QDate(2026, 6, 1) << true;
        QTest::newRow("mid-month: the month before") << midWeek << M << QDate(2026, 5, 31) << false;
        QTest::newRow("mid-month: the year") << midWeek << Y << QDate(2026, 1, 1) << true;
        QTest::newRow("mid-month: the newest hour") << midWeek << H << QDate(2026, 6, 17) << false;
        const QDateTime late = at(QDate(2026, 6, 17), 23);
        QTest::newRow("23:00: that day is whole") << late << D << QDate(2026, 6, 17) << false;
        QTest::newRow("23:00: the next day runs") << late << D << QDate(2026, 6, 18) << true;
        QTest::newRow("23:00: the week runs") << late << W << QDate(2026, 6, 18) << true;
        const QDateTime midnight = at(QDate(2026, 6, 18), 0);
        QTest::newRow("00:00: the day before is whole") << midnight << D << QDate(2026, 6, 17) << false;
        QTest::newRow("00:00: its day runs") << midnight << D << QDate(2026, 6, 18) << true;
        const QDateTime monthEnd = at(QDate(2026, 5, 31), 23); // a Sunday
        QTest::newRow("23:00 at a month's and week's end: the month is whole")
            << monthEnd << M << QDate(2026, 5, 1) << false;
        QTest::newRow("23:00 at a week's end: the week is whole")
            << monthEnd << W << QDate(2026, 5, 31) << false;
        QTest::newRow("23:00 at a month's end: the next month runs")
            << monthEnd << M << QDate(2026, 6, 1) << true;
        const QDateTime yearEnd = at(QDate(2025, 12, 31), 23);
        QTest::newRow("23:00 at the year's end: the year is whole")
            << yearEnd << Y << QDate(2025, 6, 1) << false;
        QTest::newRow("23:00 at the year's end: the next year runs")
            << yearEnd << Y << QDate(2026, 1, 1) << true;
    }
    void partial() {
        const int H = int(PeriodKind::Hour);
        QFETCH(QDateTime, newest);
        QFETCH(int, kind);
        QFETCH(QDate, in);
        QFETCH(bool, partial);
        const qint64 transfer = keyOf(HistoryHourly, newest.date(), newest.time().hour());
        const QDate made = newest.addSecs(3600).date(); // when the transfer was made
        HistoryData data;
        data.setRecords(HistoryHourly, recordsOf(HistoryHourly, transfer - 47, transfer, transfer));
        data.setRecords(HistoryDaily, recordsOf(HistoryDaily, keyOf(HistoryDaily, made) - 40,
                                                keyOf(HistoryDaily, made), transfer));
        data.setRecords(HistoryMonthly, recordsOf(HistoryMonthly, keyOf(HistoryMonthly, made) - 14,
                                                  keyOf(HistoryMonthly, made), transfer));
        const HistoryPeriodList list = historyPeriods(data, PeriodKind(kind), in, in);
        // One period, or for hours those of the day up to the newest: the newest checked.
        QCOMPARE(list.periods.size(), kind == H ? newest.time().hour() + 1 : 1);
        const HistoryPeriod& p = list.periods.last();
        QVERIFY(p.hasRecords());
        QCOMPARE(p.partial, partial);
        QCOMPARE(p.isComplete(), p.records == p.expected && !partial);
        QCOMPARE(periodCompletenessText(PeriodKind(kind), p).endsWith(QStringLiteral("（途中）")), partial);
        const QJsonObject json = QJsonDocument::fromJson(historyPeriodsJson(list)).object();
        QCOMPARE(json["periods"].toArray().at(0).toObject()["partial"].toBool(), partial);
        QCOMPARE(
            historyPeriodsText(list).split('\n').at(list.periods.size()).endsWith(QStringLiteral(" 途中")),
            partial);
    }

    // A period is judged by the newest transfer that brought any of its records: a week whose Monday and
    // Tuesday came with a transfer made on Wednesday and the rest with one made after it is whole.
    void partialByTheNewestTransfer() {
        const QDate monday(2026, 6, 15);
        const qint64 early = keyOf(HistoryHourly, QDate(2026, 6, 17), 9),
                     later = keyOf(HistoryHourly, QDate(2026, 6, 22), 9);
        HistoryData data;
        const qint64 d = keyOf(HistoryDaily, monday);
        data.setRecords(HistoryDaily, joined(recordsOf(HistoryDaily, d, d + 1, early),
                                             recordsOf(HistoryDaily, d + 2, d + 7, later)));
        const HistoryPeriodList weeks = historyPeriods(data, PeriodKind::Week);
        QCOMPARE(weeks.periods.size(), 2);
        QVERIFY(!weeks.periods[0].partial);
        QVERIFY(weeks.periods[0].isComplete());
        QVERIFY(weeks.periods[1].partial); // 2026-06-22, the later transfer's day
        // Without anything said about transfers, nothing is partial.
        KeyedLines unknown = recordsOf(HistoryDaily, d, d + 7, -1);
        unknown.transfers.clear();
        data.setRecords(HistoryDaily, unknown);
        QVERIFY(!historyPeriods(data, PeriodKind::Week).periods[1].partial);
    }

    // The same records cost the same by each 単位: a year holding three months is charged three basic
    // charges, a week of three days three days' shares, an hour a 24th of its day's.
    void costsByUnit_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("cost"); // computed here from the records written
        // Months 2025-10 .. 12: bought 100, 101, 102 hundredths, sold 0, 1, 2; 3 × 1200 basic.
        const qint64 monthly = (100 + 101 + 102) * 30 - (0 + 1 + 2) * 10 + 3 * 1200 * 100;
        // Days 2025-12-01 .. 03 (Monday to Wednesday): the same values; 3 × 1200 / 31.
        const double daily = ((100 + 101 + 102) * 30 - (0 + 1 + 2) * 10) / 100.0 + 3 * 1200 / 31.0;
        // Hours of 2025-12-03: bought 100 .. 123, sold 0 .. 23; 24 × 1200 / 31 / 24.
        qint64 hourlyEnergy = 0;
        for (int h = 0; h < 24; ++h)
            hourlyEnergy += (100 + h) * 30 - h * 10;
        const double hourly = hourlyEnergy / 100.0 + 1200 / 31.0;
        const QString m = QString::number(monthly / 100.0, 'f', 2), d = QString::number(daily, 'f', 2),
                      h = QString::number(hourly, 'f', 2);
        QTest::newRow("by month") << int(PeriodKind::Month) << m;
        QTest::newRow("by year") << int(PeriodKind::Year) << m;
        QTest::newRow("by day") << int(PeriodKind::Day) << d;
        QTest::newRow("by week") << int(PeriodKind::Week) << d;
        QTest::newRow("by hour") << int(PeriodKind::Hour) << h;
    }
    void costsByUnit() {
        QFETCH(int, kind);
        QFETCH(QString, cost);
        HistoryData data;
        data.setRecords(HistoryMonthly, recordsOf(HistoryMonthly, keyOf(HistoryMonthly, QDate(2025, 10, 1)),
                                                  keyOf(HistoryMonthly, QDate(2025, 12, 1)), -1));
        data.setRecords(HistoryDaily, recordsOf(HistoryDaily, keyOf(HistoryDaily, QDate(2025, 12, 1)),
                                                keyOf(HistoryDaily, QDate(2025, 12, 3)), -1));
        data.setRecords(HistoryHourly, recordsOf(HistoryHourly, keyOf(HistoryHourly, QDate(2025, 12, 3)),
                                                 keyOf(HistoryHourly, QDate(2025, 12, 3), 23), -1));
        const HistoryPeriodList list =
            historyPeriods(data, PeriodKind(kind), {}, {}, HistoryTariff{30, 10, 1200});
        const HistoryPeriodTotals totals = historyPeriodTotals(list);
        QVERIFY(totals.cost);
        QCOMPARE(periodValueText(list, HistoryCostColumn, *totals.cost), cost);
        // The year's one period costs the total; the week's likewise.
        if (kind == int(PeriodKind::Year) || kind == int(PeriodKind::Week)) {
            QCOMPARE(list.periods.size(), 1);
            QCOMPARE(periodValueText(list, HistoryCostColumn, *list.periods[0].cost), cost);
        }
    }

    // 29 February against a year without one: it has no year-earlier day, and 28 February a year earlier is
    // counted once; the other way round, 29 February is in no pair.
    void leapDay() {
        HistoryData data;
        data.setRecords(HistoryDaily, recordsOf(HistoryDaily, keyOf(HistoryDaily, QDate(2023, 2, 1)),
                                                keyOf(HistoryDaily, QDate(2025, 2, 28)), -1));
        const auto sumOfDays = [](const QDate& first, const QDate& last) { // bought, hundredths
            qint64 sum = 0;
            for (QDate d = first; d <= last; d = d.addDays(1))
                sum += d.toJulianDay() - QDate(2023, 2, 1).toJulianDay() + 100;
            return sum;
        };
        const HistoryPeriodList feb2024 =
            historyPeriods(data, PeriodKind::Day, QDate(2024, 2, 1), QDate(2024, 2, 29));
        const HistoryPeriodList before = historyPeriodsYearEarlier(data, feb2024);
        QCOMPARE(before.periods.size(), 29);
        QVERIFY(!before.periods[28].exists());
        QCOMPARE(periodLabel(PeriodKind::Day, before.periods[28].start),
                 QStringLiteral("（前年に同じ日はありません）"));
        QCOMPARE(yearComparisonProblem(PeriodKind::Day, feb2024.periods[28], before.periods[28]),
                 QStringLiteral("前年に同じ日がありません（2月29日）"));
        HistoryYearTotals t = historyYearTotals(feb2024, before);
        QCOMPARE(t.compared, 28);
        QCOMPARE(qRound64(t.before[HistoryBoughtColumn] * 100),
                 sumOfDays(QDate(2023, 2, 1), QDate(2023, 2, 28)));
        QCOMPARE(qRound64(t.now[HistoryBoughtColumn] * 100),
                 sumOfDays(QDate(2024, 2, 1), QDate(2024, 2, 28)));
        const HistoryPeriodList feb2025 =
            historyPeriods(data, PeriodKind::Day, QDate(2025, 2, 1), QDate(2025, 2, 28));
        t = historyYearTotals(feb2025, historyPeriodsYearEarlier(data, feb2025));
        QCOMPARE(t.compared, 28);
        QCOMPARE(qRound64(t.before[HistoryBoughtColumn] * 100),
                 sumOfDays(QDate(2024, 2, 1), QDate(2024, 2, 28)));
        // The same by the hour: no hour of 29 February has one a year before.
        data.setRecords(HistoryHourly, recordsOf(HistoryHourly, keyOf(HistoryHourly, QDate(2023, 2, 28)),
                                                 keyOf(HistoryHourly, QDate(2024, 3, 1), 23), -1));
        const HistoryPeriodList hours =
            historyPeriods(data, PeriodKind::Hour, QDate(2024, 2, 28), QDate(2024, 3, 1));
        const HistoryPeriodList hoursBefore = historyPeriodsYearEarlier(data, hours);
        for (int i = 0; i < 72; ++i)
            QCOMPARE(hoursBefore.periods[i].exists(), i < 24 || i >= 48);
        QCOMPARE(hoursBefore.periods[48].start, at(QDate(2023, 3, 1)));
        QCOMPARE(historyYearTotals(hours, hoursBefore).compared, 48);
    }

    // Why a period and the same period a year earlier do not compare; empty where they do.
    void yearProblems_data() {
        QTest::addColumn<int>("nowRecords");
        QTest::addColumn<bool>("nowPartial");
        QTest::addColumn<int>("beforeRecords"); // -1: the period does not exist
        QTest::addColumn<bool>("beforePartial");
        QTest::addColumn<QString>("problem");
        QTest::newRow("like for like") << 7 << false << 7 << false << "";
        QTest::newRow("no records now") << 0 << false << 7 << false << "この期間の記録はありません";
        QTest::newRow("none a year before") << 7 << false << 0 << false << "前年同期の記録はありません";
        QTest::newRow("still running") << 3 << true << 7 << false << "この期間は取得の時点でまだ途中でした";
        QTest::newRow("running a year before")
            << 7 << false << 7 << true << "前年同期は取得の時点でまだ途中でした";
        QTest::newRow("one day missing")
            << 6 << false << 7 << false << "記録が揃っていません（この期間 6/7日、前年同期 7/7日）";
        QTest::newRow("no such day") << 7 << false << -1 << false << "前年に同じ日がありません（2月29日）";
    }
    void yearProblems() {
        QFETCH(int, nowRecords);
        QFETCH(bool, nowPartial);
        QFETCH(int, beforeRecords);
        QFETCH(bool, beforePartial);
        QFETCH(QString, problem);
        HistoryPeriod now, before;
        now.start = at(QDate(2026, 6, 15));
        now.records = nowRecords;
        now.expected = 7;
        now.partial = nowPartial;
        if (beforeRecords >= 0) before.start = at(QDate(2025, 6, 16));
        before.records = std::max(0, beforeRecords);
        before.expected = 7;
        before.partial = beforePartial;
        QCOMPARE(yearComparisonProblem(PeriodKind::Week, now, before), problem);
        HistoryPeriodList a, b;
        a.kind = b.kind = PeriodKind::Week;
        a.periods = {now};
        b.periods = {before};
        const HistoryYearTotals t = historyYearTotals(a, b);
        QCOMPARE(t.compared, problem.isEmpty() ? 1 : 0);
        QCOMPARE(t.problem.isEmpty(), problem.isEmpty());
    }

    // One record dated far away: the periods between are not made one by one. Memory and time follow the
    // records; the run left out is named with its length.
    void farRecord_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("hours") << int(PeriodKind::Hour);
        QTest::newRow("days") << int(PeriodKind::Day);
        QTest::newRow("months") << int(PeriodKind::Month);
    }
    void farRecord() {
        QFETCH(int, kind);
        const HistoryKind source = periodSource(PeriodKind(kind));
        const qint64 first = keyOf(source, QDate(2026, 1, 1)) + (source == HistoryMonthly ? 1 : 0);
        const qint64 count = source == HistoryMonthly ? 1 : 1000; // 2026-02 for months
        KeyedLines records = recordsOf(source, first, first + count - 1, -1);
        const qint64 far = keyOf(source, QDate(2999, 12, 31), 23);
        const qint64 skipped = far - (first + count - 1) - 1; // consecutive periods, consecutive keys
        records.keys.append(far);
        records.lines.append(recordAt(source, far, 1, 0));
        records.transfers.clear();
        HistoryData data;
        data.setRecords(source, records);
        const HistoryPeriodList list = historyPeriods(data, PeriodKind(kind));
        QCOMPARE(list.periods.size(), count + 1);
        QCOMPARE(list.skipped.size(), 1);
        QCOMPARE(list.skipped[0].count, skipped);
        QCOMPARE(list.skipped[0].before, count);
        QCOMPARE(list.periods.first().start.date(), historyKeyTime(source, first).date());
        QVERIFY(list.periods.last().hasRecords());
        QCOMPARE(historyPeriodTotals(list).records, count + 1);
        // The forms name it.
        const QJsonObject json = QJsonDocument::fromJson(historyPeriodsJson(list)).object();
        QCOMPARE(json["skipped"].toArray().at(0).toObject()["count"].toInteger(), skipped);
        QVERIFY(historyPeriodsText(list).contains(QStringLiteral("の %1").arg(skipped)));
        // A year-earlier list stays as long as the list.
        QCOMPARE(historyPeriodsYearEarlier(data, list).periods.size(), list.periods.size());
    }

    // The CSV of shown series: one line per period and series, the values as the table shows them.
    void csv_data() {
        QTest::addColumn<int>("encoding");
        QTest::newRow("utf-8") << int(PeriodCsvEncoding::Utf8Bom);
        QTest::newRow("cp932") << int(PeriodCsvEncoding::Cp932);
    }
    void csv() {
        QFETCH(int, encoding);
        const HistoryPeriodList list =
            periodsOf(int(PeriodKind::Day), QDate(2024, 3, 9), QDate(2024, 3, 10), HistoryTariff{30, 10, 0});
        const QByteArray bytes = historyPeriodsCsv(list, {0, 5}, true, PeriodCsvEncoding(encoding));
        const bool utf8 = encoding == int(PeriodCsvEncoding::Utf8Bom);
        QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), utf8);
        const QString text = utf8 ? QString::fromUtf8(bytes.mid(3)) : fromCp932(bytes);
        const Expected e = expectedSum(HistoryDaily, at(QDate(2024, 3, 9)), at(QDate(2024, 3, 9)));
        const QString cost = QString::number(
            (e.sums[HistoryBoughtColumn] * 30 - e.sums[HistorySoldColumn] * 10) / 100.0, 'f', 2);
        const QStringList expected = {"期間,系列,値,記録",
                                      "2024-03-09,太陽光発電量[kWh]," + hundredths(e.sums[0], 2) + ",1/1",
                                      "2024-03-09,消費熱量(拡張機器1)[MJ]," + hundredths(e.sums[5], 1) +
                                          ",1/1",
                                      "2024-03-09,料金の目安[円]," + cost + ",1/1",
                                      "2024-03-10,太陽光発電量[kWh],,0/1",
                                      "2024-03-10,消費熱量(拡張機器1)[MJ],,0/1",
                                      "2024-03-10,料金の目安[円],,0/1",
                                      ""};
        QCOMPARE(text.split("\r\n"), expected);
    }

    // JSON: the keys in the documented order, the values as numbers, null where a period holds no record.
    void json() {
        const HistoryPeriodList list = periodsOf(int(PeriodKind::Hour), QDate(2024, 2, 29),
                                                 QDate(2024, 2, 29), HistoryTariff{30, 10, 2900});
        const QByteArray bytes = historyPeriodsJson(list);
        QVERIFY(
            bytes.startsWith("{\"by\": \"hour\", \"tariff\": {\"buy\": 30, \"sell\": 10, \"basic\": 2900}"));
        QVERIFY(bytes.contains("{\"start\": \"2024-02-29T00:00\", \"values\": {\"太陽光発電量[kWh]\": "));
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(bytes, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray periods = o["periods"].toArray();
        QCOMPARE(periods.size(), 24);
        const QJsonObject missing = periods[5].toObject();
        QCOMPARE(missing["records"].toInt(), 0);
        QVERIFY(missing["values"].toObject()["消費量[kWh]"].isNull());
        QVERIFY(missing["cost"].isNull());
        const QJsonObject six = periods[6].toObject();
        const Expected e = expectedSum(HistoryHourly, at(QDate(2024, 2, 29), 6), at(QDate(2024, 2, 29), 6));
        QCOMPARE(qRound64(six["values"].toObject()["消費量[kWh]"].toDouble() * 100), e.sums[1]);
        QCOMPARE(six["expected"].toInt(), 1);
        QCOMPARE(six["cost"].toDouble(), std::round(e.sums[HistoryBoughtColumn] * 30 -
                                                    e.sums[HistorySoldColumn] * 10 + 100 * 100 / 24.0) /
                                             100);
    }
};

QTEST_GUILESS_MAIN(TestHistoryPeriods)
#include "tst_historyperiods.moc"
