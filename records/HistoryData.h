#pragma once
// The history records as loaded, without widgets (the history window and `kestrova-cli report` read them):
// the records of an archive folder or of export files, merged per kind as the archive merges them, with
// running sums so that a range's totals and the chart's bars cost the same for ten years of hours as for one
// day.

#include "HistoryReport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

/// One kind's records: keys ascending, each once, and the running sums of each value column.
class HistorySeries {
public:
    explicit HistorySeries(HistoryKind kind = HistoryHourly) { assign(kind, {}); }
    void assign(HistoryKind kind, const KeyedLines& sortedRecords);

    HistoryKind kind() const { return kind_; }
    const QList<qint64>& keys() const { return keys_; }
    bool isEmpty() const { return keys_.isEmpty(); }
    /// The value column names with their units, as the header line names them ("太陽光発電量[kWh]", ...).
    QStringList columnNames() const;

    /// The most digits after the decimal point that column c has in any record: sums are exact to that.
    int decimals(int column) const { return decimals_[size_t(column)]; }

    /// Index of the first record whose key is not below key.
    qsizetype lowerBound(qint64 key) const;
    /// The sum of column c over records [from, to) (indices).
    double sum(int column, qsizetype from, qsizetype to) const {
        return sums_[size_t(column)][size_t(to)] - sums_[size_t(column)][size_t(from)];
    }
    /// The hourly key of the newest hour of the newest transfer that brought records [from, to); -1 when
    /// none of them says.
    qint64 newestTransfer(qsizetype from, qsizetype to) const;

private:
    HistoryKind kind_ = HistoryHourly;
    QList<qint64> keys_;
    QList<qint64> transfers_; ///< as KeyedLines::transfers: empty when no record says
    std::array<std::vector<double>, HistoryValueColumns>
        sums_{}; ///< sums_[c][i]: columns c of records before i
    std::array<int, HistoryValueColumns> decimals_{};
};

/// The records the window works on.
class HistoryData {
public:
    HistoryData()
        : series_{HistorySeries(HistoryHourly), HistorySeries(HistoryDaily), HistorySeries(HistoryMonthly)} {}

    /// Reads archive folders (every history file in them) and export files. False with a message naming the
    /// file and line when a file cannot be read; the data loaded before stays.
    bool load(const QStringList& paths, QString* error);

    const HistorySeries& series(HistoryKind kind) const { return series_[kind]; }
    /// The records of a kind as given (sorted by key, each once), with the transfers they came from.
    void setRecords(HistoryKind kind, const KeyedLines& sortedRecords) {
        series_[kind].assign(kind, sortedRecords);
    }
    /// The completeness report of what is loaded (one source: the files together).
    const HistoryReport& report() const { return report_; }
    /// The history files read, in the order read.
    const QStringList& files() const { return files_; }

private:
    std::array<HistorySeries, HistoryKindCount> series_;
    HistoryReport report_;
    QStringList files_;
};
