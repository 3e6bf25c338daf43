#pragma once
// How the archive's three files change together. The files of one state of the archive live in a generation
// folder (.generation-000042) and the link .current names the one in force; a merge writes a new generation
// beside it and swaps the link with one rename, so a reader or a crash sees the old set or the new set, never
// a mix. hourly.csv, daily.csv and monthly.csv in the archive folder are links through .current, so the
// folder the owner names and the file names stay as they were. An archive written before generations (three
// plain files) is read as it is and moves into a generation at its first merge.

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

/// The folder holding the archive's files in force: the generation .current names (resolved once, so that
/// all three files are read from one set), or the archive folder itself when it has no generations.
QString archiveSetFolder(const QString& folder);

/// Creates folder and its parents; false with a message giving the system's reason.
bool makeArchiveFolder(const QString& folder, QString* error);

/// Refuses a name of the archive that is neither a regular file nor a link (a pipe, a folder, a device
/// standing where hourly.csv should be): never read as empty, never replaced. Empty when all are fine.
QString archiveNamesProblem(const QString& folder);

/// Removes what a killed or failed merge left (unfinished generations, older generations than the one
/// before the current, half-made links, temporary files of earlier versions). Call with the lock held.
void removeArchiveLeftovers(const QString& folder);

/// An archive of plain files (written before generations) becomes generation 1 with the same bytes, and its
/// names point through .current; nothing to do for an archive with generations or an empty one. False with
/// a message naming the file and the system's reason. Call with the lock held, before the merge.
bool adoptPlainArchive(const QString& folder, QString* error);

/// Writes a new generation: contents[k] the new bytes of a kind's file, or std::nullopt to keep the current
/// set's file of that kind (if any) as it is; then makes it current with one rename and points the archive
/// folder's file names at it. False with a message naming the file and the system's reason: nothing changed.
/// Call with the lock held.
bool commitArchiveSet(const QString& folder, const std::array<std::optional<QByteArray>, 3>& contents,
                      QString* error);
