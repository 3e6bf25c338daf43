#pragma once
// The checks Qt's PNG reader lacks: libpng only warns about image data that is short, left over or broken,
// and Qt then hands back a picture with its missing rows filled in. Here the whole file is walked before Qt
// sees it: every chunk's checksum, the header, and the image data inflated to its end (without keeping it),
// with the filter byte of every row and the exact amount of data the header calls for. What libpng would
// stop at with an error is refused here too: libpng writes its errors to standard error itself, past Qt.

#include <QByteArray>
#include <QString>

struct PngCheck {
    bool ok = false;
    bool cutShort = false;        ///< the data ends before the picture does (otherwise, when not ok: broken)
    QString detail;               ///< what exactly is wrong, for the wire trace (not for the owner)
    qint64 width = 0, height = 0; ///< what the header declares, once it was read (also when not ok)
};

/// Checks a whole PNG file in memory (signature included).
PngCheck checkPng(const QByteArray& file);
