#pragma once
// The three measurement-history files: their header lines, names and layout, and the date-order check
// that a list must pass before it is written. Works on lines and a folder; needs neither unit nor window.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

enum HistoryKind : int {
    HistoryHourly = 0,
    HistoryDaily = 1,
    HistoryMonthly = 2,
};

constexpr int HistoryKindCount = 3;

/// The two header lines of a kind (title line, column names), as the file holds them after CP932 encoding.
QStringList historyHeaderLines(HistoryKind kind);

/// The parsed date of one data line; only the order check uses it.
struct TMesaDateInfo {
    uint16_t Year = 0;
    uint16_t Month = 0;
    uint16_t Day = 1;
    uint16_t Hour = 0;
    QByteArray YearText, MonthText, DayText = "1", HourText = "0";
    QDate Date; ///< from Year, Month, Day; invalid when they form no calendar date
};

/// Results of CompareMesaDates and CheckHistoryOrder.
enum HistoryOrder : int {
    OrderOk = 0,
    OrderRepeated = -1,  ///< same date where the kind allows no repeat
    OrderBackwards = -2, ///< out of order, or a line without a valid date
    OrderNoData = -3,    ///< the list holds no data line
};

/// Fills info from the fields of one data line (year, month[, day[, hour]]). False when a needed field is
/// missing, is not a decimal number from 0 to 65535, or the fields form no calendar date.
bool ParseMesaDate(HistoryKind kind, TMesaDateInfo& info, const QList<QByteArray>& fields);

/// OrderOk, OrderRepeated or OrderBackwards for one pair of consecutive data lines.
int CompareMesaDates(const TMesaDateInfo& current, const TMesaDateInfo& previous, HistoryKind kind);
/// The same rule on the dates themselves (HistoryRecord's reading uses it too).
int compareHistoryDates(const QDate& current, uint16_t currentHour, const QDate& previous, HistoryKind kind);

/// Checks the data lines (without the header lines) of a list: OrderOk when every line has a valid date
/// and they are in order (a single valid line is in order); else the first failing result; OrderNoData
/// for an empty list. Daily and monthly dates must ascend strictly; hourly dates must not descend, and an
/// hour 0 line must open a new date. failedAt, if given, gets the index of the line that failed. Reads each
/// line as a HistoryRecord (HistoryRecord.h), whose overload the transfer calls on what it has read.
int CheckHistoryOrder(const QList<QByteArray>& dataLines, HistoryKind kind, qsizetype* failedAt = nullptr);

/// Whether files can be made in `folder`: it exists and a time-stamped test folder can be made (and is
/// removed) in it. Asked before the unit is asked for anything.
bool folderTakesFiles(const QString& folder);

/// The date stamp of the file names: "YYYYMMDD".
QString historyDateStamp(const QDate& date);

/// The file name of a kind for a date stamp: "<stamp>日間.csv", "<stamp>月間.csv", "<stamp>年間.csv".
QString historyFileName(HistoryKind kind, const QString& stamp);

/// How the header lines of a history file are encoded. CP932 is what the unit's owners' spreadsheets read
/// by default; UTF-8 starts with a byte-order mark so that spreadsheets detect it.
enum class HistoryEncoding { Cp932, Utf8 };

/// The bytes of a history file: the header lines in the encoding, then the data lines byte for byte, each
/// line ended by CR LF. Empty when a header line has no CP932 form.
QByteArray historyFileContent(HistoryKind kind, const QList<QByteArray>& dataLines, HistoryEncoding encoding);

/// One file of an export: its kind and data lines.
struct HistoryFileJob {
    HistoryKind kind = HistoryHourly;
    QList<QByteArray> dataLines;
};

/// Writes the files of one export together: folder/historyFileName(kind, stamp) for each job, the header
/// lines in CP932 (or UTF-8 with a byte-order mark), then the data lines byte for byte, each line ended by
/// CR LF. All files are first written and synced under temporary names (".<name>.kestrova-<pid>.tmp"); only
/// then are they renamed over the files of those names, one right after the other. A failure before the
/// renames leaves no new file and the old ones as they were; a failing rename puts back the files already
/// replaced. Temporary files that a killed export left are removed first. On failure returns false and, if
/// error is given, sets a message that names the file, gives the system's reason and lists the files not
/// written. written gets the paths written, in order.
bool writeHistoryFiles(const QString& folder, const QString& stamp, const QList<HistoryFileJob>& jobs,
                       QString* error = nullptr, HistoryEncoding encoding = HistoryEncoding::Cp932,
                       QStringList* written = nullptr);
