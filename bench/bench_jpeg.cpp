// Opening a 24-megapixel photo: our loader against djpeg decoding the same file, best of N runs each.
// Then the main window's 200 % view of it (nearest-pixel scaling, as the zoom builds it), best of N.
// Prints Markdown table rows: | measure | Kestrova | djpeg | ratio | CPU of wall |
//   bench_jpeg [--runs N] [FILE.jpg]     (without FILE a 6000 x 4000 test photo is made first)
//   bench_jpeg --make FILE.jpg           (only writes that test photo)
#include "PhotoLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000; // 24 megapixels, a common camera size
constexpr int kDefaultRuns = 5;

// A photo-like picture: smooth gradients, some structure and a little grain, so that the file has the
// coefficient density of a camera picture rather than of a flat test card.
bool makePhoto(const QString& path) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) return false;
    jpeg_stdio_dest(&c, out);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(kWidth) * 3);
    uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const double wave = 40.0 * std::sin(x * 0.013) * std::cos(y * 0.021);
            JSAMPLE* p = &row[size_t(x) * 3];
            p[0] = JSAMPLE(std::clamp(int(x * 200 / kWidth + wave) + grain + 20, 0, 255));
            p[1] = JSAMPLE(std::clamp(int(y * 200 / kHeight - wave) + grain + 30, 0, 255));
            p[2] = JSAMPLE(std::clamp(int(((x / 50 + y / 50) % 2) * 60 + wave) + grain + 90, 0, 255));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = kDefaultRuns;
    if (args.size() >= 2 && args[0] == QLatin1String("--runs")) {
        runs = std::max(1, args[1].toInt());
        args = args.mid(2);
    }

    if (args.size() == 2 && args[0] == QLatin1String("--make")) return makePhoto(args[1]) ? 0 : 1;

    QTemporaryDir dir;
    QString path = args.value(0);
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("photo24mp.jpg"));
        if (!makePhoto(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    qint64 ours = -1;
    QImage picture;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        LoadedPicture p = loadPicture(path, PictureUse::Photo);
        const qint64 ms = t.elapsed();
        if (!p.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(p.error));
            return 1;
        }
        if (ours < 0 || ms < ours) ours = ms;
        picture = std::move(p.image);
    }

    qint64 zoom = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const QImage view = picture.scaled(picture.width() * 2, picture.height() * 2, Qt::IgnoreAspectRatio,
                                           Qt::FastTransformation);
        const qint64 ms = t.elapsed();
        if (view.isNull()) {
            std::fprintf(stderr, "no memory for the 200 %% view\n");
            return 1;
        }
        if (zoom < 0 || ms < zoom) zoom = ms;
    }
    const int zoomWidth = picture.width() * 2, zoomHeight = picture.height() * 2;
    picture = QImage();

    qint64 reference = -1;
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        std::fprintf(stderr, "djpeg not found (Debian package libjpeg-turbo-progs)\n");
    } else {
        for (int i = 0; i < runs; ++i) {
            QProcess proc;
            QElapsedTimer t;
            t.start();
            proc.start(djpeg, {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path});
            if (!proc.waitForFinished(60000) || proc.exitCode() != 0) {
                std::fprintf(stderr, "djpeg failed: %s\n", proc.readAllStandardError().constData());
                return 1;
            }
            const qint64 ms = t.elapsed();
            if (reference < 0 || ms < reference) reference = ms;
        }
    }

    const QString ratio =
        reference > 0 ? QString::number(double(ours) / double(reference), 'f', 2) : QStringLiteral("n/a");
    std::printf("| open %s JPEG (%d runs, best) | %lld ms | %s | %s | |\n",
                args.isEmpty() ? "24 MP" : qPrintable(QFileInfo(path).fileName()), runs, ours,
                reference >= 0 ? qPrintable(QString::number(reference) + QStringLiteral(" ms (djpeg)"))
                               : "n/a",
                qPrintable(ratio));
    std::printf("| zoom it to 200 %% (%d x %d, nearest pixel) | %lld ms | | | |\n", zoomWidth, zoomHeight,
                zoom);
    return 0;
}
