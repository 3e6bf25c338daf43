#pragma once
// The history archive as a reader sees it, for the tests that check what a merge (or a merge killed halfway)
// leaves: each kind's lines as its file holds them, all three files read from the one set in force
// (ArchiveFolder.h). Header only, widget-free: every test may use it.

#include "ArchiveFolder.h"
#include "HistoryArchive.h"

#include <QDir>
#include <QFileInfo>

/// ok with each kind's lines in the file's order (a missing file is an empty kind), or readHistoryFile's
/// refusal of the first file it refuses in error.
inline ArchiveResult readArchive(const QString& folder) {
    ArchiveResult r;
    const QDir set(archiveSetFolder(folder));
    for (int k = 0; k < HistoryKindCount; ++k) {
        const QFileInfo file(set.filePath(archiveFileName(HistoryKind(k))));
        HistoryFileData data;
        r.present[k] = file.exists() || file.isSymLink();
        if (r.present[k] && !readHistoryFile(file.filePath(), &data, &r.error)) return r;
        r.kinds[k] = data.records;
    }
    r.ok = true;
    return r;
}
