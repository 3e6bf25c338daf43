#pragma once
// HEIF/HEIC photos (what phones take) through libheif: the primary image, with the picture's own rotation
// and mirroring applied, under the same size cap and refusal of incomplete data as the other formats.

#include "PhotoLoader.h"

#include <QByteArray>

/// Loads the primary image of a HEIF file into RGB32; transparency is laid on black.
LoadedPicture loadHeifFile(const QString& path);

/// The same for bytes already in memory; `path` only names the file in messages.
LoadedPicture loadHeifBytes(const QByteArray& bytes, const QString& path);
