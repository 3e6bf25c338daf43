#pragma once
// The pictures Qt's readers decode, from the file's bytes in memory. PNG, WebP and TIFF photos through Qt's
// plugins, with what the plugins leave out in front: the size cap before any pixel memory is taken, a file
// cut short refused, transparency laid on black (what the unit shows around a photo). Bitmaps once every
// pixel is known to be in the file (BmpCheck.h); part pictures by whatever reader Qt has for their format.
// Each takes the bytes by value: moved in, they are let go as soon as Qt has decoded them.

#include "ImageFormat.h"
#include "PhotoLoader.h"

#include <QByteArray>
#include <QDateTime>

/// Decodes a PNG, WebP or TIFF photo's bytes (format as sniffed from its content) into RGB32, as stored.
/// With `orientation`, its EXIF (PNG eXIf, WebP EXIF) or TIFF orientation is written there. `name` names the
/// file in messages; with `taken` too, the date taken its Exif data gives (invalid when absent).
LoadedPicture decodeQtFormat(QByteArray bytes, const QString& name, ImageFormat format, int* orientation,
                             QDateTime* taken = nullptr);

/// Decodes a bitmap's bytes into RGB32 when every pixel of it is in them.
LoadedPicture decodeBmp(QByteArray bytes, const QString& name);

/// Whether Qt has a reader for part pictures of this format (PNG, WebP, TIFF, GIF, ICO, PBM/PGM/PPM).
bool qtReadsPart(ImageFormat format);
/// Decodes a part picture's bytes into RGB32 with Qt's reader for its format, once its container is whole
/// (PNG, WebP, TIFF: every chunk, strip or tile inside the file).
LoadedPicture decodeQtPart(QByteArray bytes, const QString& name, ImageFormat format);
