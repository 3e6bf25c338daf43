#pragma once
// The long-term history archive: a folder with one file per kind (hourly.csv, daily.csv, monthly.csv) in the
// export files' own layout, sorted by date (and hour), one line per date (and hour). The unit keeps only 32
// days of hours, so an owner who wants more merges every transfer into it. Widget-free.

#include "HistoryFiles.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

/// Records of one kind with their sort keys (keys[i] belongs to lines[i]).
struct KeyedLines {
    QList<qint64> keys;
    QList<QByteArray> lines;
    QList<qint64> transfers; ///< per line, the hourly key of the newest hour of the transfer it came from; -1
                             ///< unknown; empty = all unknown
};

/// The sort key of a data line: consecutive hours, days or months have consecutive keys. std::nullopt when
/// the line's date (and for hourly lines an hour from 0 to 23) cannot be read.
std::optional<qint64> historyRecordKey(HistoryKind kind, const QByteArray& line);
/// What is wrong with a data line as the unit writes them: exactly 11 (hourly), 10 (daily) or 9 (monthly)
/// comma-separated fields, a readable date (and an hour from 0 to 23), and every value a decimal number.
/// Empty when the line is sound; otherwise the reason in Japanese.
QString historyRecordProblem(HistoryKind kind, const QByteArray& line);
/// The first day (and hour) a key stands for.
QDateTime historyKeyTime(HistoryKind kind, qint64 key);
/// A key as text: "2024-01-05 03:00", "2024-01-05" or "2024-01".
QString historyKeyText(HistoryKind kind, qint64 key);

/// A history file read back; its kind recognised by its two header lines, whatever the file is called.
struct HistoryFileData {
    HistoryKind kind = HistoryHourly;
    HistoryEncoding encoding = HistoryEncoding::Cp932;
    KeyedLines records; ///< in the file's order
};

/// Reads an export or archive file (CP932, or UTF-8 with a byte-order mark). False with a message naming the
/// file, and the line, when it is not a regular file, not a history file, or a data line is malformed (see
/// historyRecordProblem): such a line is never dropped silently.
bool readHistoryFile(const QString& path, HistoryFileData* data, QString* error);

/// Keys that a list holds data lines for, sorted and each once.
QList<qint64> sortedUniqueKeys(const KeyedLines& records);

struct MergeCounts {
    qint64 added = 0;     ///< dates (and hours) the archive did not hold
    qint64 identical = 0; ///< the same line again, kept once
    qint64 replaced = 0;  ///< the same date (and hour) with other values: the newer line is kept
};

/// Merges newer records into base (sorted by key, each key once). Within newer, a later line wins over an
/// earlier one of the same key. The result is sorted by key, each key once; counts gets one count per key
/// of newer, against what base held.
KeyedLines mergeHistoryLines(const KeyedLines& base, const KeyedLines& newer, MergeCounts* counts);

/// Orders transfers of one kind oldest first: by their newest record, the given order where that is the same.
/// A newer transfer's line replaces an older one's (the unit may still have been counting that hour).
void sortOldestFirst(QList<KeyedLines>& transfers);

/// One transfer (or an export file) to be merged.
struct ArchiveInput {
    HistoryKind kind = HistoryHourly;
    KeyedLines records;
};

struct ArchiveResult {
    bool ok = false;
    QString error;                                  ///< names the file when ok is false
    std::array<KeyedLines, HistoryKindCount> kinds; ///< the archive after the merge
    std::array<bool, HistoryKindCount> present{};   ///< the archive holds a file of that kind
    std::array<bool, HistoryKindCount> merged{};    ///< something of that kind was merged
    std::array<MergeCounts, HistoryKindCount> counts{};
};

/// The archive file name of a kind: hourly.csv, daily.csv, monthly.csv.
QString archiveFileName(HistoryKind kind);

/// Merges the inputs into the archive in folder (created when missing). The folder is locked against a second
/// writer (which waits LinkSettings::archiveLockWaitMs); the new files are written and synced as a new set
/// that replaces the old one with a single rename (ArchiveFolder.h), so a failure or a kill leaves the old
/// set or the new one, and what an earlier killed merge left is removed. Errors name the file and give the
/// system's reason.
/// encoding: std::nullopt keeps each file's own encoding (CP932 for a new file).
ArchiveResult mergeIntoArchive(const QString& folder, const QList<ArchiveInput>& inputs,
                               std::optional<HistoryEncoding> encoding = std::nullopt);
