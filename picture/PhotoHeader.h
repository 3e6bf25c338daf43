#pragma once
// What a folder scan needs of a photo without decoding it: its format (from the content, as the loader
// decides it), its upright size and the date it was taken. Only the header is read where the format allows
// (JPEG up to its frame header, PNG's IHDR, the Qt readers' headers); HEIF is read whole but not decoded.

#include "ImageFormat.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <optional>

struct PhotoHeader {
    ImageFormat format = ImageFormat::Unknown;
    QSize size;      ///< upright: width and height swapped for the EXIF turns by a quarter
    QDateTime taken; ///< EXIF DateTimeOriginal (JPEG); invalid when the header has none
};

/// The header of a photo file in a format the program reads as a photo; nothing for any other file
/// (another format, not a regular file, unreadable, a header without a size).
std::optional<PhotoHeader> readPhotoHeader(const QString& path);
