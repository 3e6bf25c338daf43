#pragma once
// HEIF/HEIC photos (what phones take) through libheif: the primary image, with the picture's own rotation
// and mirroring applied, under the same size cap and refusal of incomplete data as the other formats.

#include "PhotoLoader.h"

#include <QByteArray>

/// Decodes the primary image of a HEIF file's bytes into RGB32; transparency is laid on black. `path` names
/// the file in messages.
LoadedPicture loadHeifBytes(const QByteArray& bytes, const QString& path);
