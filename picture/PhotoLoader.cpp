#include "PhotoLoader.h"

#include "FileNames.h"
#include "FileReasons.h"
#include "HeifLoader.h"
#include "ImageFormat.h"
#include "InputFile.h"
#include "JpegDecoder.h"
#include "PictureFile.h"
#include "QtFormatLoader.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

namespace {

// No real photo within MaxPicturePixels comes near this; a bigger file is not read into memory.
constexpr qint64 kMaxCompressedFileBytes = MaxPicturePixels * 8;
// The largest uncompressed bitmap within MaxPicturePixels (32 bits a pixel), with room for its headers.
constexpr qint64 kMaxBitmapFileBytes = MaxPicturePixels * 4 + (1 << 20);

// The one decoder of a format for a use: the bytes (moved in, so that it may let them go early), the file's
// display name, and where to put the orientation and the date taken it finds (null: the picture stays as
// stored and Exif is not read).
struct Decoder {
    qint64 maxFileBytes = 0;
    std::function<LoadedPicture(QByteArray, const QString&, int*, QDateTime*)> decode; ///< empty: not read
};

Decoder decoderFor(ImageFormat format, PictureUse use) {
    const ImageFormatInfo& info = imageFormatInfo(format);
    switch (use == PictureUse::Photo ? info.photo : info.part) {
    case PictureDecoder::Jpeg:
        return {kMaxCompressedFileBytes,
                [](QByteArray bytes, const QString& name, int* orientation, QDateTime* taken) {
                    return decodeJpeg(bytes, name, orientation, taken);
                }};
    case PictureDecoder::Bitmap:
        return {kMaxBitmapFileBytes, [](QByteArray bytes, const QString& name, int*, QDateTime*) {
                    return decodeBmp(std::move(bytes), name);
                }};
    case PictureDecoder::QtPhoto:
        return {kMaxCompressedFileBytes,
                [format](QByteArray bytes, const QString& name, int* orientation, QDateTime* taken) {
                    return decodeQtFormat(std::move(bytes), name, format, orientation, taken);
                }};
    case PictureDecoder::QtPart:
        // Part pictures have always been read by whatever reader Qt has for them.
        if (qtReadsPart(format))
            return {kMaxBitmapFileBytes, [format](QByteArray bytes, const QString& name, int*, QDateTime*) {
                        return decodeQtPart(std::move(bytes), name, format);
                    }};
        break;
    case PictureDecoder::Heif:
        return {kMaxCompressedFileBytes, [](QByteArray bytes, const QString& name, int*, QDateTime* taken) {
                    return decodeHeif(bytes, name, taken);
                }};
    case PictureDecoder::None:
        break;
    }
    return {};
}

LoadedPicture failed(const QString& name, const QString& why) {
    LoadedPicture r;
    r.error = pictureError(name, why);
    return r;
}

// A format we recognise but do not read for this use: named, not reported as a broken picture.
LoadedPicture unreadFormat(const QString& name, ImageFormat format, bool empty) {
    if (format == ImageFormat::Unknown)
        return failed(name,
                      QStringLiteral("画像の形式が分かりません (%1 のどれでもありません%2)")
                          .arg(photoFormatNames(), empty ? QStringLiteral("。空のファイルです") : QString()));
    return failed(name, QStringLiteral("%1 形式の画像には対応していません (%2 を選んでください)")
                            .arg(imageFormatName(format), photoFormatNames()));
}

// The whole of an open file, read (not mapped: a file cut short by someone else while we decode must not
// bring the program down). False with r->error set when it cannot be read or is larger than maxBytes.
bool readWhole(QFile& file, const QString& name, qint64 maxBytes, QByteArray* bytes, LoadedPicture* r) {
    const qint64 size = file.size();
    if (size > maxBytes) {
        *r = tooLargePicture(name, QStringLiteral("%1 バイト").arg(size));
        return false;
    }
    bytes->resize(size);
    if (bytes->size() != size || (size > 0 && file.read(bytes->data(), size) != size)) {
        traceFileDetail(name, file.errorString());
        r->error = pictureError(name, fileReasonText(FileReason::Unreadable));
        return false;
    }
    return true;
}

// What the reading thread hands over: the bytes and their decoder, or the failure.
struct FileRead {
    LoadedPicture r;
    QByteArray bytes;
    Decoder decoder;
    bool ready = false;
};

// Opens and reads the file: everything that may wait on a file system.
void readPictureFile(const QString& path, const QString& name, PictureUse use, FileRead* read) {
    QFile file(path);
    QString why;
    if (!openRegularFile(file, &why)) {
        read->r = failed(name, why);
        return;
    }
    // The first bytes come through the file's buffer, so the read below takes them from there.
    const ImageFormat format = sniffImageFormat(file.peek(ImageFormatSniffBytes));
    read->decoder = decoderFor(format, use);
    if (!read->decoder.decode) {
        read->r = unreadFormat(name, format, file.size() == 0);
        return;
    }
    read->ready = readWhole(file, name, read->decoder.maxFileBytes, &read->bytes, &read->r);
}

} // namespace

LoadedPicture loadPicture(const QString& path, PictureUse use, const std::function<bool()>& abandon) {
    // The name as messages show it: a byte that is not UTF-8 written \xNN (FileNames.h).
    const QString name = readableFileName(QDir::toNativeSeparators(path));
    // Opened and read on a thread of its own when the caller can stop waiting: a file system that hangs
    // then holds that thread only.
    const auto read = std::make_shared<FileRead>();
    if (!runAbandonable([read, path, name, use] { readPictureFile(path, name, use, read.get()); }, abandon)) {
        LoadedPicture stopped = failed(name, QStringLiteral("読み込みを中止しました"));
        stopped.stopped = true;
        return stopped;
    }
    if (!read->ready) return std::move(read->r);
    // The bytes go to the decoder and are gone before the picture is turned: at most the file and the
    // picture, or the picture and its upright copy, are in memory at once.
    int orientation = 1;
    QDateTime taken;
    const bool photo = use == PictureUse::Photo;
    LoadedPicture r = read->decoder.decode(std::move(read->bytes), name, photo ? &orientation : nullptr,
                                           photo ? &taken : nullptr);
    r = turnUpright(std::move(r), orientation, name);
    if (r.ok()) r.taken = taken;
    return r;
}
