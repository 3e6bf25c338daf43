// Opening a 24-megapixel photo: our loader against djpeg decoding the same file, best of N runs each.
// Prints Markdown table rows: | measure | Kestrova | djpeg | ratio | CPU of wall |
//   bench_jpeg [--runs N] [FILE.jpg]     (without FILE a 6000 x 4000 test photo is made first)
//   bench_jpeg --make FILE.jpg           (only writes that test photo)
#include "BenchPhoto.h"
#include "PhotoLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Times loadPicture and a djpeg process on the same path and reports the smallest wall time of
// each, the run least disturbed by other work. Our loads run inside this process, while each djpeg
// time also covers starting its process and waiting for its exit. A failed load or djpeg run ends
// the program with 1 before the row is printed; a machine without djpeg still gets a row, with n/a
// for its figures.
constexpr int kWidth = 6000, kHeight = 4000; // 24 megapixels, a common camera size
constexpr int kDefaultRuns = 5;

bool makePhoto(const QString& path) {
    return bench::makeJpeg(path, kWidth, kHeight, 90);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = kDefaultRuns;
    if (args.size() >= 2 && args[0] == QLatin1String("--runs")) {
        // toInt gives 0 for text that is no number, so "--runs abc" means one run; with none, ours
        // would stay at -1.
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
        // -1 means no run yet, so a run of 0 ms still counts; 210, 198 and 205 ms leave 198.
        if (ours < 0 || ms < ours) ours = ms;
        // Moved after the clock is read, so freeing the previous picture is not timed.
        picture = std::move(p.image);
    }

    // Lets go of the last picture before djpeg runs, so that the two do not compete for memory.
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

    // A reference of 0 or -1 gives n/a rather than a division by zero or a negative ratio; 300 ms
    // against 200 ms gives 1.50.
    const QString ratio =
        reference > 0 ? QString::number(double(ours) / double(reference), 'f', 2) : QStringLiteral("n/a");
    std::printf("| open %s JPEG (%d runs, best) | %lld ms | %s | %s | |\n",
                args.isEmpty() ? "24 MP" : qPrintable(QFileInfo(path).fileName()), runs, ours,
                reference >= 0 ? qPrintable(QString::number(reference) + QStringLiteral(" ms (djpeg)"))
                               : "n/a",
                qPrintable(ratio));
    return 0;
}
