#pragma once
// The completeness report of a transfer, an export file or an archive: per kind the records, the empty slots
// ("INVALID"), the first and last date and the hours, days or months missing between them. Widget-free.

#include "HistoryArchive.h"

#include <QList>
#include <QString>
#include <array>

/// Missing keys from..to, both included.
struct HistoryGap {
    qint64 from = 0;
    qint64 to = 0;
    qint64 count() const { return to - from + 1; }
};

struct HistoryKindReport {
    bool present = false;       ///< the source has this kind at all
    qint64 records = 0;         ///< data lines
    qint64 empty = 0;           ///< slots the unit answered "INVALID" (transfers only)
    qint64 malformed = 0;       ///< records that fail historyRecordProblem (transfers only)
    qint64 first = 0, last = 0; ///< keys; meaningful when distinct > 0
    qint64 distinct = 0;        ///< dates (and hours) held
    qint64 missing = 0;         ///< keys missing between first and last
    QList<HistoryGap> gaps;
    bool merged = false; ///< an archive that took a merge: counts holds what it did
    MergeCounts counts;
};

struct HistoryReport {
    enum Source { Transfer, File, Archive };
    Source source = Transfer;
    QString name; ///< the file or the archive folder; empty for a transfer
    std::array<HistoryKindReport, HistoryKindCount> kinds;
};

/// The report of one kind's records (in any order; a key held twice counts once as a date).
HistoryKindReport reportOfRecords(const KeyedLines& records, qint64 emptySlots = 0);

/// The reports as plain text, one block per source, one line per kind.
QString reportText(const QList<HistoryReport>& reports);
/// The reports as JSON for scripts: {"reports": [{"source": ..., "hourly": {...}, ...}]}.
QByteArray reportJson(const QList<HistoryReport>& reports);

/// The kind's name as scripts see it: hourly, daily, monthly.
QString historyKindWord(HistoryKind kind);
