#pragma once
// The history archive as a reader sees it, for the tests that check what a merge (or a merge killed halfway)
// leaves: readArchive (HistoryArchive.h) reads the database, or an earlier version's set in force. Helpers
// here read the archive's files directly. Header only, widget-free: every test may use it.

#include "ArchiveDatabase.h"
#include "ArchiveFolder.h"
#include "HistoryArchive.h"

#include <QDir>
#include <QFileInfo>

/// The archive's CSV view, each kind's file read back (a missing file is an empty kind).
inline ArchiveResult readArchiveView(const QString& folder) {
    ArchiveResult r;
    for (int k = 0; k < HistoryKindCount; ++k) {
        const QFileInfo file(QDir(folder).filePath(archiveFileName(HistoryKind(k))));
        HistoryFileData data;
        r.present[k] = file.exists() || file.isSymLink();
        if (r.present[k] && !readHistoryFile(file.filePath(), &data, &r.error)) return r;
        r.kinds[k] = data.records;
    }
    r.ok = true;
    return r;
}
