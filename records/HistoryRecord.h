#pragma once
// One data line of a history list, read once: its date fields, its sort key, its values and what is wrong
// with it. The transfer, the order check, the malformed-record check, reading files back and the loaded
// series all take it, so that a line means the same everywhere.

#include "HistoryFiles.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

/// The value columns of every kind: solar generation, consumption, sold, bought, external (kWh), heat 1, 2
/// (MJ).
constexpr int HistoryValueColumns = 7;

/// The date fields in front of the values: year, month[, day[, hour]].
constexpr int historyDateFields(HistoryKind kind) {
    return kind == HistoryHourly ? 4 : kind == HistoryDaily ? 3 : 2;
}

/// The value columns of a line; a field that is no number counts as 0 (and 0 decimals).
struct HistoryValues {
    std::array<double, HistoryValueColumns> values{};
    std::array<int, HistoryValueColumns> decimals{}; ///< digits after the decimal point of each value
};

struct HistoryRecord {
    HistoryKind kind = HistoryHourly;
    QByteArray line; ///< as the unit sent it, or as the file holds it
    /// The date fields are decimal numbers from 0 to 65535 that form a calendar date (the order check's
    /// reading: comma-text rules, so blanks and quotes around them are allowed).
    bool dateRead = false;
    uint16_t year = 0, month = 0, day = 1, hour = 0; ///< day 1 for monthly lines, hour 0 but for hourly
    QDate date;                                      ///< of year, month, day; invalid when !dateRead
    /// Consecutive hours, days or months have consecutive keys; std::nullopt without a date, or for an
    /// hourly line whose hour is not from 0 to 23.
    std::optional<qint64> key;
    /// What is wrong with the line as the unit writes them (see historyRecordProblem); empty when sound.
    QString problem;

    bool sound() const { return problem.isEmpty(); }
    /// The value columns, read from the line when asked (the transfer and the checks need none).
    HistoryValues values() const;
};

/// Reads lines of one kind. The bounds of a sound date (from 2000 to a day after the machine's clock) are
/// taken once, when the reader is made: one reader serves one transfer or one file.
class HistoryRecordReader {
public:
    explicit HistoryRecordReader(HistoryKind kind);
    HistoryRecord read(const QByteArray& line) const;

private:
    HistoryKind kind_;
    std::array<qint64, 2> bounds_;
};

/// One line read alone.
HistoryRecord readHistoryRecord(HistoryKind kind, const QByteArray& line);

/// The sort key of a data line (HistoryRecord::key), without the rest of the reading.
std::optional<qint64> historyRecordKey(HistoryKind kind, const QByteArray& line);
/// What is wrong with a data line as the unit writes them: exactly 11 (hourly), 10 (daily) or 9 (monthly)
/// comma-separated fields, a readable date (and an hour from 0 to 23) from 2000 to a day after the
/// machine's clock, and every value a decimal number. Empty when the line is sound; otherwise the reason in
/// Japanese.
QString historyRecordProblem(HistoryKind kind, const QByteArray& line);
/// The value columns of a line (HistoryRecord::values), into arrays of HistoryValueColumns.
void historyRecordValues(HistoryKind kind, const QByteArray& line, double* values, int* decimals);

/// Test seam: the machine's clock as historyRecordProblem reads it (null: the real clock).
void setHistoryClock(std::function<QDateTime()> clock);
QDateTime historyClockNow();

/// CompareMesaDates for two read records of one kind (a record without a date is out of order).
int compareRecordDates(const HistoryRecord& current, const HistoryRecord& previous);

/// CheckHistoryOrder over read records of one kind.
int CheckHistoryOrder(const QList<HistoryRecord>& records, qsizetype* failedAt = nullptr);
