/*
 * Decodes the primary image of a HEIF file held in memory into a QImage, using libheif. The data
 * passes from context to image handle to decoded pixels, and each stage can end the load with an
 * error text instead of an image. Size is checked both before decoding and on the decoded result.
 * The libheif objects are held by unique_ptr, so every early return releases them.
 */
#include "HeifLoader.h"

#include "PictureFile.h"

#include <libheif/heif.h>

#include <memory>

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// Puts the library's own message in parentheses after what; a null message leaves them empty.
LoadedPicture heifFailed(const QString& path, const QString& what, const heif_error& e) {
    LoadedPicture r;
    r.error = pictureError(
        path, QStringLiteral("%1 (%2)").arg(what, QString::fromUtf8(e.message ? e.message : "")));
    return r;
}

} // namespace

LoadedPicture loadHeifBytes(const QByteArray& bytes, const QString& path) {
    const QString damaged = QStringLiteral("HEIF 形式のデータが途中で切れているか壊れています");
    std::unique_ptr<heif_context, ContextFree> ctx(heif_context_alloc());
    if (!ctx) return tooLargePicture(path, QStringLiteral("HEIF"));
    // The context refers to the caller's bytes instead of copying them, so bytes must stay
    // unchanged until ctx is gone at the end of this function.
    heif_error e = heif_context_read_from_memory_without_copy(ctx.get(), bytes.constData(),
                                                              size_t(bytes.size()), nullptr);
    if (e.code != heif_error_Ok) return heifFailed(path, damaged, e);

    heif_image_handle* rawHandle = nullptr;
    e = heif_context_get_primary_image_handle(ctx.get(), &rawHandle);
    // Owned before the error check, so that a handle is released on the failure path too; a null
    // one is never passed to the deleter.
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    if (e.code != heif_error_Ok) return heifFailed(path, QStringLiteral("HEIF データに画像がありません"), e);

    // The declared size, before anything is decoded; a turn by the picture's own rotation keeps the area.
    const int w = heif_image_handle_get_width(handle.get()), h = heif_image_handle_get_height(handle.get());
    // Multiplied in 64 bits, since 60000 x 60000 is 3.6 billion and would overflow an int.
    if (w <= 0 || h <= 0 || qint64(w) * h > MaxPicturePixels)
        return tooLargePicture(path, QStringLiteral("%1 x %2").arg(w).arg(h));

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    options->ignore_transformations = 0; // rotation and mirroring as the picture says
    options->convert_hdr_to_8bit = 1;    // phones store 10 bits
    options->strict_decoding = 1;        // missing data is an error, not a grey picture
    heif_image* rawImage = nullptr;
    // Interleaved output has 4 bytes a pixel with alpha and 3 without, which the steps of the copy
    // loops below must match.
    e = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    if (e.code == heif_error_Memory_allocation_error)
        return tooLargePicture(path, QStringLiteral("%1 x %2").arg(w).arg(h));
    if (e.code != heif_error_Ok || !image) return heifFailed(path, damaged, e);

    // Read again from the decoded image, because a quarter turn swaps the sides: 4000 x 3000
    // becomes 3000 x 4000.
    const int ow = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int oh = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || ow <= 0 || oh <= 0 || qint64(ow) * oh > MaxPicturePixels)
        return heifFailed(
            path, damaged,
            heif_error{heif_error_Decoder_plugin_error, heif_suberror_Unspecified, "no pixels"});
    QImage out = newPicture(ow, oh);
    if (out.isNull()) return tooLargePicture(path, QStringLiteral("%1 x %2").arg(ow).arg(oh));
    for (int y = 0; y < oh; ++y) {
        // Rows are stride bytes apart, which can be more than the pixels fill, so each row start
        // is computed rather than continued from the row before.
        const uint8_t* in = pixels + qsizetype(y) * stride;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (alpha) {
            // Adding 127 rounds the division to the nearest value: 200 at alpha 128 gives 25727 /
            // 255 = 100. Alpha 255 keeps the colour, alpha 0 gives black, and qRgb makes the
            // result opaque.
            for (int x = 0; x < ow; ++x, in += 4) // laid on black
                dst[x] = qRgb((in[0] * in[3] + 127) / 255, (in[1] * in[3] + 127) / 255,
                              (in[2] * in[3] + 127) / 255);
        } else {
            for (int x = 0; x < ow; ++x, in += 3)
                dst[x] = qRgb(in[0], in[1], in[2]);
        }
    }
    LoadedPicture r;
    r.image = std::move(out);
    return r;
}
