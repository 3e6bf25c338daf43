#pragma once
// The checks Qt's bitmap reader lacks: a bitmap is decoded only when every one of its pixels is known. Qt
// fills what a short file or broken run-length data leaves out (black, or palette entries that do not exist);
// for a photo or a screen part written into the unit's flash, that would be a guess.

#include <QByteArray>
#include <QString>

struct BmpCheck {
    bool ok = false;
    bool tooLarge = false; ///< the header claims more than MaxPicturePixels (nothing was allocated)
    QString reason;        ///< why the bitmap is refused, for the message; empty when ok
    int width = 0;
    int height = 0;     ///< rows, whatever their order
    qint64 dataEnd = 0; ///< where the last byte the pixels need lies (+1); the file may go on after it
};

/// Checks a whole BMP file in memory: header fields, palette, masks, and that the pixel data holds every
/// row (uncompressed) or runs cleanly to its end-of-bitmap marker within the picture (RLE), with no colour
/// index past the palette. Reads only; the size cap is tested before anything else is looked at.
BmpCheck checkBmp(const QByteArray& file);
