#include "HeifLoader.h"

#include "DecodeWatch.h"
#include "FileReasons.h"
#include "PictureFile.h"

#include <libheif/heif.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

namespace {

// libheif (and the decoders it loads: libde265, x265, aom, dav1d) is loaded when the first HEIF is opened,
// not at every start: most runs open none, and loading it cost several milliseconds of each start. Once, for
// all threads.
struct Heif {
    decltype(&::heif_context_alloc) context_alloc = nullptr;
    decltype(&::heif_context_free) context_free = nullptr;
    decltype(&::heif_context_get_primary_image_handle) context_get_primary_image_handle = nullptr;
    decltype(&::heif_context_read_from_memory_without_copy) context_read_from_memory_without_copy = nullptr;
    decltype(&::heif_context_set_maximum_image_size_limit) context_set_maximum_image_size_limit = nullptr;
    decltype(&::heif_decode_image) decode_image = nullptr;
    decltype(&::heif_decoding_options_alloc) decoding_options_alloc = nullptr;
    decltype(&::heif_decoding_options_free) decoding_options_free = nullptr;
    decltype(&::heif_image_get_bits_per_pixel) image_get_bits_per_pixel = nullptr;
    decltype(&::heif_image_get_decoding_warnings) image_get_decoding_warnings = nullptr;
    decltype(&::heif_image_get_height) image_get_height = nullptr;
    decltype(&::heif_image_get_plane) image_get_plane = nullptr;
    decltype(&::heif_image_get_width) image_get_width = nullptr;
    decltype(&::heif_image_handle_get_height) image_handle_get_height = nullptr;
    decltype(&::heif_image_handle_get_ispe_height) image_handle_get_ispe_height = nullptr;
    decltype(&::heif_image_handle_get_ispe_width) image_handle_get_ispe_width = nullptr;
    decltype(&::heif_image_handle_get_width) image_handle_get_width = nullptr;
    decltype(&::heif_image_handle_has_alpha_channel) image_handle_has_alpha_channel = nullptr;
    decltype(&::heif_image_handle_release) image_handle_release = nullptr;
    decltype(&::heif_image_release) image_release = nullptr;
    bool ok = false;
};

const Heif& heif() {
    static const Heif table = [] {
        Heif t;
        void* lib = ::dlopen(KESTROVA_LIBHEIF_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!lib) return t;
        bool all = true;
        auto load = [lib, &all](auto& fn, const char* symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, symbol));
            all = all && fn;
        };
        load(t.context_alloc, "heif_context_alloc");
        load(t.context_free, "heif_context_free");
        load(t.context_get_primary_image_handle, "heif_context_get_primary_image_handle");
        load(t.context_read_from_memory_without_copy, "heif_context_read_from_memory_without_copy");
        load(t.context_set_maximum_image_size_limit, "heif_context_set_maximum_image_size_limit");
        load(t.decode_image, "heif_decode_image");
        load(t.decoding_options_alloc, "heif_decoding_options_alloc");
        load(t.decoding_options_free, "heif_decoding_options_free");
        load(t.image_get_bits_per_pixel, "heif_image_get_bits_per_pixel");
        load(t.image_get_decoding_warnings, "heif_image_get_decoding_warnings");
        load(t.image_get_height, "heif_image_get_height");
        load(t.image_get_plane, "heif_image_get_plane");
        load(t.image_get_width, "heif_image_get_width");
        load(t.image_handle_get_height, "heif_image_handle_get_height");
        load(t.image_handle_get_ispe_height, "heif_image_handle_get_ispe_height");
        load(t.image_handle_get_ispe_width, "heif_image_handle_get_ispe_width");
        load(t.image_handle_get_width, "heif_image_handle_get_width");
        load(t.image_handle_has_alpha_channel, "heif_image_handle_has_alpha_channel");
        load(t.image_handle_release, "heif_image_handle_release");
        load(t.image_release, "heif_image_release");
        t.ok = all; // the library stays loaded for the rest of the run
        return t;
    }();
    return table;
}

struct ContextFree {
    void operator()(heif_context* c) const { heif().context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif().image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif().image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif().decoding_options_free(o); }
};

// libheif's words go to the trace; the owner reads whether the file ends early or is damaged.
LoadedPicture heifFailed(const QString& name, const QString& what, const heif_error& e) {
    traceFileDetail(name, QString::fromUtf8(e.message ? e.message : ""));
    LoadedPicture r;
    r.error = pictureError(name, e.subcode == heif_suberror_End_of_data
                                     ? fileReasonText(FileReason::CutShort, QStringLiteral("HEIF"))
                                     : what);
    return r;
}

} // namespace

QSize heifUprightSize(const QByteArray& bytes) {
    if (!heif().ok) return {};
    std::unique_ptr<heif_context, ContextFree> ctx(heif().context_alloc());
    if (!ctx || heif().context_read_from_memory_without_copy(ctx.get(), bytes.constData(),
                                                             size_t(bytes.size()), nullptr)
                        .code != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    const heif_error e = heif().context_get_primary_image_handle(ctx.get(), &rawHandle);
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    if (e.code != heif_error_Ok) return {};
    return QSize(heif().image_handle_get_width(handle.get()), heif().image_handle_get_height(handle.get()));
}

LoadedPicture decodeHeif(const QByteArray& bytes, const QString& name) {
    if (!heif().ok) {
        traceFileDetail(name, QStringLiteral("cannot load " KESTROVA_LIBHEIF_SONAME ": ") +
                                  QString::fromLocal8Bit(::dlerror()));
        LoadedPicture r;
        r.error = pictureError(name, QStringLiteral("HEIF を読むためのライブラリを読み込めませんでした"));
        return r;
    }
    const QString damaged = fileReasonText(FileReason::Broken, QStringLiteral("HEIF"));
    std::unique_ptr<heif_context, ContextFree> ctx(heif().context_alloc());
    if (!ctx) return noMemoryPicture(name, QStringLiteral("HEIF"));
    heif_error e = heif().context_read_from_memory_without_copy(ctx.get(), bytes.constData(),
                                                                size_t(bytes.size()), nullptr);
    if (e.code != heif_error_Ok) return heifFailed(name, damaged, e);

    heif_image_handle* rawHandle = nullptr;
    e = heif().context_get_primary_image_handle(ctx.get(), &rawHandle);
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    if (e.code != heif_error_Ok) return heifFailed(name, QStringLiteral("HEIF データに画像がありません"), e);

    // The declared size, before anything is decoded; a turn by the picture's own rotation keeps the area.
    const int w = heif().image_handle_get_width(handle.get()),
              h = heif().image_handle_get_height(handle.get());
    if (w <= 0 || h <= 0 || qint64(w) * h > MaxPicturePixels)
        return tooLargePicture(name, QStringLiteral("%1 x %2").arg(w).arg(h));

    // The stored size (before the picture's own crop) is what gets decoded. A grid or overlay lays its tiles
    // on a canvas of its own stated size: one larger than the stored size would have a few bytes of file
    // decoded into a huge picture. The limit is on each side; HEVC codes whole blocks (up to 64 pixels)
    // beyond the picture's edge.
    const int iw = heif().image_handle_get_ispe_width(handle.get());
    const int ih = heif().image_handle_get_ispe_height(handle.get());
    if (iw < 0 || ih < 0 || iw > MaxPicturePixels || ih > MaxPicturePixels ||
        qint64(iw) * ih > MaxPicturePixels)
        return tooLargePicture(name, QStringLiteral("%1 x %2").arg(iw).arg(ih));
    constexpr int kCodedBlock = 64;
    heif().context_set_maximum_image_size_limit(ctx.get(), std::max({w, h, iw, ih}) + kCodedBlock + 1);

    const bool alpha = heif().image_handle_has_alpha_channel(handle.get());
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif().decoding_options_alloc());
    options->ignore_transformations = 0; // rotation and mirroring as the picture says
    options->convert_hdr_to_8bit = 1;    // phones store 10 bits
    options->strict_decoding = 1;        // missing data is an error, not a grey picture
    // Four bytes a pixel (alpha 255 where the picture has none), so that the decoded buffer becomes the
    // RGB32 picture in place: no second buffer of the photo's size, no copy.
    heif_image* rawImage = nullptr;
    e = heif().decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                            options.get());
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    if (e.code == heif_error_Memory_allocation_error && e.subcode != heif_suberror_Security_limit_exceeded)
        return noMemoryPicture(name, QStringLiteral("%1 x %2").arg(w).arg(h));
    if (e.code != heif_error_Ok || !image) return heifFailed(name, damaged, e);
    // What the decoder worked around in a picture it still gave (a tile it could not decode, say) was
    // guessed.
    DecodeWatch watch;
    heif_error warnings[8];
    const int warned = heif().image_get_decoding_warnings(image.get(), 0, warnings, 8);
    for (int i = 0; i < warned; ++i)
        watch.hear(QString::fromUtf8(warnings[i].message ? warnings[i].message : "decoding warning"));

    const int ow = heif().image_get_width(image.get(), heif_channel_interleaved);
    const int oh = heif().image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    uint8_t* pixels = heif().image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || ow <= 0 || oh <= 0 || qint64(ow) * oh > MaxPicturePixels ||
        heif().image_get_bits_per_pixel(image.get(), heif_channel_interleaved) != 32 || stride < ow * 4)
        return heifFailed(
            name, damaged,
            heif_error{heif_error_Decoder_plugin_error, heif_suberror_Unspecified, "no pixels"});
    for (int y = 0; y < oh; ++y) { // in place: each pixel's bytes are read before they are written
        uint8_t* p = pixels + qsizetype(y) * stride;
        QRgb v;
        if (alpha) {
            for (int x = 0; x < ow; ++x, p += 4) { // laid on black
                v = qRgb((p[0] * p[3] + 127) / 255, (p[1] * p[3] + 127) / 255, (p[2] * p[3] + 127) / 255);
                std::memcpy(p, &v, sizeof v);
            }
        } else {
            for (int x = 0; x < ow; ++x, p += 4) {
                v = qRgb(p[0], p[1], p[2]);
                std::memcpy(p, &v, sizeof v);
            }
        }
    }
    // The picture keeps libheif's buffer and releases it with the image.
    heif_image* owner = image.release();
    QImage out(
        pixels, ow, oh, stride, QImage::Format_RGB32,
        [](void* info) { heif().image_release(static_cast<heif_image*>(info)); }, owner);
    if (out.isNull()) {
        heif().image_release(owner);
        return noMemoryPicture(name, QStringLiteral("%1 x %2").arg(ow).arg(oh));
    }
    LoadedPicture r;
    r.image = std::move(out);
    // The declared size is the picture's after its own turn, as decoded.
    return acceptDecoded(std::move(r), watch, QSize(w, h), name, QStringLiteral("HEIF"));
}
