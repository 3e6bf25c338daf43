#pragma once
// At start, the main window tells when an archive the owner keeps has stopped growing: the nightly job's
// (jobs.conf), else the folder the history window opened last. The unit overwrites its hours after 32 days.

#include <QString>

/// The status line's text when that archive is older than its limit (jobs.conf's KESTROVA_MAX_AGE, else two
/// days); empty when it is up to date or none is known.
QString staleArchiveNotice();

/// The archive the nightly job merges into (jobs.conf's KESTROVA_ARCHIVE_DIR), into which the window merges
/// its complete transfers too; empty when none is named. *problem: why jobs.conf could not be read.
QString ownersArchive(QString* problem);
