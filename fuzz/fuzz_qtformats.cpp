// The PNG, WebP and TIFF loader (Qt's plugins behind our structure checks): any bytes give either an RGB32
// picture within the size cap or an error that names the file. The first byte picks the format the bytes
// are read as, so that a mutation that breaks the signature still reaches the checks of each format.
#include "PictureCheck.h"
#include "QtFormatLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const ImageFormat formats[] = {ImageFormat::Png, ImageFormat::WebP, ImageFormat::Tiff};
    const ImageFormat format = formats[data[0] % 3];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString name = QStringLiteral("fuzz-input");
    const LoadedPicture p = loadQtFormatBytes(bytes, name, format, (data[0] & 4) != 0);
    fuzz::checkLoaded(p, name);
    return 0;
}
