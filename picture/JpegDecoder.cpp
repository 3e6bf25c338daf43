#include "JpegDecoder.h"

#include "DecodeWatch.h"
#include "FileReasons.h"
#include "PictureFile.h"
#include "PictureOrientation.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
// jpeglib.h (with its configuration) must come first: the message codes of jerror.h depend on it.
#include <jpeglib.h>

#include <jerror.h>

namespace {

// libjpeg's own working memory (a progressive picture keeps every coefficient: up to 8 bytes a pixel).
constexpr long kMaxJpegMemory = long(MaxPicturePixels * 8);
constexpr int kRowsPerRead = 16;

enum class Failure { None, Damaged, TooLarge, NoMemory, TooManyScans, NoImage };

// Everything the libjpeg callbacks touch lives here, outside the frame that calls setjmp.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    Failure failure = Failure::None;
    bool sawEnd = false; ///< the data ran out (a stand-in end marker was given to the decoder)
    QSize declared;      ///< the size the frame header gives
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

// Every warning about the data ends the decode: a half-grey photo must not reach the unit. What stays are the
// warnings about the file's labels, common in camera files and harmless to the pixels (an unknown JFIF
// version or Adobe transform code, a broken colour profile), and bytes skipped between the header's segments
// or before the end marker, where no pixel is lost.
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
    case JWRN_EXTRANEOUS_DATA: {
        // Between the header's segments, or after the last pixel: nothing of the picture was skipped.
        // Between scans or restart intervals, coded data was.
        const auto d = reinterpret_cast<j_decompress_ptr>(c);
        if (d->input_scan_number > 0 && c->err->msg_parm.i[1] != int(JPEG_EOI)) failJob(c, Failure::Damaged);
        ++c->err->num_warnings;
        break;
    }
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
        ++c->err->num_warnings;
        break;
    default:
        failJob(c, Failure::Damaged);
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
bool decode(JpegJob& job, const uchar* data, size_t size, bool wantExif, QImage* out, int* orientation,
            QDateTime* taken) {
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
    // The first Exif segment alone: XMP and extension segments share APP1, and a second Exif copy (some
    // editors add one) does not overrule the first.
    job.declared = QSize(int(c.image_width), int(c.image_height));
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && isExifSegment(m->data, m->data_length)) {
            *orientation = exifOrientation(m->data, m->data_length);
            *taken = exifChunkDateTaken(m->data, m->data_length);
            break;
        }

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
        job.failure = Failure::NoMemory;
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

} // namespace

LoadedPicture decodeJpeg(const QByteArray& bytes, const QString& name, int* orientation, QDateTime* taken) {
    LoadedPicture r;
    const qint64 size = bytes.size();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    if (size < 2) {
        r.error = pictureError(name, QStringLiteral("JPEG 形式の画像ではありません (空のファイル)"));
        return r;
    }

    auto job = std::make_unique<JpegJob>();
    std::memset(&job->cinfo, 0, sizeof job->cinfo);
    job->cinfo.err = jpeg_std_error(&job->errors);
    job->errors.error_exit = onError;
    job->errors.emit_message = onMessage;
    QImage image;
    int found = 1;
    QDateTime foundTaken;
    const DecodeWatch watch;
    const bool ok = decode(*job, data, size_t(size), orientation != nullptr, &image, &found, &foundTaken);
    jpeg_destroy_decompress(&job->cinfo);
    if (!ok) {
        const QString detail = QString::fromLocal8Bit(job->message);
        switch (job->failure) {
        case Failure::TooLarge:
            return tooLargePicture(name, detail);
        case Failure::NoMemory:
            return noMemoryPicture(name, detail);
        case Failure::TooManyScans:
            r.error = pictureError(
                name, QStringLiteral("JPEG データのスキャン数が多すぎます (%1 を超えています)").arg(detail));
            break;
        case Failure::NoImage:
            r.error = pictureError(name, QStringLiteral("JPEG データに画像がありません"));
            break;
        default:
            // libjpeg's own words go to the trace; the owner reads which kind of fault it is.
            traceFileDetail(name, detail);
            if (job->cinfo.err->msg_code == JERR_NO_SOI)
                r.error = pictureError(name, QStringLiteral("JPEG 形式の画像ではありません"));
            else
                r.error = pictureError(name, fileReasonText(job->cinfo.err->msg_code == JWRN_JPEG_EOF
                                                                ? FileReason::CutShort
                                                                : FileReason::Broken,
                                                            QStringLiteral("JPEG")));
            break;
        }
        return r;
    }
    if (orientation) *orientation = found;
    if (taken) *taken = foundTaken;
    r.image = std::move(image);
    return acceptDecoded(std::move(r), watch, job->declared, name, QStringLiteral("JPEG"));
}
