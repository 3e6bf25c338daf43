#pragma once
// The history archive as a reader sees it, for the tests that check what a merge (or a merge killed halfway)
// leaves: the three kinds' lines, all read from the one set of files in force (ArchiveFolder.h), each file
// through readHistoryFile and sorted as a merge sorts it. Header only, widget-free: every test may use it.

#include "ArchiveFolder.h"
#include "HistoryArchive.h"

#include <QDir>
#include <QFileInfo>

/// ok with each kind's lines (a missing file is an empty kind), or the first file's refusal in error.
inline ArchiveResult readArchive(const QString& folder) {
    ArchiveResult r;
    const QString set = archiveSetFolder(folder);
    for (int k = 0; k < HistoryKindCount; ++k) {
        const QString path = QDir(set).filePath(archiveFileName(HistoryKind(k)));
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) continue;
        HistoryFileData data;
        if (!readHistoryFile(path, &data, &r.error)) return r;
        MergeCounts ignored;
        r.kinds[k] = mergeHistoryLines({}, data.records, &ignored);
        r.present[k] = true;
    }
    r.ok = true;
    return r;
}
