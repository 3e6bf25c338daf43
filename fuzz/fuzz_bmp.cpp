// The bitmap loader: any file gives either an RGB32 picture within the size cap or an error that names the
// file, and a bitmap is only ever decoded whole: what loads is exactly what Qt's reader makes of it, the
// checks accepted it, and the same bytes cut one short of what its pixels need are refused.
#include "BmpCheck.h"
#include "PictureCheck.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file;
    if (!file.set(data, size)) return 0;
    const LoadedPicture p = loadPicture(file.path(), PictureUse::Photo);
    fuzz::checkLoaded(p, file.path());
    if (!p.ok()) return 0;

    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.startsWith("BM")) return 0; // a JPEG: fuzz_jpeg's business
    const BmpCheck check = checkBmp(bytes);
    FUZZ_CHECK(check.ok);
    FUZZ_CHECK(check.width == p.image.width() && check.height == p.image.height());
    FUZZ_CHECK(check.dataEnd > 0 && check.dataEnd <= qint64(size));
    FUZZ_CHECK(!checkBmp(bytes.left(check.dataEnd - 1)).ok);
    // Pixel for pixel as Qt decodes it (within Qt's own default allocation limit, where fromData works),
    // a decode Qt finishes without a word.
    fuzz::checkQtWouldGuess(p, bytes, "bmp");
    if (qint64(p.image.width()) * p.image.height() <= 4'000'000)
        FUZZ_CHECK(p.image == QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32));
    return 0;
}
