#pragma once
// The long-term history archive: a folder holding one SQLite database (ArchiveDatabase.h), the records' only
// truth, and a view of it for spreadsheets and scripts: one file per kind (hourly.csv, daily.csv,
// monthly.csv) in the export files' own layout, sorted by date (and hour), rewritten after every merge. The
// unit keeps only 32 days of hours, so an owner who wants more merges every transfer into it. Widget-free.

#include "HistoryFiles.h"
#include "HistoryRecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

/// Records of one kind with their sort keys (keys[i] belongs to lines[i]).
struct KeyedLines {
    QList<qint64> keys;
    QList<QByteArray> lines;
    QList<qint64> transfers; ///< per line, the hourly key of the newest hour of the transfer it came from; -1
                             ///< unknown; empty = all unknown
};

/// The first day (and hour) a key stands for.
QDateTime historyKeyTime(HistoryKind kind, qint64 key);
/// A key as text: "2024-01-05 03:00", "2024-01-05" or "2024-01".
QString historyKeyText(HistoryKind kind, qint64 key);

/// A history file read back; its kind recognised by its two header lines, whatever the file is called.
struct HistoryFileData {
    HistoryKind kind = HistoryHourly;
    HistoryEncoding encoding = HistoryEncoding::Cp932;
    KeyedLines records;   ///< in the file's order
    bool badLine = false; ///< refused for a data line (malformed, far-dated), not for what the file is
};

/// Reads an export or archive file (CP932, or UTF-8 with a byte-order mark). False with a message naming the
/// file, and the line, when it is not a regular file, not a history file, or a data line is malformed (see
/// historyRecordProblem): such a line is never dropped silently.
bool readHistoryFile(const QString& path, HistoryFileData* data, QString* error);

/// The records that have a key, with their lines, in the given order (lines without a date are left out).
KeyedLines keyedRecords(const QList<HistoryRecord>& records);

/// Keys that a list holds data lines for, sorted and each once.
QList<qint64> sortedUniqueKeys(const KeyedLines& records);

struct MergeCounts {
    qint64 added = 0;     ///< dates (and hours) the archive did not hold
    qint64 identical = 0; ///< the same line again, kept once
    qint64 replaced = 0;  ///< the same date (and hour) with other values: the newer line is kept
    qint64 kept = 0; ///< other values from an older transfer, or one of unknown time: the line held stays
    qint64 unknownKept = 0; ///< of kept: lines whose transfer time could not be told
};

/// Merges incoming lines (each with its transfer: the hourly key of the newest hour of the transfer it came
/// from, -1 unknown) into base (sorted by key, each key once, transfers filled or empty). A line replaces the
/// one held only when its transfer is not older (a tie: the one merged last wins); a line of unknown time
/// only adds dates the base lacks. Within incoming, the line of the newest transfer of a key wins, the later
/// one on a tie. The result has transfers for every line; counts gets one count per key of incoming.
KeyedLines mergeTransfer(const KeyedLines& base, const KeyedLines& incoming, MergeCounts* counts);
/// records with every line's transfer set to transfer.
KeyedLines withTransfer(KeyedLines records, qint64 transfer);

/// The file set a history file belongs to: an export's three files share their folder and date stamp
/// (20240131日間.csv, ...); other names are a set with their folder.
QString historyFileSet(const QString& path);
/// A transfer's time: the newest hourly key among the sets' hourly records; -1 without any.
qint64 newestHourlyKey(const KeyedLines& hourly);

/// One transfer (or an export file) to be merged.
struct ArchiveInput {
    HistoryKind kind = HistoryHourly;
    KeyedLines records;
    qint64 transfer = -1; ///< the newest hourly key of the transfer (or file set) it is part of; -1 unknown
};

struct ArchiveResult {
    bool ok = false;
    QString error;                                  ///< names the file when ok is false
    std::array<KeyedLines, HistoryKindCount> kinds; ///< the archive after the merge
    std::array<bool, HistoryKindCount> present{};   ///< the archive holds a file of that kind
    std::array<bool, HistoryKindCount> merged{};    ///< something of that kind was merged
    std::array<MergeCounts, HistoryKindCount> counts{};
    QStringList notices;      ///< lines the owner should read (a migration, a lock taken over, lines kept)
    bool interrupted = false; ///< a signal ended the wait for the lock
    bool damaged = false;     ///< the database is damaged: refused, nothing changed
};

/// The archive file name of a kind: hourly.csv, daily.csv, monthly.csv.
QString archiveFileName(HistoryKind kind);

/// Merges the inputs into the archive in folder (created when missing), as one transaction of its database.
/// The folder is locked against a second writer (ArchiveLock.h), who waits LinkSettings::archiveLockWaitMs
/// or until interrupted() says so. An archive of an earlier version (plain files, generations, in any state)
/// is imported first with nothing lost, and its files go only once every record is read back from the
/// committed database. After the commit the CSV view is rewritten where it differs. A damaged database is
/// refused as it is. Errors name the file and give the system's reason.
/// encoding: the view's encoding; std::nullopt keeps the one it has (CP932 for a new archive).
ArchiveResult mergeIntoArchive(const QString& folder, const QList<ArchiveInput>& inputs,
                               std::optional<HistoryEncoding> encoding = std::nullopt,
                               const std::function<bool()>& interrupted = {});

/// The archive as it stands, read without a change: the database where there is one, else an earlier
/// version's set in force. ok false with the message naming the file; kinds with transfers filled.
ArchiveResult readArchive(const QString& folder);
/// Whether folder holds an archive database.
bool archiveHasDatabase(const QString& folder);
