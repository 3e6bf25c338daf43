#pragma once
// JPEG pictures through libjpeg-turbo, decoded from the file's bytes in memory straight into an RGB32
// picture. Every warning that means pixels are missing ends the decode: a half-grey photo must not reach the
// unit.

#include "PhotoLoader.h"

#include <QByteArray>
#include <QDateTime>

/// Most scans a progressive JPEG may have; real files have about ten, a hostile one can have thousands, each
/// a full pass over the picture.
constexpr int MaxJpegScans = 500;

/// Decodes a JPEG file's bytes into RGB32, as stored. With `orientation`, the EXIF orientation tag is looked
/// for and written there (1 when absent), and with `taken` too the date taken (invalid when absent); without
/// it, EXIF is not read. `name` names the file in messages.
LoadedPicture decodeJpeg(const QByteArray& bytes, const QString& name, int* orientation,
                         QDateTime* taken = nullptr);
