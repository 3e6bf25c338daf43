#include "HistoryPeriods.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

const char* const kKindWords[PeriodKindCount] = {"hour", "day", "week", "month", "year"};

// Times are kept in UTC spec: the records' clock has no zone, and a local time could fall into a daylight
// saving gap.
QDateTime wallClock(const QDate& date, int hour = 0) {
    return QDateTime(date, QTime(hour, 0), Qt::UTC);
}

qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Periods are numbered so that consecutive periods have consecutive numbers: hours and days by their source
// keys (see historyRecordKey), weeks by the Julian day of their Monday / 7 (Julian day 0 is a Monday),
// months by their key, years by the year. All arithmetic on a range is done on these numbers.
qint64 indexOfKey(PeriodKind kind, qint64 sourceKey) {
    switch (kind) {
    case PeriodKind::Week:
        return floorDiv(sourceKey, 7);
    case PeriodKind::Year:
        return floorDiv(sourceKey, 12);
    default:
        return sourceKey;
    }
}

// The source keys [first, next) of period index.
std::pair<qint64, qint64> keysOfIndex(PeriodKind kind, qint64 index) {
    switch (kind) {
    case PeriodKind::Week:
        return {index * 7, index * 7 + 7};
    case PeriodKind::Year:
        return {index * 12, index * 12 + 12};
    default:
        return {index, index + 1};
    }
}

// The source key of the first (or, with last, the last) record of a day.
qint64 keyOfDate(HistoryKind source, const QDate& d, bool last) {
    switch (source) {
    case HistoryHourly:
        return d.toJulianDay() * 24 + (last ? 23 : 0);
    case HistoryDaily:
        return d.toJulianDay();
    case HistoryMonthly:
        return qint64(d.year()) * 12 + d.month() - 1;
    }
    return 0;
}

QDateTime timeOfKey(HistoryKind source, qint64 key) {
    // From the epoch in milliseconds: ten years of hours are made in a few milliseconds this way.
    constexpr qint64 kEpochDay = 2440588; // the Julian day of 1970-01-01
    constexpr qint64 kHourMs = 3600 * 1000;
    switch (source) {
    case HistoryHourly:
        return QDateTime::fromMSecsSinceEpoch((key - kEpochDay * 24) * kHourMs, Qt::UTC);
    case HistoryDaily:
        return QDateTime::fromMSecsSinceEpoch((key - kEpochDay) * 24 * kHourMs, Qt::UTC);
    case HistoryMonthly:
        return wallClock(QDate(int(floorDiv(key, 12)), int(key - floorDiv(key, 12) * 12) + 1, 1));
    }
    return {};
}

// The hourly key of the first hour of a source key: the scale a transfer's time is on.
qint64 hourOfKey(HistoryKind source, qint64 key) {
    switch (source) {
    case HistoryHourly:
        return key;
    case HistoryDaily:
        return key * 24;
    case HistoryMonthly:
        return QDate(int(floorDiv(key, 12)), int(key - floorDiv(key, 12) * 12) + 1, 1).toJulianDay() * 24;
    }
    return 0;
}

double roundedTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

HistoryKind periodSource(PeriodKind kind) {
    switch (kind) {
    case PeriodKind::Hour:
        return HistoryHourly;
    case PeriodKind::Day:
    case PeriodKind::Week:
        return HistoryDaily;
    case PeriodKind::Month:
    case PeriodKind::Year:
        return HistoryMonthly;
    }
    return HistoryDaily;
}

QString periodKindWord(PeriodKind kind) {
    return QLatin1String(kKindWords[int(kind)]);
}

std::optional<PeriodKind> periodKindFromWord(const QString& word) {
    for (int k = 0; k < PeriodKindCount; ++k)
        if (word == QLatin1String(kKindWords[k])) return PeriodKind(k);
    return std::nullopt;
}

QDateTime periodStart(PeriodKind kind, const QDateTime& t) {
    const QDate d = t.date();
    switch (kind) {
    case PeriodKind::Hour:
        return wallClock(d, t.time().hour());
    case PeriodKind::Day:
        return wallClock(d);
    case PeriodKind::Week:
        return wallClock(d.addDays(1 - d.dayOfWeek()));
    case PeriodKind::Month:
        return wallClock(QDate(d.year(), d.month(), 1));
    case PeriodKind::Year:
        return wallClock(QDate(d.year(), 1, 1));
    }
    return {};
}

QDateTime periodStartAfter(PeriodKind kind, const QDateTime& start, int n) {
    const QDateTime s = periodStart(kind, start);
    switch (kind) {
    case PeriodKind::Hour:
        return s.addSecs(qint64(n) * 3600);
    case PeriodKind::Day:
        return s.addDays(n);
    case PeriodKind::Week:
        return s.addDays(qint64(n) * 7);
    case PeriodKind::Month:
        return s.addMonths(n);
    case PeriodKind::Year:
        return s.addYears(n);
    }
    return s;
}

QDateTime periodStartYearEarlier(PeriodKind kind, const QDateTime& start) {
    const QDateTime s = periodStart(kind, start);
    if (kind == PeriodKind::Week) return s.addDays(-7 * 52);
    const QDate d = s.date();
    return wallClock(QDate(d.year() - 1, d.month(), d.day()), s.time().hour()); // invalid for 29 February
}

double basicChargeOfRecord(HistoryKind kind, qint64 key, double basicPerMonth) {
    if (kind == HistoryMonthly) return basicPerMonth;
    const QDate day = timeOfKey(kind, key).date();
    const double dayShare = basicPerMonth / day.daysInMonth();
    return kind == HistoryDaily ? dayShare : dayShare / 24;
}

double periodCost(const std::array<double, HistoryValueColumns>& sums, double basic,
                  const HistoryTariff& tariff) {
    return roundedTo(sums[HistoryBoughtColumn] * tariff.buy - sums[HistorySoldColumn] * tariff.sell + basic,
                     2);
}

namespace {

// Periods without records listed between those with records, at most, beyond one per period with records:
// a month of missing hours is shown, a record dated centuries away does not make millions of empty periods.
constexpr qint64 kEmptyPeriodsAllowed = 10000;

struct ColumnScales {
    std::array<double, HistoryValueColumns> scale{};
    explicit ColumnScales(const HistorySeries& series) {
        for (int c = 0; c < HistoryValueColumns; ++c)
            scale[size_t(c)] = std::pow(10.0, series.decimals(c));
    }
};

// The first record from at whose key is not below key: a few steps when the periods are walked in order, a
// binary search after a jump.
qsizetype boundFrom(const HistorySeries& series, qsizetype at, qint64 key) {
    const QList<qint64>& keys = series.keys();
    at = std::clamp<qsizetype>(at, 0, keys.size());
    if (at > 0 && keys[at - 1] >= key) return series.lowerBound(key);
    for (int step = 0; step < 4; ++step, ++at)
        if (at == keys.size() || keys[at] >= key) return at;
    return std::lower_bound(keys.begin() + at, keys.end(), key) - keys.begin();
}

// Period index of kind: the records of its source between its first key and the next period's. cursor is
// where the search for its records starts, and is left after them.
HistoryPeriod periodAt(const HistorySeries& series, const ColumnScales& scales, PeriodKind kind, qint64 index,
                       const std::optional<HistoryTariff>& tariff, qsizetype& cursor) {
    const HistoryKind source = periodSource(kind);
    const auto [first, next] = keysOfIndex(kind, index);
    HistoryPeriod p;
    p.start = timeOfKey(source, first);
    if (!p.start.isValid()) return p;
    const qsizetype begin = boundFrom(series, cursor, first), end = boundFrom(series, begin, next);
    cursor = end;
    p.records = int(end - begin);
    p.expected = int(next - first);
    for (int c = 0; c < HistoryValueColumns; ++c) {
        const double scale = scales.scale[size_t(c)];
        p.sums[size_t(c)] = std::round(series.sum(c, begin, end) * scale) / scale;
    }
    if (p.records > 0 && kind != PeriodKind::Hour) {
        // The moment the newest transfer was made is the end of its newest hour: a period holding that
        // moment was still being counted (a transfer at 00:10 leaves the day before complete).
        const qint64 transfer = series.newestTransfer(begin, end);
        if (transfer >= 0) {
            const qint64 made = transfer + 1;
            p.partial = hourOfKey(source, first) <= made && made < hourOfKey(source, next);
        }
    }
    if (tariff && p.hasRecords()) {
        for (qsizetype i = begin; i < end; ++i)
            p.basic += basicChargeOfRecord(source, series.keys()[i], tariff->basic);
        p.cost = periodCost(p.sums, p.basic, *tariff);
    }
    return p;
}

HistoryPeriodList emptyList(const HistorySeries& series, PeriodKind kind,
                            const std::optional<HistoryTariff>& tariff) {
    HistoryPeriodList list;
    list.kind = kind;
    list.tariff = tariff;
    for (int c = 0; c < HistoryValueColumns; ++c)
        list.decimals[size_t(c)] = series.decimals(c);
    return list;
}

// The index of the same period a year earlier (see periodStartYearEarlier); std::nullopt where there is
// none (29 February and its hours).
std::optional<qint64> indexYearEarlier(PeriodKind kind, qint64 index) {
    switch (kind) {
    case PeriodKind::Hour:
    case PeriodKind::Day: {
        const qint64 day = kind == PeriodKind::Hour ? floorDiv(index, 24) : index;
        const QDate d = QDate::fromJulianDay(day);
        const QDate before(d.year() - 1, d.month(), d.day());
        if (!before.isValid()) return std::nullopt;
        return kind == PeriodKind::Hour ? before.toJulianDay() * 24 + (index - day * 24)
                                        : before.toJulianDay();
    }
    case PeriodKind::Week:
        return index - 52;
    case PeriodKind::Month:
        return index - 12;
    case PeriodKind::Year:
        return index - 1;
    }
    return std::nullopt;
}

qint64 indexOfStart(PeriodKind kind, const QDateTime& start) {
    if (kind == PeriodKind::Hour || kind == PeriodKind::Day) {
        // Straight from the epoch, as timeOfKey made it.
        constexpr qint64 kEpochDay = 2440588, kHourMs = 3600 * 1000;
        const qint64 hour = floorDiv(start.toMSecsSinceEpoch(), kHourMs) + kEpochDay * 24;
        return kind == PeriodKind::Hour ? hour : floorDiv(hour, 24);
    }
    const QDateTime s = periodStart(kind, start);
    return indexOfKey(kind, keyOfDate(periodSource(kind), s.date(), false) +
                                (kind == PeriodKind::Hour ? s.time().hour() : 0));
}

struct IndexRun {
    qint64 from = 0, to = 0; // both included
    bool listed = true;
    qint64 count() const { return to - from + 1; }
};

} // namespace

HistoryDateRange recordedDates(const HistoryData& data, PeriodKind kind) {
    const HistoryKind source = periodSource(kind);
    const HistorySeries& series = data.series(source);
    if (series.isEmpty()) return {};
    HistoryDateRange range;
    range.first = historyKeyTime(source, series.keys().first()).date();
    const QDate lastStart = historyKeyTime(source, series.keys().last()).date();
    range.last = source == HistoryMonthly ? lastStart.addMonths(1).addDays(-1) : lastStart;
    return range;
}

HistoryPeriodList historyPeriods(const HistoryData& data, PeriodKind kind, const QDate& from, const QDate& to,
                                 const std::optional<HistoryTariff>& tariff) {
    const HistoryKind source = periodSource(kind);
    const HistorySeries& series = data.series(source);
    HistoryPeriodList list = emptyList(series, kind, tariff);
    if (series.isEmpty() || (from.isValid() && to.isValid() && to < from)) return list;
    qint64 low = indexOfKey(kind, series.keys().first()), high = indexOfKey(kind, series.keys().last());
    if (from.isValid()) low = std::max(low, indexOfKey(kind, keyOfDate(source, from, false)));
    if (to.isValid()) high = std::min(high, indexOfKey(kind, keyOfDate(source, to, true)));
    if (low > high) return list;

    // The periods holding records, then the runs without records around and between them.
    QList<qint64> held;
    const qsizetype begin = series.lowerBound(keysOfIndex(kind, low).first),
                    end = series.lowerBound(keysOfIndex(kind, high).second);
    for (qsizetype i = begin; i < end; ++i) {
        const qint64 index = indexOfKey(kind, series.keys()[i]);
        if (held.isEmpty() || held.last() != index) held.append(index);
    }
    QList<IndexRun> runs;
    qint64 next = low;
    for (const qint64 index : held) {
        if (index > next) runs.append({next, index - 1});
        next = index + 1;
    }
    if (next <= high) runs.append({next, high});
    // The shortest runs are listed first, as long as the allowance lasts.
    QList<qsizetype> byLength(runs.size());
    std::iota(byLength.begin(), byLength.end(), 0);
    std::stable_sort(byLength.begin(), byLength.end(),
                     [&](qsizetype a, qsizetype b) { return runs[a].count() < runs[b].count(); });
    qint64 allowance = kEmptyPeriodsAllowed + held.size();
    for (const qsizetype r : byLength) {
        runs[r].listed = runs[r].count() <= allowance;
        if (runs[r].listed) allowance -= runs[r].count();
    }

    qint64 listed = held.size();
    for (const IndexRun& r : runs)
        if (r.listed) listed += r.count();
    list.periods.reserve(listed);
    const ColumnScales scales(series);
    qsizetype run = 0, cursor = begin;
    for (qint64 index = low; index <= high; ++index) {
        if (run < runs.size() && runs[run].from == index) {
            const IndexRun& r = runs[run++];
            if (!r.listed) {
                list.skipped.append({list.periods.size(), timeOfKey(source, keysOfIndex(kind, r.from).first),
                                     timeOfKey(source, keysOfIndex(kind, r.to).first), r.count()});
                index = r.to;
                continue;
            }
        }
        list.periods.append(periodAt(series, scales, kind, index, tariff, cursor));
    }
    return list;
}

HistoryPeriodList historyPeriodsYearEarlier(const HistoryData& data, const HistoryPeriodList& list) {
    const HistorySeries& series = data.series(periodSource(list.kind));
    HistoryPeriodList earlier = emptyList(series, list.kind, list.tariff);
    earlier.periods.reserve(list.periods.size());
    const ColumnScales scales(series);
    qsizetype cursor = 0;
    // Hours of one day have their year-earlier day in common: the calendar is asked once a day.
    qint64 day = -1;
    std::optional<qint64> dayBefore;
    for (const HistoryPeriod& p : list.periods) {
        std::optional<qint64> index;
        if (p.exists() && list.kind == PeriodKind::Hour) {
            const qint64 hour = indexOfStart(list.kind, p.start);
            if (floorDiv(hour, 24) != day) {
                day = floorDiv(hour, 24);
                dayBefore = indexYearEarlier(PeriodKind::Day, day);
            }
            if (dayBefore) index = *dayBefore * 24 + (hour - day * 24);
        } else if (p.exists()) {
            index = indexYearEarlier(list.kind, indexOfStart(list.kind, p.start));
        }
        earlier.periods.append(index ? periodAt(series, scales, list.kind, *index, list.tariff, cursor)
                                     : HistoryPeriod{});
    }
    return earlier;
}

std::optional<double> percentChange(double now, double before) {
    if (before == 0) return std::nullopt;
    return (now - before) / std::abs(before) * 100;
}

QString yearComparisonProblem(PeriodKind kind, const HistoryPeriod& now, const HistoryPeriod& before) {
    static const char* const units[HistoryKindCount] = {"時間", "日", "か月"};
    if (!now.hasRecords()) return QStringLiteral("この期間の記録はありません");
    if (!before.exists()) return QStringLiteral("前年に同じ日がありません（2月29日）");
    if (!before.hasRecords()) return QStringLiteral("前年同期の記録はありません");
    if (now.partial) return QStringLiteral("この期間は取得の時点でまだ途中でした");
    if (before.partial) return QStringLiteral("前年同期は取得の時点でまだ途中でした");
    if (now.records != now.expected || before.records != before.expected)
        return QStringLiteral("記録が揃っていません（この期間 %1/%2%5、前年同期 %3/%4%5）")
            .arg(now.records)
            .arg(now.expected)
            .arg(before.records)
            .arg(before.expected)
            .arg(QString::fromUtf8(units[periodSource(kind)]));
    return {};
}

HistoryYearTotals historyYearTotals(const HistoryPeriodList& now, const HistoryPeriodList& before) {
    HistoryYearTotals t;
    double nowBasic = 0, beforeBasic = 0;
    QString firstProblem;
    for (qsizetype i = 0; i < now.periods.size() && i < before.periods.size(); ++i) {
        ++t.pairs;
        const HistoryPeriod &a = now.periods[i], &b = before.periods[i];
        const QString problem = yearComparisonProblem(now.kind, a, b);
        if (!problem.isEmpty()) {
            if (firstProblem.isEmpty() && a.hasRecords()) firstProblem = problem;
            continue;
        }
        ++t.compared;
        for (int c = 0; c < HistoryValueColumns; ++c) {
            t.now[size_t(c)] += a.sums[size_t(c)];
            t.before[size_t(c)] += b.sums[size_t(c)];
        }
        nowBasic += a.basic;
        beforeBasic += b.basic;
    }
    for (int c = 0; c < HistoryValueColumns; ++c) {
        t.now[size_t(c)] = roundedTo(t.now[size_t(c)], now.decimals[size_t(c)]);
        t.before[size_t(c)] = roundedTo(t.before[size_t(c)], before.decimals[size_t(c)]);
    }
    if (t.compared == 0) {
        t.problem = !firstProblem.isEmpty() ? firstProblem : QStringLiteral("この範囲には記録がありません");
        return t;
    }
    if (now.tariff) {
        t.nowCost = periodCost(t.now, nowBasic, *now.tariff);
        t.beforeCost = periodCost(t.before, beforeBasic, *now.tariff);
    }
    return t;
}

HistoryPeriodTotals historyPeriodTotals(const HistoryPeriodList& list) {
    HistoryPeriodTotals t;
    double basic = 0;
    for (const HistoryPeriod& p : list.periods) {
        ++t.periods;
        t.records += p.records;
        t.expected += p.expected;
        if (!p.hasRecords()) continue;
        ++t.periodsWithRecords;
        if (p.partial) ++t.partial;
        for (int c = 0; c < HistoryValueColumns; ++c)
            t.sums[size_t(c)] += p.sums[size_t(c)];
        basic += p.basic;
    }
    for (int c = 0; c < HistoryValueColumns; ++c) {
        t.sums[size_t(c)] = roundedTo(t.sums[size_t(c)], list.decimals[size_t(c)]);
        if (t.periodsWithRecords > 0) t.averages[size_t(c)] = t.sums[size_t(c)] / t.periodsWithRecords;
    }
    // The cost of the summed records, as one period of them would cost: the same by day as by week.
    if (list.tariff && t.periodsWithRecords > 0) {
        t.cost = periodCost(t.sums, basic, *list.tariff);
        t.averageCost = *t.cost / t.periodsWithRecords;
    }
    return t;
}
