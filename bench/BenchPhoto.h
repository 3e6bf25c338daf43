#pragma once
// The photo the benchmarks open: smooth gradients, some structure and a little grain, so that a file of it
// has the coefficient density of a camera picture rather than of a flat test card.

#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace bench {

/// The next pixel of a w x h photo, row by row; seed starts at 1.
inline QRgb photoPixel(int x, int y, int w, int h, uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    const int grain = int(seed >> 28) - 8;
    const double wave = 40.0 * std::sin(x * 0.013) * std::cos(y * 0.021);
    return qRgb(std::clamp(int(qint64(x) * 200 / w + wave) + grain + 20, 0, 255),
                std::clamp(int(qint64(y) * 200 / h - wave) + grain + 30, 0, 255),
                std::clamp(int(((x / 50 + y / 50) % 2) * 60 + wave) + grain + 90, 0, 255));
}

inline QImage makePicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    uint32_t seed = 1;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = photoPixel(x, y, w, h, seed);
    }
    return img;
}

/// The photo as a JPEG, written row by row: a 100-megapixel picture is never held whole.
inline bool makeJpeg(const QString& path, int w, int h, int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) return false;
    jpeg_stdio_dest(&c, out);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(w) * 3);
    uint32_t seed = 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = photoPixel(x, y, w, h, seed);
            row[size_t(x) * 3] = JSAMPLE(qRed(p));
            row[size_t(x) * 3 + 1] = JSAMPLE(qGreen(p));
            row[size_t(x) * 3 + 2] = JSAMPLE(qBlue(p));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(out) == 0;
}

} // namespace bench
