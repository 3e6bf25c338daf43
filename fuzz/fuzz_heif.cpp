// The HEIF/HEIC decoder (libheif): any bytes give either an RGB32 picture within the size cap or an error
// that names the file, and a picture has the size its primary image declares.
#include "HeifLoader.h"
#include "PictureCheck.h"

#include <libheif/heif.h>

namespace {

// The primary image's size after its own turn, straight from libheif.
QSize declaredSize(const QByteArray& bytes) {
    QSize size;
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    if (heif_context_read_from_memory_without_copy(ctx, bytes.constData(), size_t(bytes.size()), nullptr)
                .code == heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok)
        size = QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    if (handle) heif_image_handle_release(handle);
    heif_context_free(ctx);
    return size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = QStringLiteral("fuzz-input");
    QDateTime taken; // the Exif block is read from the same hostile file
    const LoadedPicture p = decodeHeif(bytes, name, &taken);
    FUZZ_CHECK(!taken.isValid() || taken.date().year() >= 1900);
    fuzz::checkLoaded(p, name);
    if (p.ok()) fuzz::checkDeclaredSize(p, declaredSize(bytes), false);
    return 0;
}
