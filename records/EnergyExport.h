#pragma once
// The history as hourly rows for the tools owners already use (Home Assistant's statistics, Prometheus,
// InfluxDB), and the forms those tools read. Widget-free; built on the same periods as the report
// (HistoryPeriods.h), so a month, a day and an hour hold what the report shows.
//
// The rows follow the finest records there are, with a seam that never steps back: monthly records before
// the first day with a daily record, daily records before the first day whose 24 hours are all there,
// hourly records from that day on. A record's 時 field H is the hour from H:00 to H+1:00 (the unit counts
// the hour that starts at H:00 and sends it under that hour), so its row starts at H:00, Japan time.

#include "HistoryData.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <array>

/// Where a record's rounding difference to the record above it goes when no smaller period lacks a
/// record: Day keeps every day equal to its daily record (Prometheus, InfluxDB, whose checks are per day);
/// Month also puts a month's difference to its monthly record on its last row (Home Assistant's monthly
/// view then shows the unit's monthly totals).
enum class EnergyReconcile { Day, Month };

/// One hour's row: what the hour holds in whole units of each column's last decimal.
struct EnergyRow {
    qint64 hour = 0; ///< hours since the Julian day count's start: julianDay × 24 + hour
    std::array<qint64, HistoryValueColumns> units{};
};

struct EnergyRows {
    QList<EnergyRow> rows;                           ///< ascending, each hour once
    std::array<int, HistoryValueColumns> decimals{}; ///< of every column, the most any record has
    /// Per column the running sum before rows[0] (rows before --from still count towards the sum).
    std::array<qint64, HistoryValueColumns> sumBefore{};
};

/// The rows of data's records whose day lies in from..to (both included; invalid: open), with the sums
/// running from the first record whatever the range, so that an export of a range continues the full one.
EnergyRows energyRows(const HistoryData& data, EnergyReconcile reconcile, const QDate& from = {},
                      const QDate& to = {});

/// The seam's two days: the first day with a daily record and the first whose 24 hours are all there;
/// invalid when there is none.
struct EnergySeams {
    QDate firstDaily, firstFullHours;
};
EnergySeams energySeams(const HistoryData& data);

/// The name each column has outside the program: solar_generation, consumption, sold, bought,
/// external_generation, heat_device1, heat_device2; and its unit: kWh or MJ.
QString energySeriesName(int column);
QString energySeriesUnit(int column);

/// The start of a row as seconds since 1970 (UTC), the row's hour being Japan time (+09:00).
qint64 energyRowEpoch(qint64 hour);
/// A value in whole units of the last of decimals digits, as decimal text ("12.30").
QByteArray energyUnitsText(qint64 units, int decimals);

/// Home Assistant's `recorder.import_statistics` call data, one object per series in a JSON array:
/// statistic_id "kestrova:<name>", source, name, unit_of_measurement, has_mean false, has_sum true and
/// stats: [{"start": "2026-11-05T13:00:00+09:00", "state": ..., "sum": ...}]; state is the meter reading,
/// the same as sum.
QByteArray energyHaStatisticsJson(const EnergyRows& rows);
/// The same rows as the statistics-import integration's file: tab-separated, header statistic_id, unit,
/// start, state, sum; start as dd.MM.yyyy HH:mm in Japan time.
QByteArray energyHaStatisticsTsv(const EnergyRows& rows);
/// OpenMetrics text for promtool: per series a counter kestrova_<name>_<unit> (the running sum at the end
/// of each row's hour) and a gauge kestrova_<name>_hourly_<unit> (the row's amount, half past its hour, so
/// sum_over_time over a day holds that day's rows), ended by "# EOF".
QByteArray energyOpenMetrics(const EnergyRows& rows);
/// InfluxDB line protocol, one point per row (measurement kestrova, fields <name>_<unit> and
/// <name>_<unit>_total, timestamp in seconds at the row's start): the same rows give the same points, so a
/// second write changes nothing.
QList<QByteArray> energyInfluxLines(const EnergyRows& rows);
