#include "PhotoLoader.h"

#include "BmpCheck.h"
#include "FileReasons.h"
#include "HeifLoader.h"
#include "ImageFormat.h"
#include "InputFile.h"
#include "PictureFile.h"
#include "PictureOrientation.h"
#include "QtFormatLoader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
// jpeglib.h (with its configuration) must come first: the message codes of jerror.h depend on it.
#include <jpeglib.h>

#include <jerror.h>

namespace {

// libjpeg's own working memory (a progressive picture keeps every coefficient: up to 8 bytes a pixel).
constexpr long kMaxJpegMemory = long(MaxPicturePixels * 8);
// Qt's reader allocates the whole picture at 4 bytes a pixel; its own default limit is 128 MB.
constexpr int kQtAllocationLimitMb = int((MaxPicturePixels * 4 + (1 << 20) - 1) >> 20);
// No real photo within MaxPicturePixels comes near this; a bigger file is not read into memory.
constexpr qint64 kMaxJpegFileBytes = MaxPicturePixels * 8;
// The largest uncompressed bitmap within MaxPicturePixels (32 bits a pixel), with room for its headers.
constexpr qint64 kMaxBmpFileBytes = MaxPicturePixels * 4 + (1 << 20);
constexpr int kRowsPerRead = 16;

const char* const JpegExtensions[] = {".jpg", ".JPG", ".jpeg", ".JPEG"};

enum class Failure { None, Damaged, TooLarge, TooManyScans, NoImage };

// Everything the libjpeg callbacks touch lives here, outside the frame that calls setjmp.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    Failure failure = Failure::None;
    bool sawEnd = false; ///< the data ran out (a stand-in end marker was given to the decoder)
    char message[JMSG_LENGTH_MAX] = {};
};

JpegJob* jobOf(j_common_ptr c) {
    return static_cast<JpegJob*>(c->client_data);
}

[[noreturn]] void failJob(j_common_ptr c, Failure why) {
    JpegJob* job = jobOf(c);
    job->failure = why;
    // Pixels missing because the file ends early: say so, rather than what the decoder tripped over.
    if (job->sawEnd && (c->err->msg_code == JWRN_HIT_MARKER || c->err->msg_code == JWRN_MUST_RESYNC))
        c->err->msg_code = JWRN_JPEG_EOF;
    (*c->err->format_message)(c, job->message);
    std::longjmp(job->jump, 1);
}

void onError(j_common_ptr c) {
    failJob(c, Failure::Damaged);
}

// Warnings that mean pixels are missing end the decode: a half-grey photo must not reach the unit.
// The others (extra bytes before a marker, odd JFIF or Adobe fields) are common in camera files.
void onMessage(j_common_ptr c, int level) {
    if (level >= 0) return; // trace output
    switch (c->err->msg_code) {
    case JWRN_JPEG_EOF: {
        // The decoder reads ahead, so a one-scan file without its end marker also gets here with every pixel
        // in; if any is missing, the entropy decoder reports it next. In a file of several scans the missing
        // part may be whole scans, which nothing else would report.
        const auto d = reinterpret_cast<j_decompress_ptr>(c);
        jobOf(c)->sawEnd = true;
        if (d->progressive_mode || d->comps_in_scan < d->num_components) failJob(c, Failure::Damaged);
        break;
    }
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
        failJob(c, Failure::Damaged);
    default:
        ++c->err->num_warnings;
        break;
    }
}

void onProgress(j_common_ptr c) {
    if (!c->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > MaxJpegScans) {
        JpegJob* job = jobOf(c);
        job->failure = Failure::TooManyScans;
        std::snprintf(job->message, sizeof job->message, "%d", MaxJpegScans);
        std::longjmp(job->jump, 1);
    }
}

// Runs the decoder; every early end comes back here through longjmp, so this frame holds no object with a
// destructor. The caller destroys the decoder whatever happens.
bool decode(JpegJob& job, const uchar* data, size_t size, bool wantExif, QImage* out, int* orientation) {
    jpeg_decompress_struct& c = job.cinfo;
    if (setjmp(job.jump)) return false;

    jpeg_create_decompress(&c);
    c.client_data = &job;
    c.mem->max_memory_to_use = kMaxJpegMemory;
    jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
    if (wantExif) jpeg_save_markers(&c, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) {
        job.failure = Failure::NoImage;
        return false;
    }
    if (c.image_width == 0 || c.image_height == 0 ||
        qint64(c.image_width) * qint64(c.image_height) > MaxPicturePixels) {
        job.failure = Failure::TooLarge;
        std::snprintf(job.message, sizeof job.message, "%u x %u", c.image_width, c.image_height);
        return false;
    }
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1) *orientation = exifOrientation(m->data, m->data_length);

    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    constexpr J_COLOR_SPACE rgb32 = JCS_EXT_BGRX; // the byte order of QImage::Format_RGB32 in memory
#else
    constexpr J_COLOR_SPACE rgb32 = JCS_EXT_XRGB;
#endif
    c.out_color_space = cmyk ? JCS_CMYK : rgb32;
    c.progress = &job.progress;
    job.progress.progress_monitor = onProgress;
    jpeg_start_decompress(&c);

    const int width = int(c.output_width);
    const int height = int(c.output_height);
    *out = newPicture(width, height);
    if (out->isNull()) {
        job.failure = Failure::TooLarge;
        std::snprintf(job.message, sizeof job.message, "%d x %d", width, height);
        return false;
    }
    uchar* const bits = out->bits();
    const qsizetype stride = out->bytesPerLine();

    if (!cmyk) {
        // Straight into the picture's rows.
        JSAMPROW rows[kRowsPerRead];
        while (int(c.output_scanline) < height) {
            const int first = int(c.output_scanline);
            const int n = std::min(kRowsPerRead, height - first);
            for (int i = 0; i < n; ++i)
                rows[i] = bits + (first + i) * stride;
            if (jpeg_read_scanlines(&c, rows, JDIMENSION(n)) == 0)
                failJob(reinterpret_cast<j_common_ptr>(&c), Failure::Damaged);
        }
    } else {
        // Adobe files store CMYK inverted (as Photoshop writes it); plain ones do not.
        const bool inverted = c.saw_Adobe_marker;
        JSAMPARRAY row =
            (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, JDIMENSION(width) * 4, 1);
        while (int(c.output_scanline) < height) {
            const int y = int(c.output_scanline);
            if (jpeg_read_scanlines(&c, row, 1) == 0)
                failJob(reinterpret_cast<j_common_ptr>(&c), Failure::Damaged);
            const uchar* in = row[0];
            QRgb* dst = reinterpret_cast<QRgb*>(bits + y * stride);
            for (int x = 0; x < width; ++x, in += 4) {
                int cc = in[0], m = in[1], ye = in[2], k = in[3];
                if (!inverted) {
                    cc = 255 - cc;
                    m = 255 - m;
                    ye = 255 - ye;
                    k = 255 - k;
                }
                dst[x] = qRgb((cc * k + 127) / 255, (m * k + 127) / 255, (ye * k + 127) / 255);
            }
        }
    }
    // No jpeg_finish_decompress: every pixel is in, and a missing end marker after them harms nothing.
    return true;
}

// Qt's decode of a bitmap or a part picture, as RGB32 like every picture of the program.
LoadedPicture decodeRgb32WithQt(const QString& path, const QByteArray& bytes, const QByteArray& plugin) {
    LoadedPicture r =
        decodeWithQt(path, bytes, plugin, QString::fromLatin1(plugin.toUpper()), kQtAllocationLimitMb, false);
    if (r.ok() && r.image.format() != QImage::Format_RGB32) {
        const QSize size = r.image.size();
        r.image = r.image.convertToFormat(QImage::Format_RGB32);
        if (r.image.isNull())
            return tooLargePicture(path, QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
    }
    return r;
}

// A bitmap is decoded only when every pixel of it is known (BmpCheck.h).
LoadedPicture loadBmp(QFile& file, const QString& path) {
    LoadedPicture r;
    QByteArray bytes;
    if (!readPictureFile(file, path, kMaxBmpFileBytes, &bytes, &r)) return r;
    const BmpCheck check = checkBmp(bytes);
    if (check.tooLarge) return tooLargePicture(path, check.reason);
    if (!check.ok) {
        r.error =
            pictureError(path, QStringLiteral("BMP 形式の画像として読み取れません (%1)").arg(check.reason));
        return r;
    }
    return decodeRgb32WithQt(path, bytes, "BMP");
}

// A format we recognise but do not read for this use: named, not reported as a broken picture.
LoadedPicture unreadFormat(const QString& path, ImageFormat format) {
    LoadedPicture r;
    r.error =
        format == ImageFormat::Unknown
            ? pictureError(
                  path,
                  QStringLiteral(
                      "画像の形式が分かりません (JPEG、BMP、PNG、WebP、TIFF、HEIF のどれでもありません%1)")
                      .arg(QFileInfo(path).size() == 0 ? QStringLiteral("。空のファイルです") : QString()))
            : pictureError(
                  path,
                  QStringLiteral(
                      "%1 形式の画像には対応していません (JPEG、BMP、PNG、WebP、TIFF、HEIF を選んでください)")
                      .arg(imageFormatName(format)));
    return r;
}

// Part pictures have always been read by whatever reader Qt has for them; the format now comes from the
// content, never from the name.
LoadedPicture loadPartWithQt(QFile& file, const QString& path, ImageFormat format) {
    // Qt's reader of PBM, PGM and PPM answers to any of their names.
    const QByteArray qtName =
        format == ImageFormat::Pnm ? QByteArray("ppm") : imageFormatName(format).toLower().toLatin1();
    if (!QImageReader::supportedImageFormats().contains(qtName)) return unreadFormat(path, format);
    LoadedPicture r;
    QByteArray bytes;
    if (!readPictureFile(file, path, kMaxBmpFileBytes, &bytes, &r)) return r;
    // A part goes into the unit's flash: no more guessed pixels there than in a photo.
    if (!qtFormatContainerWhole(bytes, format)) {
        r.error = pictureError(path, fileReasonText(FileReason::CutShort, imageFormatName(format)));
        return r;
    }
    return decodeRgb32WithQt(path, bytes, qtName);
}

// The newer photo formats: the whole file in memory, then their loader (QtFormatLoader.h, HeifLoader.h).
LoadedPicture loadPhoto(QFile& file, const QString& path,
                        const std::function<LoadedPicture(const QByteArray&, const QString&)>& load) {
    LoadedPicture r;
    QByteArray bytes;
    if (!readPictureFile(file, path, kMaxJpegFileBytes, &bytes, &r)) return r;
    return load(bytes, path);
}

LoadedPicture cannotOpen(const QString& path, const QString& why) {
    LoadedPicture r;
    r.error = pictureError(path, why);
    return r;
}

LoadedPicture decodeJpeg(const QString& path, const QByteArray& bytes, bool applyOrientation) {
    LoadedPicture r;
    const qint64 size = bytes.size();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    if (size < 2) {
        r.error = pictureError(path, QStringLiteral("JPEG 形式の画像ではありません (空のファイル)"));
        return r;
    }

    auto job = std::make_unique<JpegJob>();
    std::memset(&job->cinfo, 0, sizeof job->cinfo);
    job->cinfo.err = jpeg_std_error(&job->errors);
    job->errors.error_exit = onError;
    job->errors.emit_message = onMessage;
    QImage image;
    int orientation = 1;
    const bool ok = decode(*job, data, size_t(size), applyOrientation, &image, &orientation);
    jpeg_destroy_decompress(&job->cinfo);
    if (!ok) {
        const QString detail = QString::fromLocal8Bit(job->message);
        switch (job->failure) {
        case Failure::TooLarge:
            return tooLargePicture(path, detail);
        case Failure::TooManyScans:
            r.error = pictureError(
                path, QStringLiteral("JPEG データのスキャン数が多すぎます (%1 を超えています)").arg(detail));
            break;
        case Failure::NoImage:
            r.error = pictureError(path, QStringLiteral("JPEG データに画像がありません"));
            break;
        default:
            // libjpeg's own words go to the trace; the owner reads which kind of fault it is.
            traceFileDetail(path, detail);
            if (job->cinfo.err->msg_code == JERR_NO_SOI)
                r.error = pictureError(path, QStringLiteral("JPEG 形式の画像ではありません"));
            else
                r.error = pictureError(path, fileReasonText(job->cinfo.err->msg_code == JWRN_JPEG_EOF
                                                                ? FileReason::CutShort
                                                                : FileReason::Broken,
                                                            QStringLiteral("JPEG")));
            break;
        }
        return r;
    }
    if (applyOrientation && orientation != 1) {
        image = uprightPicture(image, orientation);
        if (image.isNull()) return tooLargePicture(path, QStringLiteral("EXIF の向き %1").arg(orientation));
    }
    r.image = std::move(image);
    return r;
}

} // namespace

bool IsJpegExtension(const QString& ext) {
    for (const char* e : JpegExtensions)
        if (ext == QLatin1String(e)) return true;
    return false;
}

QString fileExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

LoadedPicture loadJpegFile(const QString& path, bool applyOrientation) {
    QFile file(path);
    QString why;
    if (!openRegularFile(file, &why)) return cannotOpen(path, why);
    LoadedPicture r;
    QByteArray bytes;
    if (!readPictureFile(file, path, kMaxJpegFileBytes, &bytes, &r)) return r;
    return decodeJpeg(path, bytes, applyOrientation);
}

LoadedPicture loadPicture(const QString& path, PictureUse use) {
    QFile file(path);
    QString why;
    if (!openRegularFile(file, &why)) return cannotOpen(path, why);
    const ImageFormat format = sniffImageFormat(file.peek(ImageFormatSniffBytes));
    switch (format) {
    case ImageFormat::Jpeg: {
        LoadedPicture r;
        QByteArray bytes;
        if (!readPictureFile(file, path, kMaxJpegFileBytes, &bytes, &r)) return r;
        return decodeJpeg(path, bytes, use == PictureUse::Photo);
    }
    case ImageFormat::Bmp:
        return loadBmp(file, path);
    case ImageFormat::Png:
    case ImageFormat::Tiff:
    case ImageFormat::WebP:
        if (use == PictureUse::Part) return loadPartWithQt(file, path, format);
        return loadPhoto(file, path, [format](const QByteArray& bytes, const QString& p) {
            return loadQtFormatBytes(bytes, p, format, true);
        });
    case ImageFormat::Heif:
        if (use == PictureUse::Part) return unreadFormat(path, format);
        return loadPhoto(file, path, loadHeifBytes);
    case ImageFormat::Gif:
    case ImageFormat::Ico:
    case ImageFormat::Pnm:
        if (use == PictureUse::Part) return loadPartWithQt(file, path, format);
        return unreadFormat(path, format);
    case ImageFormat::Avif:
    case ImageFormat::JpegXl:
    case ImageFormat::Psd:
    case ImageFormat::Unknown:
        break;
    }
    return unreadFormat(path, format);
}
