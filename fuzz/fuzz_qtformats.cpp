// The PNG, WebP and TIFF decoder (Qt's plugins behind our structure checks): any bytes give either an RGB32
// picture within the size cap or an error that names the file. The first byte picks the format the bytes
// are read as, so that a mutation that breaks the signature still reaches the checks of each format. A
// picture that loads has every pixel its header declares: no rows made up for data that was not there (a
// PNG is loaded only when its image data checks out whole, and Qt's reader decodes the same bytes without
// failing or a word).
#include "ImageFormat.h"
#include "PictureCheck.h"
#include "PictureFile.h"
#include "PngCheck.h"
#include "QtFormatLoader.h"

#include <QBuffer>
#include <QImageReader>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The formats Qt's readers decode as photos, in the format table's order (scripts/fuzz.sh seeds them so).
    static const std::vector<ImageFormat> formats = photoFormatsDecodedBy(PictureDecoder::QtPhoto);
    // Bits 0-1 pick the format (3 reads as PNG too), bit 2 the orientation: the seeds' 04, 05, 06.
    const ImageFormat format = formats[(data[0] & 3) % formats.size()];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString name = QStringLiteral("fuzz-input");
    const bool turn = (data[0] & 4) != 0;
    int orientation = 1;
    QDateTime taken; // the Exif date is read from the same hostile chunk or directory
    const LoadedPicture p = turnUpright(
        decodeQtFormat(bytes, name, format, turn ? &orientation : nullptr, turn ? &taken : nullptr),
        orientation, name);
    fuzz::checkLoaded(p, name);
    FUZZ_CHECK(!taken.isValid() || taken.date().year() >= 1900);
    if (p.ok()) {
        if (format == ImageFormat::Png) FUZZ_CHECK(checkPng(bytes).ok);
        const QByteArray plugin(imageFormatInfo(format).qtPlugin);
        QSize declared;
        {
            const DecodeWatch header;
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            declared = QImageReader(&buffer, plugin).size();
        }
        fuzz::checkDeclaredSize(p, declared, turn);
        fuzz::checkQtWouldGuess(p, bytes, plugin);
    }
    return 0;
}
