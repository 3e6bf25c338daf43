// The HEIF/HEIC decoder (libheif): any bytes give either an RGB32 picture within the size cap or an error
// that names the file.
#include "HeifLoader.h"
#include "PictureCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = QStringLiteral("fuzz-input");
    const LoadedPicture p = decodeHeif(bytes, name);
    fuzz::checkLoaded(p, name);
    return 0;
}
