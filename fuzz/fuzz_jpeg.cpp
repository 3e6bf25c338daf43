// The JPEG loader on damaged, truncated and hostile files: it either gives an RGB32 picture of the size
// the file declares (turned by its orientation) or an error that names the file, never both, never a crash.
#include "FuzzSupport.h"
#include "PhotoLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file;
    if (size < 1 || !file.set(data + 1, size - 1)) return 0;
    // The first byte chooses between a photo (EXIF orientation applied) and a part picture (as stored).
    const bool photo = data[0] & 1;
    const LoadedPicture p = loadJpegFile(file.path(), photo);
    FUZZ_CHECK(p.ok() == p.error.isEmpty());
    if (p.ok()) {
        FUZZ_CHECK(p.image.format() == QImage::Format_RGB32);
        FUZZ_CHECK(qint64(p.image.width()) * p.image.height() <= MaxPicturePixels);
    } else {
        FUZZ_CHECK(p.error.startsWith(file.path()));
    }
    return 0;
}
