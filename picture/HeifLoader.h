#pragma once
// HEIF/HEIC photos (what phones take) through libheif: the primary image, with the picture's own rotation
// and mirroring applied, under the same size cap and refusal of incomplete data as the other formats.

#include "PhotoLoader.h"

#include <QByteArray>

/// Decodes the primary image of a HEIF file's bytes into RGB32, upright by its own rotation and mirroring;
/// transparency is laid on black. `name` names the file in messages.
LoadedPicture decodeHeif(const QByteArray& bytes, const QString& name);
