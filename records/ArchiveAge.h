#pragma once
// How far an archive is behind the unit: its newest record, and when the unit, which keeps 32 days of hours
// and 403 of days, overwrites the oldest one the archive does not hold yet. What `kestrova-cli check` and the
// main window say. Widget-free.

#include "HistoryFiles.h"

#include <QDateTime>
#include <QString>
#include <optional>

constexpr qint64 UnitHourSlots = 768; ///< 32 days of hours
constexpr qint64 UnitDaySlots = 403;

struct ArchiveAge {
    bool ok = false;
    QString error;
    std::optional<qint64> newestHour, newestDay, newestMonth; ///< keys
    QDateTime newest;        ///< the newest record's time (its hour, day or month); invalid: no record
    QDateTime heldUntil;     ///< the end of the newest record's period
    QDateTime hoursLostFrom; ///< the unit overwrites the oldest hour not archived; invalid: no hours
    QDateTime daysLostFrom;  ///< likewise for days

    bool stale(const QDateTime& now, qint64 maxAgeMs) const {
        return !heldUntil.isValid() || heldUntil.msecsTo(now) > maxAgeMs;
    }
};

/// Reads only the newest key of each kind (cheap on ten years of hours).
ArchiveAge archiveAge(const QString& folder);

/// Whole days from now to then (negative when then has passed).
qint64 daysUntil(const QDateTime& now, const QDateTime& then);

/// The owner's text, a line each: the newest record and its age, the days left before hours and days are
/// lost; with a last line saying the archive is stale when it is.
QString archiveAgeText(const QString& folder, const ArchiveAge& age, const QDateTime& now, qint64 maxAgeMs);
/// One line for a status bar when stale; empty otherwise.
QString archiveStaleLine(const QString& folder, const ArchiveAge& age, const QDateTime& now, qint64 maxAgeMs);
