// The bitmap loader (a photo that is not a JPEG is read as BMP; a part picture by its extension): any
// file gives either an RGB32 picture within the size cap or an error that names the file.
#include "FuzzSupport.h"
#include "PhotoLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file;
    if (!file.set(data, size)) return 0;
    const LoadedPicture p = loadPicture(file.path(), PictureUse::Photo);
    FUZZ_CHECK(p.ok() == p.error.isEmpty());
    if (p.ok()) {
        FUZZ_CHECK(p.image.format() == QImage::Format_RGB32);
        FUZZ_CHECK(qint64(p.image.width()) * p.image.height() <= MaxPicturePixels);
    } else {
        FUZZ_CHECK(p.error.startsWith(file.path()));
    }
    return 0;
}
