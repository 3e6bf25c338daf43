#pragma once
// PNG, WebP and TIFF photos through Qt's image plugins, with what the plugins leave out in front: the size
// cap before any pixel memory is taken, a file cut short refused, transparency laid on black (what the unit
// shows around a photo), the EXIF orientation applied.

#include "ImageFormat.h"
#include "PhotoLoader.h"

/// Decodes a PNG, WebP or TIFF file's bytes (format as sniffed from its content) into RGB32; applyOrientation
/// turns it upright by its EXIF (PNG eXIf, WebP EXIF) or TIFF orientation. `path` names the file in messages.
LoadedPicture loadQtFormatBytes(const QByteArray& bytes, const QString& path, ImageFormat format,
                                bool applyOrientation);

/// Whether the container of a PNG, WebP or TIFF file is whole (every chunk, strip or tile inside the file,
/// uncompressed TIFF strips holding all their rows); true for the other formats, which it does not look at.
bool qtFormatContainerWhole(const QByteArray& bytes, ImageFormat format);
