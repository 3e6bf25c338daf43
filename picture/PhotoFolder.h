#pragma once
// Four slots from a folder of photos: the folder scanned (recursing; a link is followed only to a file inside
// the folder; the format from the content; each photo's date taken and upright size from its header, nothing
// decoded), the photos chosen for the slots (next, newest, random; for pair, portraits two by two, nearest in
// date taken), and what was shown remembered per folder, so that `next` goes round the whole folder before it
// shows a photo again. Used by `kestrova-cli photos` and the window's four-slot dialog alike:
//
//     FolderChoice c = chooseFromFolder(folder, FolderPick::Next, pair, seed);
//     for (const SlotPhotos& s : c.order) ...   // in order: the first four that can be prepared go out
//     rememberShown(c.scan, pathsStored, pathsSkipped, &error);
//
// The state is one small file, photoFolderStatePath(), written through replaceFile (never through a link).

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct FolderPhoto {
    QString path;    ///< as found under the folder (absolute)
    QString key;     ///< relative to the folder: the stable order and the state's name for it
    QDateTime taken; ///< EXIF DateTimeOriginal, else the file's modification time
    bool takenFromExif = false;
    QSize size; ///< upright
    bool portrait() const { return size.height() > size.width(); }
};

struct FolderScan {
    QString folder;                  ///< the folder's canonical path (the state's key); empty when unreadable
    std::vector<FolderPhoto> photos; ///< every photo found, by key
    QString error;                   ///< the folder cannot be read (the owner's text); empty otherwise
};

/// Every photo under folder. Hidden files and folders (a leading dot: thumbnails, trash) are left out.
FolderScan scanPhotoFolder(const QString& folder);

enum class FolderPick {
    Next,   ///< round robin by key, never repeating before the folder has gone round
    Newest, ///< by date taken, newest first
    Random, ///< in a random order
};
/// "next", "newest", "random"; nothing for any other text.
std::optional<FolderPick> folderPickByName(const QString& name);

/// What one slot shows: one photo, or for pair two portraits (the earlier taken left).
struct SlotPhotos {
    std::vector<FolderPhoto> photos;
    QStringList paths() const;
};

/// The slots in the order they are tried: every photo of the scan once. `shown` (keys) is what the state
/// says was shown in this round; Next puts the photos not shown first. With pair, each portrait goes with
/// the portrait nearest to it in date taken among those not yet used (for Next, of the same part: not shown
/// or shown); a landscape, or a portrait left without a partner, has a slot of its own. seed orders Random.
std::vector<SlotPhotos> orderSlots(const FolderScan& scan, FolderPick pick, bool pair,
                                   const QStringList& shown, quint32 seed);

/// The file of what was shown: $XDG_STATE_HOME/kestrova/photo-folders.json (~/.local/state/... by default).
QString photoFolderStatePath();

/// What the state says was shown of a folder (keys, this round). A state file that cannot be read as one
/// yields nothing and `warning` says so (the owner's text; the next rememberShown writes a new one).
QStringList shownInFolder(const QString& folder, QString* warning = nullptr);

/// Records paths (of scan's photos) as shown, and unreadable ones (tried and skipped) as gone through, so
/// that a damaged file neither holds the round up nor is tried again in it. When they complete the round
/// (every photo of the scan shown or gone through), the round starts again with those of them that had been
/// shown before it. Keys of files gone from the folder are dropped. False with the owner's text in *error
/// when the file cannot be written.
bool rememberShown(const FolderScan& scan, const QStringList& paths, const QStringList& unreadable,
                   QString* error);

/// The scan, the state and the order in one: what `photos` and the dialog start from.
struct FolderChoice {
    FolderScan scan;
    std::vector<SlotPhotos> order; ///< orderSlots(); the first four that can be prepared go to slots 1 to 4
    QString warning;               ///< the state file was damaged and starts again
};
FolderChoice chooseFromFolder(const QString& folder, FolderPick pick, bool pair, quint32 seed);
