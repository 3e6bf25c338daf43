#pragma once
// What a picture file is, decided from its first bytes: the one place that tells formats apart, so that a
// photo or part is read by its content whatever its name says.

#include <QByteArray>
#include <QString>

enum class ImageFormat {
    Unknown, ///< nothing we recognise
    Jpeg,
    Bmp,
    Png,
    Gif,
    Tiff,
    WebP,
    Heif, ///< HEIF/HEIC (ISO base media file with an image brand)
    Avif,
    JpegXl,
    Ico,
    Psd,
    Pnm, ///< PBM/PGM/PPM
};

/// How many leading bytes sniffImageFormat() needs to see to decide.
constexpr int ImageFormatSniffBytes = 32;

/// The format the leading bytes of a file declare.
ImageFormat sniffImageFormat(const QByteArray& head);

/// The format's common name for messages ("PNG", "HEIF", ...); empty for Unknown.
QString imageFormatName(ImageFormat format);
