#pragma once
// History records summed into the periods a user names (hours, days, weeks, months, years), with how complete
// each period is, an estimate of its cost from a tariff, the same periods a year earlier, and the forms they
// leave the program in (JSON, a text table, CSV). One aggregation for the history window and for
// `kestrova-cli report`, so both show the same numbers. Widget-free.
//
// Each period is built from one kind of record and never merged with others: hours from the hourly records,
// days and weeks (Monday to Sunday) from the daily ones, months and years from the monthly ones. A period's
// sum is the sum of the records it holds, rounded to the decimals the records carry, so a month equals that
// month's line of the monthly file and a week the sum of its seven daily lines to the last digit.

#include "HistoryData.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

enum class PeriodKind : int { Hour = 0, Day = 1, Week = 2, Month = 3, Year = 4 };
constexpr int PeriodKindCount = 5;

/// The records a period kind is built from: hourly for hours, daily for days and weeks, monthly for months
/// and years.
HistoryKind periodSource(PeriodKind kind);
/// The kind as the command line names it: hour, day, week, month, year; and back (std::nullopt if unknown).
QString periodKindWord(PeriodKind kind);
std::optional<PeriodKind> periodKindFromWord(const QString& word);

/// The start of the period of kind that holds t: the hour, midnight of the day, the Monday of the week, the
/// first of the month or of January. Local wall-clock time as the records hold it, without time zones.
QDateTime periodStart(PeriodKind kind, const QDateTime& t);
/// The start of the period n periods after (n < 0: before) the one starting at start.
QDateTime periodStartAfter(PeriodKind kind, const QDateTime& start, int n);
/// The start of the same period one year earlier (前年同期): the same date and hour a year before, for weeks
/// the week 52 weeks before, so that weekdays line up. Invalid for 29 February (and its hours): a year before
/// has no such day, and taking 28 February would count that day twice.
QDateTime periodStartYearEarlier(PeriodKind kind, const QDateTime& start);

/// Prices for the cost estimate (料金の目安).
struct HistoryTariff {
    double buy = 0;   ///< 円 per kWh bought
    double sell = 0;  ///< 円 per kWh sold
    double basic = 0; ///< 円 per month, owed whatever is used; 0 when there is none
};

/// The value columns a cost reads: power sold and power bought (kWh).
constexpr int HistorySoldColumn = 2;
constexpr int HistoryBoughtColumn = 3;
/// The cost as a column after the value columns, where a function takes a column (periodValueText, CSV).
constexpr int HistoryCostColumn = HistoryValueColumns;

/// The basic charge a record carries: a monthly record the whole month's, a daily one its day's share
/// (basic / the days of its month), an hourly one a 24th of its day's. A period's basic charge is the sum
/// over the records it holds, so the same records cost the same whether summed by day or by week, by month
/// or by year, and days, weeks or months without records cost nothing.
double basicChargeOfRecord(HistoryKind kind, qint64 key, double basicPerMonth);
/// bought × buy − sold × sell + basic, in 円, rounded to a hundredth (銭).
double periodCost(const std::array<double, HistoryValueColumns>& sums, double basic,
                  const HistoryTariff& tariff);

struct HistoryPeriod {
    QDateTime start; ///< the first hour of the period (00:00 but for hours); invalid for a year-earlier
                     ///< period that does not exist (29 February)
    std::array<double, HistoryValueColumns> sums{}; ///< per value column; 0 where the period holds no record
    int records = 0;                                ///< records present
    int expected = 0;                               ///< records the period holds when none is missing
    bool partial = false;       ///< still running at the transfer that last brought its records (途中)
    double basic = 0;           ///< with a tariff, the basic charge its records carry
    std::optional<double> cost; ///< with a tariff, when the period holds a record
    bool exists() const { return start.isValid(); }
    bool hasRecords() const { return records > 0; }
    /// Every record there and none still counting.
    bool isComplete() const { return records == expected && !partial; }
};

/// A run of periods without records left out of a list: too long to list (see historyPeriods).
struct HistorySkippedRun {
    qsizetype before = 0; ///< the index in the list's periods of the period after the run
    QDateTime first, last;
    qint64 count = 0;
};

struct HistoryPeriodList {
    PeriodKind kind = PeriodKind::Month;
    QList<HistoryPeriod> periods;                    ///< oldest first, consecutive but for skipped runs
    QList<HistorySkippedRun> skipped;                ///< runs without records left out, oldest first
    std::array<int, HistoryValueColumns> decimals{}; ///< digits after the point of each column's sums
    std::optional<HistoryTariff> tariff;             ///< the tariff the costs come from
};

/// The whole periods of kind that meet the days from..to (both included; an invalid date leaves that end
/// open) and lie between the period of the first record of the kind's source and that of its last:
/// periods are made only where records are or between them, so hours never run into the future or before
/// the first record. A week from a Thursday starts on the Monday before. Periods without records between
/// are listed with records 0, except runs of them so long that they would outnumber the records many
/// times (a record dated centuries away): those are left out and named in skipped, so that memory and
/// time follow the records, not the span of their dates. A period is partial when the moment its newest
/// transfer was made (the end of that transfer's newest hour) lies in it; hours are never partial, as the
/// unit sends only finished ones. Empty when the range is empty or holds no record's period.
HistoryPeriodList historyPeriods(const HistoryData& data, PeriodKind kind, const QDate& from = {},
                                 const QDate& to = {}, const std::optional<HistoryTariff>& tariff = {});
/// The periods one year before each of list's (periodStartYearEarlier), in the same order and number, so
/// that periods[i] of both belong together; one that does not exist (29 February) has an invalid start.
HistoryPeriodList historyPeriodsYearEarlier(const HistoryData& data, const HistoryPeriodList& list);
/// Change from before to now in percent, (now − before) / |before| × 100; std::nullopt when before is 0.
std::optional<double> percentChange(double now, double before);
/// Why a period cannot be compared with the same period a year earlier, as a person reads it; empty when
/// it can: both hold every record and neither was still running (like for like).
QString yearComparisonProblem(PeriodKind kind, const HistoryPeriod& now, const HistoryPeriod& before);

/// A range against the same range a year earlier, like for like: only the pairs of periods that compare
/// (yearComparisonProblem empty) are summed, on both sides.
struct HistoryYearTotals {
    int compared = 0; ///< pairs summed
    int pairs = 0;    ///< pairs listed
    std::array<double, HistoryValueColumns> now{}, before{};
    std::optional<double> nowCost, beforeCost; ///< with a tariff and a pair summed
    QString problem;                           ///< why no pair compares; empty when one does
};
HistoryYearTotals historyYearTotals(const HistoryPeriodList& now, const HistoryPeriodList& before);

/// The first and last day that hold records of the kind's source; both invalid when there is none. The
/// history window names this range when the chosen one holds no records.
struct HistoryDateRange {
    QDate first, last;
    bool isValid() const { return first.isValid(); }
};
HistoryDateRange recordedDates(const HistoryData& data, PeriodKind kind);

/// Totals of a list: the sums over all periods, and the averages per period over the periods that hold
/// records.
struct HistoryPeriodTotals {
    std::array<double, HistoryValueColumns> sums{};
    std::array<double, HistoryValueColumns> averages{};
    std::optional<double> cost, averageCost; ///< with a tariff
    qint64 records = 0, expected = 0;
    int periods = 0;            ///< periods listed
    int periodsWithRecords = 0; ///< of those, holding at least one record
    int partial = 0;            ///< of those, still running (途中)
};
HistoryPeriodTotals historyPeriodTotals(const HistoryPeriodList& list);

// --- The forms the periods leave the program in.

/// The cost column's name in the text, JSON and CSV forms: "料金の目安[円]".
QString historyCostColumnName();
/// A period's start for scripts: "2026-11-01", with the hour for hours: "2026-11-01T05:00"; empty for a
/// period that does not exist.
QString periodStartIso(PeriodKind kind, const QDateTime& start);
/// A period as a person reads it: "2026年11月5日 5時", "2026年11月5日", "2026年11月2日の週", "2026年11月",
/// "2026年"; for a year-earlier period that does not exist "（前年に同じ日はありません）".
QString periodLabel(PeriodKind kind, const QDateTime& start);
/// How complete a period is, as a person reads it, in the records it is made of: "記録 6/7日", "記録
/// 1/1か月", "記録 11/12か月", "記録 0/1時間"; with "（途中）" after it when the period was still running.
QString periodCompletenessText(PeriodKind kind, const HistoryPeriod& period);
/// A sum as text with the column's decimals ("123.40"); a cost (HistoryCostColumn) with two.
QString periodValueText(const HistoryPeriodList& list, int column, double value);
/// The column's name: as the history files name it, or historyCostColumnName() for HistoryCostColumn.
QString historyColumnName(int column);

/// {"by": "month", "periods": [{"start": "2026-11-01", "values": {"太陽光発電量[kWh]": 123.4, ...},
/// "records": 30, "expected": 30, "partial": false}, ...]}, keys in that order, values in the columns'
/// order (null for a period without records); with a tariff each period also has "cost" (null without
/// records) and the top level "tariff": {"buy": ..., "sell": ..., "basic": ...}; runs left out are listed
/// in "skipped": [{"from": ..., "to": ..., "count": ...}].
QByteArray historyPeriodsJson(const HistoryPeriodList& list);
/// A table a person reads: one line per period (start, each column, cost, records/expected and "途中" for
/// a partial one), a line for each run left out, then the totals and the averages per period with records.
/// Empty for a list without periods.
QString historyPeriodsText(const HistoryPeriodList& list);

/// How the CSV export is encoded.
enum class PeriodCsvEncoding { Utf8Bom, Cp932 };
/// The CSV of the chosen value columns (and the cost when withCost and the list has a tariff): the header
/// line "期間,系列,値,記録" and one line per period and series: the ISO start, the column name as the history
/// files name it, the value as periodValueText gives it (empty for a period without records),
/// "records/expected". With earlier (前年同期, as historyPeriodsYearEarlier gives it) each series is followed
/// by its year-earlier one, named "前年同期 " + the column name, at the same period. CR LF line ends. Empty
/// when a text has no CP932 form.
QByteArray historyPeriodsCsv(const HistoryPeriodList& list, const QList<int>& columns, bool withCost,
                             PeriodCsvEncoding encoding, const HistoryPeriodList* earlier = nullptr);
