#pragma once
// Loading photos and part pictures into RGB32 images. The file's first bytes decide its format
// (ImageFormat.h), never its name; only regular files are opened (InputFile.h). JPEG through libjpeg-turbo,
// bitmaps through Qt's reader once every pixel is known to be in the file (BmpCheck.h), PNG, WebP and TIFF
// through Qt's plugins (QtFormatLoader.h), HEIF through libheif (HeifLoader.h). Damaged, truncated
// and oversized files are refused with a message that names the file and the reason.

#include "FileReasons.h"

#include <QImage>
#include <QString>

/// Largest picture we decode (width x height); checked against the declared size before any pixel memory is
/// taken. A 200 % view of such a photo is already 1.2 GB.
constexpr qint64 MaxPicturePixels = 100'000'000;
/// Most scans a progressive JPEG may have; real files have about ten, a hostile one can have thousands, each
/// a full pass over the picture.
constexpr int MaxJpegScans = 500;

/// True for ".jpg", ".JPG", ".jpeg" and ".JPEG" exactly (case-sensitive, dot included). Loading no longer
/// goes by it: the content decides.
bool IsJpegExtension(const QString& ext);

/// The extension of a file name, dot included ("" when the name has none).
QString fileExtension(const QString& path);

enum class PictureUse {
    Photo, ///< JPEG, PNG, WebP, TIFF turned upright by their EXIF orientation, HEIF by its own, or BMP; other
           ///< formats are refused by name
    Part,  ///< JPEG as stored (the unit expects the file's size), BMP, or any format Qt reads
};

struct LoadedPicture {
    QImage image;          ///< Format_RGB32; null on failure
    QString error;         ///< the file name, a line break and what is wrong; empty on success
    bool tooLarge = false; ///< refused for its size or for lack of memory (the error then holds NoMemoryText)
    bool ok() const { return !image.isNull(); }
};

/// Loads a picture file the way the photo view (PictureUse::Photo) or the part writer (PictureUse::Part)
/// does.
LoadedPicture loadPicture(const QString& path, PictureUse use);

/// Decodes a JPEG file; applyOrientation turns it upright by its EXIF orientation tag.
LoadedPicture loadJpegFile(const QString& path, bool applyOrientation);
