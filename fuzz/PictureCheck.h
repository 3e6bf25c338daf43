#pragma once
// What every picture loader promises for any input: an RGB32 picture within the size cap, or an error that
// starts with the file's name, never both; and a picture only when it was decoded whole, every row its
// header declares (with DecodeWatch, what Qt's readers and libtiff say of a decode is heard here too).

#include "DecodeWatch.h"
#include "FuzzSupport.h"
#include "PhotoLoader.h"

#include <QBuffer>
#include <QImageReader>
#include <QSize>

namespace fuzz {

inline void checkLoaded(const LoadedPicture& p, const QString& name) {
    FUZZ_CHECK(p.ok() == p.error.isEmpty());
    if (p.ok()) {
        FUZZ_CHECK(p.image.format() == QImage::Format_RGB32);
        FUZZ_CHECK(qint64(p.image.width()) * p.image.height() <= MaxPicturePixels);
    } else {
        FUZZ_CHECK(p.error.startsWith(name + '\n'));
    }
}

/// A loaded picture has the size its header declares (its turn may swap the sides).
inline void checkDeclaredSize(const LoadedPicture& p, QSize declared, bool mayTurn) {
    if (!p.ok()) return;
    FUZZ_CHECK(declared.isValid());
    FUZZ_CHECK(p.image.size() == declared || (mayTurn && p.image.size() == declared.transposed()));
}

/// Qt's own reader on the same bytes, the way a careless loader would use it: when it fails, stops short or
/// says anything while decoding, the loader must have refused (the header's own remarks aside).
inline void checkQtWouldGuess(const LoadedPicture& p, const QByteArray& bytes, const QByteArray& plugin) {
    if (!p.ok() || qint64(p.image.width()) * p.image.height() > 4'000'000) return;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, plugin);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(1024);
    QSize declared;
    {
        const DecodeWatch header;
        declared = reader.size();
    }
    const DecodeWatch watch;
    QImage image;
    FUZZ_CHECK(reader.read(&image));
    FUZZ_CHECK(watch.quiet());
    // Qt's bitmap reader says -1 rows for a top-down bitmap of one row: no size to hold it to then.
    if (declared.isValid()) FUZZ_CHECK(image.size() == declared);
}

} // namespace fuzz
