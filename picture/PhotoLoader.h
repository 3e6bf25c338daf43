#pragma once
// Loading photos and part pictures into RGB32 images, on one path: the file opened (regular files only,
// InputFile.h) and read once, within the size cap of its format; the format decided by its first bytes
// (ImageFormat.h), never by its name; the bytes handed to the one decoder of that format and use, with the
// file's display name for messages: JPEG through libjpeg-turbo (JpegDecoder.h), bitmaps, PNG, WebP, TIFF
// and part pictures through Qt's readers (QtFormatLoader.h), HEIF through libheif (HeifLoader.h); then the
// picture turned upright by the orientation the decoder found. Damaged, truncated and oversized files are
// refused with a message that names the file and the reason.

#include "FileReasons.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <functional>

/// Largest picture we decode (width x height); checked against the declared size before any pixel memory is
/// taken. A 200 % view of such a photo is already 1.2 GB.
constexpr qint64 MaxPicturePixels = 100'000'000;

enum class PictureUse {
    Photo, ///< JPEG, PNG, WebP, TIFF turned upright by their EXIF orientation, HEIF by its own, or BMP; other
           ///< formats are refused by name
    Part,  ///< JPEG as stored (the unit expects the file's size), BMP, or any format Qt reads
};

struct LoadedPicture {
    QImage image;          ///< Format_RGB32; null on failure
    QString error;         ///< the file name, a line break and what is wrong; empty on success
    bool tooLarge = false; ///< refused for its size or for lack of memory (the error then holds NoMemoryText)
    bool stopped = false;  ///< the caller stopped waiting for the file (abandon)
    QDateTime taken;       ///< a photo's date taken from its Exif data (DateTimeOriginal); invalid if none
    bool ok() const { return !image.isNull(); }
};

/// Loads a picture file the way the photo view (PictureUse::Photo) or the part writer (PictureUse::Part)
/// does. With abandon, the file is opened and read on a thread of its own and abandon is asked every 20 ms
/// meanwhile: true stops the wait (a file system that hangs, a signal, the window's stop) and the load
/// ends at once with stopped set.
LoadedPicture loadPicture(const QString& path, PictureUse use, const std::function<bool()>& abandon = {});
