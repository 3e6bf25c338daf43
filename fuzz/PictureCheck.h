#pragma once
// What every picture loader promises for any input: an RGB32 picture within the size cap, or an error that
// starts with the file's name.

#include "FuzzSupport.h"
#include "PhotoLoader.h"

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

} // namespace fuzz
