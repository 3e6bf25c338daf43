// The JPEG decoder on damaged, truncated and hostile bytes: it either gives an RGB32 picture of the size
// the file declares (turned by its orientation) or an error that names the file, never both, never a crash.
#include "JpegDecoder.h"
#include "PictureCheck.h"
#include "PictureFile.h"

#include <QBuffer>
#include <QImageReader>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString name = QStringLiteral("fuzz-input");
    // The first byte chooses between a photo (EXIF orientation applied) and a part picture (as stored).
    const bool photo = data[0] & 1;
    int orientation = 1;
    QDateTime taken; // the Exif date is read from the same hostile segment
    const LoadedPicture p = turnUpright(
        decodeJpeg(bytes, name, photo ? &orientation : nullptr, photo ? &taken : nullptr), orientation, name);
    fuzz::checkLoaded(p, name);
    FUZZ_CHECK(!taken.isValid() || taken.date().year() >= 1900);
    if (p.ok()) {
        // The frame header's size, as Qt's reader reads it.
        const DecodeWatch header;
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        fuzz::checkDeclaredSize(p, QImageReader(&buffer, "jpeg").size(), photo);
    }
    return 0;
}
