#include "EnergyExport.h"

#include "HistoryPeriods.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

using Units = std::array<qint64, HistoryValueColumns>;

constexpr qint64 kJulianDayOf1970 = 2440588;
constexpr qint64 kJapanOffsetSeconds = 9 * 3600;

qint64 power10(int n) {
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Whole units of a sum the records give with their own decimals; the running sums are doubles, the
// records' text is exact to decimals digits.
qint64 toUnits(double value, int decimals) {
    return std::llround(value * double(power10(decimals)));
}

struct DayRecord {
    Units units{};
    bool partial = false;
};

// What one kind holds per key, in units of the export's decimals.
struct KindValues {
    std::map<qint64, DayRecord> byKey;
};

KindValues periodValues(const HistoryData& data, PeriodKind kind,
                        const std::array<int, HistoryValueColumns>& dec) {
    KindValues out;
    const HistoryPeriodList list = historyPeriods(data, kind);
    for (const HistoryPeriod& p : list.periods) {
        if (!p.hasRecords()) continue;
        DayRecord r;
        r.partial = p.partial;
        for (int c = 0; c < HistoryValueColumns; ++c)
            r.units[size_t(c)] = toUnits(p.sums[size_t(c)], dec[size_t(c)]);
        const QDate d = p.start.date();
        const qint64 key = kind == PeriodKind::Day ? d.toJulianDay() : qint64(d.year()) * 12 + d.month() - 1;
        out.byKey.emplace(key, r);
    }
    return out;
}

// Rows of one period [firstHour, endHour): puts the difference between the period's record and its rows on
// target (positive), or takes it from the rows from the last backwards, never below 0.
void settle(std::map<qint64, Units>& rows, qint64 firstHour, qint64 endHour, int column, qint64 difference,
            qint64 target) {
    const size_t c = size_t(column);
    if (difference > 0) {
        rows[target][c] += difference;
        return;
    }
    for (auto it = rows.lower_bound(endHour); difference < 0 && it != rows.begin();) {
        --it;
        if (it->first < firstHour) break;
        const qint64 take = std::min(it->second[c], -difference);
        it->second[c] -= take;
        difference += take;
    }
}

qint64 rowsSum(const std::map<qint64, Units>& rows, qint64 firstHour, qint64 endHour, int column) {
    qint64 sum = 0;
    for (auto it = rows.lower_bound(firstHour); it != rows.end() && it->first < endHour; ++it)
        sum += it->second[size_t(column)];
    return sum;
}

} // namespace

EnergySeams energySeams(const HistoryData& data) {
    EnergySeams seams;
    const HistorySeries& daily = data.series(HistoryDaily);
    if (!daily.isEmpty()) seams.firstDaily = QDate::fromJulianDay(daily.keys().first());
    const QList<qint64>& hours = data.series(HistoryHourly).keys();
    // Keys ascend, each once: a day is whole when its hour 0 and hour 23 lie 23 records apart.
    for (qsizetype i = 0; i + 23 < hours.size(); ++i) {
        if (hours[i] % 24 == 0 && hours[i + 23] == hours[i] + 23) {
            seams.firstFullHours = QDate::fromJulianDay(hours[i] / 24);
            break;
        }
    }
    return seams;
}

EnergyRows energyRows(const HistoryData& data, EnergyReconcile reconcile, const QDate& from,
                      const QDate& to) {
    EnergyRows out;
    for (int c = 0; c < HistoryValueColumns; ++c)
        for (int k = 0; k < HistoryKindCount; ++k)
            out.decimals[size_t(c)] =
                std::max(out.decimals[size_t(c)], data.series(HistoryKind(k)).decimals(c));

    const EnergySeams seams = energySeams(data);
    const qint64 noDay = std::numeric_limits<qint64>::max() / 48;
    const qint64 hourlyFrom = seams.firstFullHours.isValid() ? seams.firstFullHours.toJulianDay() : noDay;
    const qint64 dailyFrom =
        std::min(seams.firstDaily.isValid() ? seams.firstDaily.toJulianDay() : noDay, hourlyFrom);

    // Nothing is put after the newest record: a missing hour or day past it is one still to come.
    qint64 newestHour = -1, newestDay = -1;
    for (int k = 0; k < HistoryKindCount; ++k) {
        const HistorySeries& s = data.series(HistoryKind(k));
        if (s.isEmpty()) continue;
        const qint64 hour = historyKeyTime(HistoryKind(k), s.keys().last()).date().toJulianDay() * 24 +
                            (k == HistoryHourly ? s.keys().last() % 24 : 0);
        if (k == HistoryHourly) newestHour = hour;
        newestDay = std::max(newestDay, hour / 24);
    }
    std::map<qint64, Units> rows;
    // Hours, from the day the hourly records take over.
    const HistorySeries& hourly = data.series(HistoryHourly);
    for (qsizetype i = hourly.lowerBound(hourlyFrom * 24); i < hourly.keys().size(); ++i) {
        Units& u = rows[hourly.keys()[i]];
        for (int c = 0; c < HistoryValueColumns; ++c)
            u[size_t(c)] = toUnits(hourly.sum(c, i, i + 1), out.decimals[size_t(c)]);
    }
    // Days: a day before the hours is one row at its midnight; a day of hours keeps them, its daily record
    // settling the difference on its first missing hour (the energy of hours the archive lacks) or, all
    // there, on its last.
    const KindValues days = periodValues(data, PeriodKind::Day, out.decimals);
    for (const auto& [day, record] : days.byKey) {
        if (day < dailyFrom) continue;
        const qint64 first = day * 24, end = first + 24;
        if (day < hourlyFrom) {
            rows[first] = record.units;
            continue;
        }
        qint64 target = -1, lastPresent = first;
        for (qint64 h = first; h < end; ++h) {
            if (rows.count(h))
                lastPresent = h;
            else if (target < 0)
                target = h;
        }
        // A day still running at its transfer has its later hours still to come: its difference is the
        // rounding of the hours there.
        if (target < 0 || record.partial || target > newestHour) target = lastPresent;
        for (int c = 0; c < HistoryValueColumns; ++c)
            settle(rows, first, end, c, record.units[size_t(c)] - rowsSum(rows, first, end, c), target);
    }
    // Months: before the days the month is one row at its first midnight; otherwise the difference to the
    // month's record goes to its first day without any row (the days the archive lacks), or with Month to
    // its last row.
    const KindValues months = periodValues(data, PeriodKind::Month, out.decimals);
    for (const auto& [key, record] : months.byKey) {
        const QDate firstDate(int(key / 12), int(key % 12) + 1, 1);
        const qint64 firstDay = firstDate.toJulianDay(), endDay = firstDate.addMonths(1).toJulianDay();
        const qint64 first = firstDay * 24, end = endDay * 24;
        qint64 target = -1;
        for (qint64 d = firstDay; d < endDay && target < 0; ++d) {
            const auto it = rows.lower_bound(d * 24);

            if (d > newestDay) break;
            if (d < dailyFrom || ((it == rows.end() || it->first >= d * 24 + 24) && !days.byKey.count(d)))
                target = d * 24;
        }
        // A month still running: its missing days are mostly days to come, not days lost.
        if (record.partial && firstDay >= dailyFrom) target = -1;
        if (target < 0 && reconcile == EnergyReconcile::Month) {
            const auto it = rows.lower_bound(end);
            if (it != rows.begin() && std::prev(it)->first >= first) target = std::prev(it)->first;
        }
        if (target < 0) continue;
        for (int c = 0; c < HistoryValueColumns; ++c) {
            const qint64 difference = record.units[size_t(c)] - rowsSum(rows, first, end, c);
            // Less than its rows is the rounding of the days: with Day, every day keeps its own line.
            if (difference < 0 && reconcile == EnergyReconcile::Day) continue;
            settle(rows, first, end, c, difference, target);
        }
    }

    const qint64 fromHour = from.isValid() ? from.toJulianDay() * 24 : std::numeric_limits<qint64>::min();
    const qint64 toHour = to.isValid() ? to.toJulianDay() * 24 + 24 : std::numeric_limits<qint64>::max();
    for (auto& [hour, units] : rows) {
        if (hour >= toHour) break;
        // A negative amount would step the sums back, which every importer shows as a spike.
        for (qint64& u : units)
            u = std::max<qint64>(u, 0);
        if (hour < fromHour) {
            for (int c = 0; c < HistoryValueColumns; ++c)
                out.sumBefore[size_t(c)] += units[size_t(c)];
            continue;
        }
        out.rows.append(EnergyRow{hour, units});
    }
    return out;
}

QString energySeriesName(int column) {
    static const char* const names[HistoryValueColumns] = {
        "solar_generation",    "consumption",  "sold",        "bought",
        "external_generation", "heat_device1", "heat_device2"};
    return QString::fromLatin1(names[column]);
}

QString energySeriesUnit(int column) {
    return column < 5 ? QStringLiteral("kWh") : QStringLiteral("MJ");
}

qint64 energyRowEpoch(qint64 hour) {
    return (hour / 24 - kJulianDayOf1970) * 86400 + (hour % 24) * 3600 - kJapanOffsetSeconds;
}

namespace {

// Digits into out without a temporary: the formats write tens of millions of them.
void appendUnits(QByteArray& out, qint64 units, int decimals) {
    char buffer[32];
    char* p = buffer + sizeof buffer;
    const bool negative = units < 0;
    quint64 a = negative ? quint64(-units) : quint64(units);
    for (int d = 0; d < decimals; ++d, a /= 10)
        *--p = char('0' + a % 10);
    if (decimals > 0) *--p = '.';
    do {
        *--p = char('0' + a % 10);
        a /= 10;
    } while (a);
    if (negative) *--p = '-';
    out.append(p, buffer + sizeof buffer - p);
}

void appendNumber(QByteArray& out, qint64 n) {
    appendUnits(out, n, 0);
}

} // namespace

QByteArray energyUnitsText(qint64 units, int decimals) {
    QByteArray text;
    appendUnits(text, units, decimals);
    return text;
}

namespace {

// A row's start in Japan time: ISO with the offset ("2026-11-05T13:00:00+09:00") or the import file's
// "05.11.2026 13:00".
QByteArray hourText(qint64 hour, bool iso) {
    const QDate d = QDate::fromJulianDay(hour / 24);
    char buffer[40];
    if (iso)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:00:00+09:00", d.year(), d.month(), d.day(),
                      int(hour % 24));
    else
        std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:00", d.day(), d.month(), d.year(),
                      int(hour % 24));
    return QByteArray(buffer);
}

QString seriesTitle(int column) {
    static const char* const titles[HistoryValueColumns] = {
        "太陽光発電量",       "消費量", "売電量", "買電量", "外部発電量", "消費熱量(拡張機器1)",
        "消費熱量(拡張機器2)"};
    return QString::fromUtf8(titles[column]);
}

QByteArray metricBase(int column) {
    return "kestrova_" + energySeriesName(column).toLatin1() + '_' +
           energySeriesUnit(column).toLower().toLatin1();
}

} // namespace

namespace {

// Every row's start as text, once for all the series.
QList<QByteArray> startTexts(const EnergyRows& rows, bool iso) {
    QList<QByteArray> texts;
    texts.reserve(rows.rows.size());
    for (const EnergyRow& row : rows.rows)
        texts.append(hourText(row.hour, iso));
    return texts;
}

} // namespace

QByteArray energyHaStatisticsJson(const EnergyRows& rows) {
    const QList<QByteArray> starts = startTexts(rows, true);
    QByteArray out = "[\n";
    out.reserve(rows.rows.size() * HistoryValueColumns * 80 + 4096);
    for (int c = 0; c < HistoryValueColumns; ++c) {
        const int dec = rows.decimals[size_t(c)];
        out += "  {\"statistic_id\": \"kestrova:" + energySeriesName(c).toLatin1() +
               "\", \"source\": \"kestrova\", \"name\": \"" + seriesTitle(c).toUtf8() +
               "\", \"unit_of_measurement\": \"" + energySeriesUnit(c).toLatin1() +
               "\", \"has_mean\": false, \"has_sum\": true, \"stats\": [";
        qint64 sum = rows.sumBefore[size_t(c)];
        for (qsizetype i = 0; i < rows.rows.size(); ++i) {
            sum += rows.rows[i].units[size_t(c)];
            out += i ? ",\n    {\"start\": \"" : "\n    {\"start\": \"";
            out += starts[i];
            out += "\", \"state\": ";
            appendUnits(out, sum, dec);
            out += ", \"sum\": ";
            appendUnits(out, sum, dec);
            out += '}';
        }
        out += rows.rows.isEmpty() ? "]}" : "\n  ]}";
        out += c + 1 < HistoryValueColumns ? ",\n" : "\n";
    }
    return out + "]\n";
}

QByteArray energyHaStatisticsTsv(const EnergyRows& rows) {
    const QList<QByteArray> starts = startTexts(rows, false);
    QByteArray out = "statistic_id\tunit\tstart\tstate\tsum\n";
    out.reserve(rows.rows.size() * HistoryValueColumns * 64 + 64);
    for (int c = 0; c < HistoryValueColumns; ++c) {
        const QByteArray head =
            "kestrova:" + energySeriesName(c).toLatin1() + '\t' + energySeriesUnit(c).toLatin1() + '\t';
        const int dec = rows.decimals[size_t(c)];
        qint64 sum = rows.sumBefore[size_t(c)];
        for (qsizetype i = 0; i < rows.rows.size(); ++i) {
            sum += rows.rows[i].units[size_t(c)];
            out += head;
            out += starts[i];
            out += '\t';
            appendUnits(out, sum, dec);
            out += '\t';
            appendUnits(out, sum, dec);
            out += '\n';
        }
    }
    return out;
}

QByteArray energyOpenMetrics(const EnergyRows& rows) {
    QByteArray out;
    out.reserve(rows.rows.size() * HistoryValueColumns * 100 + 4096);
    for (int c = 0; c < HistoryValueColumns; ++c) {
        const QByteArray base = metricBase(c), unit = energySeriesUnit(c).toLower().toLatin1();
        const int dec = rows.decimals[size_t(c)];
        out += "# TYPE " + base + " counter\n# UNIT " + base + ' ' + unit + "\n# HELP " + base +
               " running sum from the first record\n";
        const QByteArray counter = base + "_total ";
        qint64 sum = rows.sumBefore[size_t(c)];
        for (const EnergyRow& row : rows.rows) {
            sum += row.units[size_t(c)];
            out += counter;
            appendUnits(out, sum, dec);
            out += ' ';
            appendNumber(out, energyRowEpoch(row.hour) + 3600);
            out += '\n';
        }
        const QByteArray hourlyName = "kestrova_" + energySeriesName(c).toLatin1() + "_hourly_" + unit;
        out += "# TYPE " + hourlyName + " gauge\n# UNIT " + hourlyName + ' ' + unit + "\n# HELP " +
               hourlyName + " amount of the hour\n";
        for (const EnergyRow& row : rows.rows) {
            out += hourlyName;
            out += ' ';
            appendUnits(out, row.units[size_t(c)], dec);
            out += ' ';
            appendNumber(out, energyRowEpoch(row.hour) + 1800);
            out += '\n';
        }
    }
    return out + "# EOF\n";
}

QList<QByteArray> energyInfluxLines(const EnergyRows& rows) {
    QList<QByteArray> lines;
    lines.reserve(rows.rows.size());
    Units sum = rows.sumBefore;
    std::array<QByteArray, HistoryValueColumns> fields, totals;
    for (int c = 0; c < HistoryValueColumns; ++c) {
        const QByteArray name =
            energySeriesName(c).toLatin1() + '_' + energySeriesUnit(c).toLower().toLatin1();
        fields[size_t(c)] = (c ? "," : "") + name + '=';
        totals[size_t(c)] = ',' + name + "_total=";
    }
    for (const EnergyRow& row : rows.rows) {
        QByteArray line = "kestrova ";
        line.reserve(400);
        for (int c = 0; c < HistoryValueColumns; ++c) {
            sum[size_t(c)] += row.units[size_t(c)];
            const int dec = rows.decimals[size_t(c)];
            line += fields[size_t(c)];
            appendUnits(line, row.units[size_t(c)], dec);
            line += totals[size_t(c)];
            appendUnits(line, sum[size_t(c)], dec);
        }
        line += ' ';
        appendNumber(line, energyRowEpoch(row.hour));
        lines.append(line);
    }
    return lines;
}
