#pragma once
// HEIF/HEIC photos (what phones take) through libheif: the primary image, with the picture's own rotation
// and mirroring applied, under the same size cap and refusal of incomplete data as the other formats.

#include "PhotoLoader.h"

#include <QByteArray>
#include <QSize>

/// Decodes the primary image of a HEIF file's bytes into RGB32, upright by its own rotation and mirroring;
/// transparency is laid on black. `name` names the file in messages.
LoadedPicture decodeHeif(const QByteArray& bytes, const QString& name);

/// The primary image's size after its own rotation, read from the file's boxes without decoding a pixel;
/// empty when libheif is missing or the file is not a readable HEIF.
QSize heifUprightSize(const QByteArray& bytes);
