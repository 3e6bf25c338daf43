#pragma once
// What every picture loader shares: the memory a large picture takes, the file read into memory with a cap,
// and the messages that name the file.

#include "PhotoLoader.h"

#include <QByteArray>
#include <QImage>
#include <QString>

/// An RGB32 picture; a large one takes its memory straight from the kernel, marked for huge pages. Null when
/// the memory cannot be had.
QImage newPicture(int width, int height);

/// The file name, a line break and what is wrong.
QString pictureError(const QString& path, const QString& what);
/// A picture refused for its size or for lack of memory.
LoadedPicture tooLargePicture(const QString& path, const QString& detail);

/// Reads a whole file of at most maxBytes. On failure the result is empty and *error says why (tooLarge set
/// for a file over the cap).
QByteArray readPictureFile(const QString& path, qint64 maxBytes, LoadedPicture* error);
