#pragma once
// What every picture loader shares: the memory a large picture takes, the file read into memory with a cap,
// and the messages that name the file.

#include "PhotoLoader.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

/// An RGB32 picture; a large one takes its memory straight from the kernel, marked for huge pages. Null when
/// the memory cannot be had.
QImage newPicture(int width, int height);

/// The file name, a line break and what is wrong.
QString pictureError(const QString& path, const QString& what);
/// A picture refused for its size or for lack of memory.
LoadedPicture tooLargePicture(const QString& path, const QString& detail);

/// Decodes `bytes` with Qt's reader for `plugin` alone (no guessing, no automatic turn), refusing a picture
/// whose header claims more than MaxPicturePixels before anything is allocated; Qt's own allocation cap is
/// allocationLimitMb. A header that names no size is refused when sizeRequired; a PNG whose image data is
/// short or broken is refused before Qt decodes it (PngCheck.h). On success r.image is the
/// picture as Qt gives it (any format); `name` is the format as the messages call it.
LoadedPicture decodeWithQt(const QString& path, const QByteArray& bytes, const QByteArray& plugin,
                           const QString& name, int allocationLimitMb, bool sizeRequired);

/// The whole of an open file, read (not mapped: a file cut short by someone else while we decode must not
/// bring the program down). False with r->error set when it cannot be read or is larger than maxBytes.
bool readPictureFile(QFile& file, const QString& path, qint64 maxBytes, QByteArray* bytes, LoadedPicture* r);
