#pragma once
// HEIF/HEIC photos (what phones take) through libheif: the primary image, with the picture's own rotation
// and mirroring applied, under the same size cap and refusal of incomplete data as the other formats.

#include "PhotoLoader.h"

#include <QByteArray>
#include <QDateTime>

/// Decodes the primary image of a HEIF file's bytes into RGB32, upright by its own rotation and mirroring;
/// transparency is laid on black. `name` names the file in messages. With `taken`, the date taken of its Exif
/// block is written there (invalid when it has none).
LoadedPicture decodeHeif(const QByteArray& bytes, const QString& name, QDateTime* taken = nullptr);
