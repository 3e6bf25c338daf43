#pragma once
// The archive folder, and what archives of earlier versions left in it: three CSV files, plain or as links
// through .current into generation folders (.generation-000042), in whatever state a copy, a crash or a hand
// left them. Their records move into the database at the first merge (HistoryArchive.h); until then readers
// read them as they are.

#include "HistoryFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

/// Creates folder and its parents; false with a message giving the system's reason.
bool makeArchiveFolder(const QString& folder, QString* error);

/// Refuses a name of the archive that is neither a regular file nor a link (a pipe, a folder, a device
/// standing where hourly.csv or the database should be): never read as empty, never replaced. Empty when all
/// are fine.
QString archiveNamesProblem(const QString& folder);

/// The folder holding an unmigrated archive's files in force, as earlier versions read it: the generation a
/// well-formed .current names, or the archive folder itself.
QString archiveSetFolder(const QString& folder);

/// One file of an archive of an earlier version.
struct LegacyArchiveFile {
    QString path;
    HistoryKind kind = HistoryHourly;
    QString set;      ///< where it was found: ".generation-000003", ".current" (a copied folder) or "."
    qint64 order = 0; ///< older sets first: generations by number, then a copied .current, then plain files
};

/// Every regular file of the three names in every generation folder, a .current that is a folder, and (with
/// plainFiles) the archive folder itself. Links are never followed: a link into a generation is read there,
/// a link elsewhere (/etc) reads nothing.
QList<LegacyArchiveFile> legacyArchiveFiles(const QString& folder, bool plainFiles);

/// The entries of the earlier layout: generation folders, .current, .current.new, the links of the three
/// names, half-made links and temporary files of earlier versions.
QStringList legacyArchiveEntries(const QString& folder);

/// Removes entries (names in folder); of a folder among them only what the earlier layout put there, and the
/// folder itself only when that leaves it empty (else its path goes to kept). False with the first failure's
/// message.
bool removeArchiveEntries(const QString& folder, const QStringList& names, QStringList* kept, QString* error);
