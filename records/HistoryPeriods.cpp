#include "HistoryPeriods.h"

#include <cmath>

namespace {

const char* const kKindWords[PeriodKindCount] = {"hour", "day", "week", "month", "year"};

// Times are kept in UTC spec: the records' clock has no zone, and a local time could fall into a daylight
// saving gap.
QDateTime wallClock(const QDate& date, int hour = 0) {
    return QDateTime(date, QTime(hour, 0), Qt::UTC);
}

// The key of the source record that holds t (see historyRecordKey): consecutive records, consecutive keys.
qint64 sourceKey(PeriodKind kind, const QDateTime& t) {
    const QDate d = t.date();
    switch (periodSource(kind)) {
    case HistoryHourly:
        return d.toJulianDay() * 24 + t.time().hour();
    case HistoryDaily:
        return d.toJulianDay();
    case HistoryMonthly:
        return qint64(d.year()) * 12 + d.month() - 1;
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

int periodExpected(PeriodKind kind) {
    return kind == PeriodKind::Week ? 7 : kind == PeriodKind::Year ? 12 : 1;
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
    return wallClock(s.date().addYears(-1), s.time().hour());
}

double basicChargeOf(PeriodKind kind, const QDateTime& start, double basicPerMonth) {
    const QDateTime s = periodStart(kind, start);
    const auto dayShare = [&](const QDate& d) { return basicPerMonth / d.daysInMonth(); };
    switch (kind) {
    case PeriodKind::Hour:
        return dayShare(s.date()) / 24;
    case PeriodKind::Day:
        return dayShare(s.date());
    case PeriodKind::Week: {
        // A week may lie in two months of different lengths.
        double sum = 0;
        for (int i = 0; i < 7; ++i)
            sum += dayShare(s.date().addDays(i));
        return sum;
    }
    case PeriodKind::Month:
        return basicPerMonth;
    case PeriodKind::Year:
        return basicPerMonth * 12;
    }
    return 0;
}

double periodCost(PeriodKind kind, const QDateTime& start,
                  const std::array<double, HistoryValueColumns>& sums, const HistoryTariff& tariff) {
    const double cost = sums[HistoryBoughtColumn] * tariff.buy - sums[HistorySoldColumn] * tariff.sell +
                        basicChargeOf(kind, start, tariff.basic);
    return roundedTo(cost, 2);
}

namespace {

// The period starting at start: the records of its source between its start and the next period's.
HistoryPeriod periodAt(const HistorySeries& series, PeriodKind kind, const QDateTime& start,
                       const std::optional<HistoryTariff>& tariff) {
    HistoryPeriod p;
    p.start = start;
    const qint64 first = sourceKey(kind, start), next = sourceKey(kind, periodStartAfter(kind, start, 1));
    const qsizetype begin = series.lowerBound(first), end = series.lowerBound(next);
    p.records = int(end - begin);
    p.expected = int(next - first);
    for (int c = 0; c < HistoryValueColumns; ++c)
        p.sums[size_t(c)] = roundedTo(series.sum(c, begin, end), series.decimals(c));
    if (tariff && p.hasRecords()) p.cost = periodCost(kind, start, p.sums, *tariff);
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
    const HistorySeries& series = data.series(periodSource(kind));
    HistoryPeriodList list = emptyList(series, kind, tariff);
    const HistoryDateRange recorded = recordedDates(data, kind);
    const QDate first = from.isValid() ? from : recorded.first;
    const QDate last = to.isValid() ? to : recorded.last;
    if (!first.isValid() || !last.isValid() || last < first) return list;
    const QDateTime end = wallClock(last.addDays(1));
    for (QDateTime start = periodStart(kind, wallClock(first)); start < end;
         start = periodStartAfter(kind, start, 1))
        list.periods.append(periodAt(series, kind, start, tariff));
    return list;
}

HistoryPeriodList historyPeriodsYearEarlier(const HistoryData& data, const HistoryPeriodList& list) {
    const HistorySeries& series = data.series(periodSource(list.kind));
    HistoryPeriodList earlier = emptyList(series, list.kind, list.tariff);
    earlier.periods.reserve(list.periods.size());
    for (const HistoryPeriod& p : list.periods)
        earlier.periods.append(
            periodAt(series, list.kind, periodStartYearEarlier(list.kind, p.start), list.tariff));
    return earlier;
}

std::optional<double> percentChange(double now, double before) {
    if (before == 0) return std::nullopt;
    return (now - before) / std::abs(before) * 100;
}

HistoryPeriodTotals historyPeriodTotals(const HistoryPeriodList& list) {
    HistoryPeriodTotals t;
    if (list.tariff) t.cost = 0.0;
    for (const HistoryPeriod& p : list.periods) {
        ++t.periods;
        t.records += p.records;
        t.expected += p.expected;
        if (!p.hasRecords()) continue;
        ++t.periodsWithRecords;
        for (int c = 0; c < HistoryValueColumns; ++c)
            t.sums[size_t(c)] += p.sums[size_t(c)];
        if (p.cost) *t.cost += *p.cost;
    }
    for (int c = 0; c < HistoryValueColumns; ++c) {
        t.sums[size_t(c)] = roundedTo(t.sums[size_t(c)], list.decimals[size_t(c)]);
        if (t.periodsWithRecords > 0) t.averages[size_t(c)] = t.sums[size_t(c)] / t.periodsWithRecords;
    }
    if (t.cost) {
        t.cost = roundedTo(*t.cost, 2);
        if (t.periodsWithRecords > 0) t.averageCost = *t.cost / t.periodsWithRecords;
    }
    return t;
}
