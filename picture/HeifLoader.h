#pragma once
// HEIF/HEIC photos (what phones take) through libheif: the primary image, with the picture's own rotation
// and mirroring applied, under the same size cap and refusal of incomplete data as the other formats.

#include "PhotoLoader.h"

#include <QByteArray>
#include <QDateTime>
#include <QSize>

/// Decodes the primary image of a HEIF file's bytes into RGB32, upright by its own rotation and mirroring;
/// transparency is laid on black. `name` names the file in messages. With `taken`, the date taken of its Exif
/// block is written there (invalid when it has none).
LoadedPicture decodeHeif(const QByteArray& bytes, const QString& name, QDateTime* taken = nullptr);

struct HeifHeader {
    QSize size;      ///< the primary image's, after its own rotation; empty when unreadable
    QByteArray exif; ///< its first Exif block's TIFF structure; empty when it has none
};
/// What the file's boxes say of the primary image, without decoding a pixel; nothing when libheif is missing
/// or the file is not a readable HEIF.
HeifHeader readHeifHeader(const QByteArray& bytes);
