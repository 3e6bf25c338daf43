#pragma once
// The file-system steps of a set of files that must change together (the history export, the archive): each
// step reports the errno it failed with, so that the owner reads the system's reason and the file, and every
// step passes one seam where a test makes it fail.

#include <QByteArray>
#include <QString>
#include <functional>

/// One step on the file system.
enum class FileStep { MakeFolder, Create, Write, Sync, Close, Link, Symlink, Rename, Remove, SyncFolder };

/// Test seam: asked before every step with the path it works on; a non-zero errno makes the step fail with it
/// without touching the file system. Unset in the program.
using FileFaultHook = std::function<int(FileStep step, const QString& path)>;
void setFileFaultHook(FileFaultHook hook);

/// A failed step: the file and the errno.
struct FileFailure {
    QString path;
    int error = 0;
    /// "ファイル「PATH」を書き込めませんでした（デバイスに空き領域がありません）"
    QString text() const;
};

/// Creates path (which must not exist), writes bytes, syncs them to the disk and closes it.
bool writeSyncedFile(const QString& path, const QByteArray& bytes, FileFailure* failure);
/// Puts a file with bytes at path through a temporary file beside it (created with O_EXCL | O_NOFOLLOW, so
/// never through a name someone else planted), synced and renamed over path: whatever was at path, a link
/// included, is replaced, never followed or written through. Used for every file written into a user's
/// folder. Fails, leaving path as it was, where a step fails; the failure names path.
bool replaceFile(const QString& path, const QByteArray& bytes, FileFailure* failure);
/// mkdir, link (a second name for a file; a link at existing gets a second name itself, it is not followed),
/// symlink, rename, unlink or rmdir (remove), through the seam.
bool makeFolder(const QString& path, FileFailure* failure);
bool linkFile(const QString& existing, const QString& path, FileFailure* failure);
bool makeSymlink(const QString& target, const QString& path, FileFailure* failure);
bool renamePath(const QString& from, const QString& to, FileFailure* failure);
bool removePath(const QString& path, FileFailure* failure = nullptr);
/// Syncs a folder, so that the names created or renamed in it survive a crash.
bool syncFolder(const QString& path, FileFailure* failure);

/// Whether another process of this host with that id runs (for temporary files named after their writer).
bool processAlive(qint64 pid);
