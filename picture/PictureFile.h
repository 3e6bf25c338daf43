#pragma once
// What every picture decoder shares: the memory a large picture takes, Qt's readers on bytes in memory, the
// turn to upright, and the messages that name the file (by the display name the loader gives).

#include "PhotoLoader.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class DecodeWatch;

/// An RGB32 picture; a large one takes its memory straight from the kernel, marked for huge pages. Null when
/// the memory cannot be had.
QImage newPicture(int width, int height);

/// The file's display name, a line break and what is wrong.
QString pictureError(const QString& name, const QString& what);
/// A picture refused for its size: more than MaxPicturePixels, or a file larger than any such picture.
LoadedPicture tooLargePicture(const QString& name, const QString& detail);
/// A picture refused because the memory for it (or for its conversion) could not be had.
LoadedPicture noMemoryPicture(const QString& name, const QString& detail);

/// The one test every decoder's result passes before anyone sees it: a picture is kept only when its decode
/// was whole, that is nothing was heard by `watch` (a library's warning or error about the data) and the
/// picture has exactly the size its header declared (`declared`, as stored). Anything else is refused as
/// damaged, what the libraries said going to the wire trace. A refusal never carries a picture, and a result
/// without a picture always says why: ok() == error.isEmpty().
LoadedPicture acceptDecoded(LoadedPicture r, const DecodeWatch& watch, QSize declared, const QString& name,
                            const QString& formatName);

/// Decodes `bytes` with Qt's reader for `plugin` alone (no guessing, no automatic turn), refusing a picture
/// whose header claims more than MaxPicturePixels before anything is allocated; Qt's own allocation cap is
/// allocationLimitMb. A header that names no size is refused when sizeRequired; a PNG whose image data is
/// short or broken is refused before Qt decodes it (PngCheck.h), and a decode that fails midway, that Qt or
/// the library behind it warns about, or that gives another size than the header's is refused as damaged
/// (acceptDecoded). On success r.image is the picture as Qt gives it (any format); `formatName` is the format
/// as the messages call it. The bytes are let go before it returns, so that a caller who moved them in
/// converts the picture without them.
LoadedPicture decodeWithQt(QByteArray bytes, const QString& name, const QByteArray& plugin,
                           const QString& formatName, int allocationLimitMb, bool sizeRequired);

/// The picture turned upright by an EXIF/TIFF orientation (PictureOrientation.h); a failed load, and
/// orientation 1, pass unchanged.
LoadedPicture turnUpright(LoadedPicture loaded, int orientation, const QString& name);
