#include "PictureFile.h"

#include "DecodeWatch.h"
#include "FileReasons.h"
#include "Messages.h"
#include "PictureOrientation.h"
#include "PngCheck.h"

#include <QBuffer>
#include <QImageReader>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = 2u << 20;
constexpr size_t kHugePictureBytes = 8u << 20;

#ifdef Q_OS_LINUX
struct Mapping {
    void* start;
    size_t length;
};

void unmapPicture(void* info) {
    auto* m = static_cast<Mapping*>(info);
    munmap(m->start, m->length);
    delete m;
}
#endif

} // namespace

// Faulting in a 24-megapixel picture 4 KB at a time can cost more than decoding it.
QImage newPicture(int width, int height) {
#ifdef Q_OS_LINUX
    const size_t stride = size_t(width) * 4;
    const size_t bytes = stride * size_t(height);
    if (bytes >= kHugePictureBytes) {
        const size_t length = bytes + kHugePage;
        void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return QImage();
        auto* base = static_cast<uchar*>(raw);
        uchar* start = base + (kHugePage - reinterpret_cast<uintptr_t>(base) % kHugePage) % kHugePage;
        if (start > base) munmap(base, size_t(start - base));
        const size_t kept = (length - size_t(start - base)) / kPage * kPage;
        const size_t tail = length - size_t(start - base) - kept;
        if (tail) munmap(start + kept, tail);
        madvise(start, kept, MADV_HUGEPAGE);
        return QImage(start, width, height, qsizetype(stride), QImage::Format_RGB32, unmapPicture,
                      new Mapping{start, kept});
    }
#endif
    return QImage(width, height, QImage::Format_RGB32);
}

QString pictureError(const QString& name, const QString& what) {
    return name + QLatin1Char('\n') + what;
}

LoadedPicture tooLargePicture(const QString& name, const QString& detail) {
    LoadedPicture r;
    r.tooLarge = true;
    r.error = pictureError(name, msg::PictureTooLarge + QStringLiteral(" (%1)").arg(detail));
    return r;
}

LoadedPicture noMemoryPicture(const QString& name, const QString& detail) {
    LoadedPicture r;
    r.tooLarge = true;
    r.error = pictureError(name, QString::fromUtf8(NoMemoryText) + QStringLiteral(" (%1)").arg(detail));
    return r;
}

LoadedPicture acceptDecoded(LoadedPicture r, const DecodeWatch& watch, QSize declared, const QString& name,
                            const QString& formatName) {
    for (const QString& said : watch.heard())
        traceFileDetail(name, said);
    const bool whole =
        r.ok() && r.error.isEmpty() && watch.quiet() && (!declared.isValid() || r.image.size() == declared);
    if (whole) return r;
    if (r.ok() && r.error.isEmpty() && watch.quiet())
        traceFileDetail(name, QStringLiteral("decoded %1 x %2, the header says %3 x %4")
                                  .arg(r.image.width())
                                  .arg(r.image.height())
                                  .arg(declared.width())
                                  .arg(declared.height()));
    r.image = QImage(); // half a picture is no picture
    if (r.error.isEmpty()) r.error = pictureError(name, fileReasonText(FileReason::Broken, formatName));
    return r;
}

LoadedPicture turnUpright(LoadedPicture loaded, int orientation, const QString& name) {
    if (!loaded.ok() || orientation == 1) return loaded;
    QImage upright = uprightPicture(loaded.image, orientation);
    if (upright.isNull()) return noMemoryPicture(name, QStringLiteral("EXIF の向き %1").arg(orientation));
    loaded.image = std::move(upright);
    return loaded;
}

LoadedPicture decodeWithQt(QByteArray bytes, const QString& name, const QByteArray& plugin,
                           const QString& formatName, int allocationLimitMb, bool sizeRequired) {
    LoadedPicture r;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, plugin);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(allocationLimitMb);
    const auto unreadable = [&] {
        traceFileDetail(name, reader.errorString());
        r.error = pictureError(name, fileReasonText(FileReason::Broken, formatName));
        return r;
    };
    if (plugin == "png") {
        // libpng only warns about short or broken image data, and Qt fills the rows it did not get; what
        // libpng would stop at, it writes to standard error itself. So Qt sees only a PNG checked whole.
        const PngCheck check = checkPng(bytes);
        if (check.width * check.height > MaxPicturePixels)
            return tooLargePicture(name, QStringLiteral("%1 x %2").arg(check.width).arg(check.height));
        if (!check.ok) {
            traceFileDetail(name, check.detail);
            r.error = pictureError(
                name, fileReasonText(check.cutShort ? FileReason::CutShort : FileReason::Broken, formatName));
            return r;
        }
    }
    QSize declared;
    {
        // What the libraries say of the header (an unknown TIFF tag, a PNG's colour profile) is not about
        // the pixels: to the wire trace, and the decode goes on.
        const DecodeWatch header;
        declared = reader.size(); // from the header only
        for (const QString& said : header.heard())
            traceFileDetail(name, said);
    }
    if (!declared.isValid() && sizeRequired) return unreadable();
    if (declared.isValid() && qint64(declared.width()) * declared.height() > MaxPicturePixels)
        return tooLargePicture(name, QStringLiteral("%1 x %2").arg(declared.width()).arg(declared.height()));
    // From here on, every word a library says is about the pixels.
    const DecodeWatch watch;
    const bool read = reader.read(&r.image);
    if (!read) {
        traceFileDetail(name, reader.errorString());
        r.image = QImage(); // the rows Qt had before it gave up, and blank ones after: never sent
    }
    return acceptDecoded(std::move(r), watch, declared, name, formatName);
}
