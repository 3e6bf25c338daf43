// Photo preparation: a zoom step on a 24-megapixel photo to the repainted view (averaged reductions); the
// frame's 640 x 360 taken for the stream at each step; opening a 24-megapixel PNG
// and HEIC against the libraries' own tools on the same files (pngtopnm, heif-convert); dithering 640 x 360;
// and the peak memory of kestrova-cli photo --zoom 200 and of a view at 200 % on a 100-megapixel JPEG.
// Prints Markdown table rows: | measure | Kestrova | reference | ratio | CPU of wall |
//   bench_photos [--runs N] [--cli PATH_TO_KESTROVA_CLI]
//   bench_photos --view-rss FILE.jpg     (internal: opens FILE at 200 % in a view, prints its peak RSS in KB)
#include "BenchPhoto.h"
#include "FaceFinder.h"
#include "PhotoLoader.h"
#include "PictureView.h"
#include "Protocol.h"
#include "SlotPicture.h"
#include "UnitColours.h"
#include "ZoomMapping.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

qint64 bestOf(int runs, const std::function<bool()>& work) {
    qint64 best = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!work()) return -1;
        const qint64 ns = t.nsecsElapsed();
        if (best < 0 || ns < best) best = ns;
    }
    return best;
}

// Runs a program once; true when it ran and exited with 0.
bool runTool(const QString& exe, const QStringList& args) {
    QProcess proc;
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.start(exe, args);
    return proc.waitForFinished(120000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

// Our opening and the library's own tool on the same file, best of `runs` each, taken in turns so that a
// machine that gets busier or quieter during the run weighs on both alike. The tool's time is -1 when it
// is missing or fails.
std::pair<qint64, qint64> againstTool(int runs, const std::function<bool()>& ours, const QString& tool,
                                      const QStringList& args) {
    const QString exe = QStandardPaths::findExecutable(tool);
    qint64 bestOurs = -1, bestTool = -1;
    bool toolWorks = !exe.isEmpty();
    for (int i = 0; i < runs; ++i) {
        const qint64 a = bestOf(1, ours);
        if (a < 0) return {-1, -1};
        if (bestOurs < 0 || a < bestOurs) bestOurs = a;
        if (!toolWorks) continue;
        const qint64 b = bestOf(1, [&] { return runTool(exe, args); });
        toolWorks = b >= 0;
        if (!toolWorks)
            bestTool = -1;
        else if (bestTool < 0 || b < bestTool)
            bestTool = b;
    }
    return {bestOurs, bestTool};
}

// A program's peak resident memory (KB) and exit status.
std::pair<long, int> peakRss(const QStringList& command) {
    std::vector<QByteArray> bytes;
    for (const QString& a : command)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return {-1, -1};
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid) return {-1, -1};
    return {ru.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

QString ms(qint64 ns) {
    return QString::number(double(ns) / 1e6, 'f', ns < 10'000'000 ? 2 : 0) + " ms";
}
QString ratio(qint64 a, qint64 b) {
    return a > 0 && b > 0 ? QString::number(double(a) / double(b), 'f', 2) : "n/a";
}

void row(const QString& measure, const QString& ours, const QString& reference = {}, const QString& r = {}) {
    std::printf("| %s | %s | %s | %s | |\n", qPrintable(measure), qPrintable(ours), qPrintable(reference),
                qPrintable(r));
    std::fflush(stdout);
}

// The window's view: a scroll area of the main window's size showing the photo; one step is the mapping
// set and the visible part repainted.
struct View {
    QScrollArea area;
    PictureView* picture = new PictureView;
    View() {
        area.resize(978, 601);
        area.setWidget(picture);
        area.show();
        QCoreApplication::processEvents();
    }
    void zoom(const QImage& photo, const ZoomStep& step) {
        const ViewSize v = zoomedSize(photo.size(), step);
        picture->setZoomed(photo, QSize(int(v.width), int(v.height)));
        paintVisible();
    }
    // What the screen gets: the picture's paint of the part the scroll area shows.
    void paintVisible() {
        const QRect visible = picture->visibleRegion().boundingRect();
        QImage screen(area.viewport()->size(), QImage::Format_RGB32);
        picture->render(&screen, QPoint(), QRegion(visible.isEmpty() ? area.viewport()->rect() : visible));
    }
};

int viewRss(const QString& path) {
    const LoadedPicture p = loadPicture(path, PictureUse::Photo);
    if (!p.ok()) return 1;
    View view;
    view.zoom(p.image, *zoomStepByCode(2));
    view.area.horizontalScrollBar()->setValue(view.area.horizontalScrollBar()->maximum() / 2);
    view.paintVisible();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%ld\n", ru.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == "--view-rss") return viewRss(args[1]);
    int runs = 5;
    QString cli;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--runs") runs = std::max(1, args[i + 1].toInt());
        if (args[i] == "--cli") cli = args[i + 1];
    }
    QTemporaryDir dir;

    // Zoom steps on 24 megapixels: the mapping set and the visible part repainted.
    const QImage photo = bench::makePicture(6000, 4000);
    {
        View view;
        qint64 worst = 0;
        QString worstName;
        for (const ZoomStep& step : ZoomSteps) {
            const qint64 t = bestOf(runs, [&] {
                view.zoom(photo, step);
                return true;
            });
            if (t > worst) worst = t, worstName = step.name;
        }
        const qint64 old = bestOf(std::min(runs, 2), [&] {
            return !photo.scaled(12000, 8000, Qt::IgnoreAspectRatio, Qt::FastTransformation).isNull();
        });
        row(QStringLiteral("zoom step on a 24 MP photo to the repainted view (slowest step: %1 %)")
                .arg(worstName),
            ms(worst), ms(old) + " (the 200 % copy it replaces)", ratio(worst, old));
    }

    // The frame's 640 x 360 for the stream, through the averaging mapping: the slowest step (12.5 % reads
    // 5120 x 2880 photo pixels).
    {
        qint64 worst = 0;
        QString worstName;
        for (const ZoomStep& step : ZoomSteps) {
            const ViewSize v = zoomedSize(photo.size(), step);
            const ZoomMapping mapping(photo.size(), QSize(int(v.width), int(v.height)),
                                      ZoomSampling::Average);
            const QSize slot(proto::PhotoWidth, proto::PhotoHeight);
            const QRect frame(QPoint(int(v.width - slot.width()) / 2, int(v.height - slot.height()) / 2),
                              slot);
            const qint64 t = bestOf(runs, [&] { return !mapping.render(photo, frame).isNull(); });
            if (t > worst) worst = t, worstName = step.name;
        }
        row(QStringLiteral("the frame's 640 x 360 for the stream, averaged (slowest step: %1 %)")
                .arg(worstName),
            ms(worst));
    }

    // The subject the frame and the crops are placed on: faces and the detail centroid, on a 640-wide copy
    // (goal: 150 ms), then each way of filling the slot from the 24 MP photo.
    {
        const qint64 t = bestOf(runs, [&] {
            findSubject(photo);
            return true;
        });
        row(QStringLiteral("faces and detail on a 24 MP photo (on a 640-wide copy; goal 150 ms)"), ms(t),
            QStringLiteral("150 ms"), ratio(t, 150'000'000));
        const PhotoSubject subject = findSubject(photo);
        for (const auto& [name, fill] : {std::pair{"crop", SlotFill::Crop}, std::pair{"pair", SlotFill::Pair},
                                         std::pair{"blur", SlotFill::Blur}}) {
            SlotChoices choices;
            choices.fill = fill;
            const qint64 f = bestOf(
                runs, [&] { return !buildSlotPicture(photo, choices, subject, photo, subject).isNull(); });
            row(QStringLiteral("the slot picture from a 24 MP photo, --fill %1").arg(QLatin1String(name)),
                ms(f));
        }
    }

    // Dithering the 640 x 360 that is sent.
    {
        const QImage frame = photo.copy(1000, 1000, proto::PhotoWidth, proto::PhotoHeight);
        const qint64 t = bestOf(runs * 4, [&] { return !ditherToUnitColours(frame).isNull(); });
        row(QStringLiteral("dither 640 x 360 to 5-6-5 (serpentine error diffusion)"), ms(t));
    }

    // Opening 24 MP PNG and HEIC against the libraries' own tools.
    const QString png = dir.filePath("photo24mp.png"), heic = dir.filePath("photo24mp.heic");
    if (!photo.save(png, "PNG")) return 1;
    QProcess enc;
    enc.start(QStandardPaths::findExecutable("heif-enc"), {"-q", "80", "-o", heic, png});
    if (!enc.waitForFinished(600000) || enc.exitCode() != 0) std::fprintf(stderr, "heif-enc failed\n");
    {
        const auto [ours, tool] =
            againstTool(runs, [&] { return loadPicture(png, PictureUse::Photo).ok(); }, "pngtopnm", {png});
        row("open 24 MP PNG", ms(ours), tool > 0 ? ms(tool) + " (pngtopnm)" : "n/a", ratio(ours, tool));
    }
    if (QFile::exists(heic)) {
        // heif-convert writes y4m, the cheapest of its outputs (no colour conversion, no compression).
        const auto [ours, tool] = againstTool(runs, [&] { return loadPicture(heic, PictureUse::Photo).ok(); },
                                              "heif-convert", {heic, dir.filePath("out.y4m")});
        row("open 24 MP HEIC", ms(ours), tool > 0 ? ms(tool) + " (heif-convert to y4m)" : "n/a",
            ratio(ours, tool));
    }

    // Peak memory at 200 % on 100 megapixels, against the decoded photo (4 bytes a pixel).
    const QString big = dir.filePath("photo100mp.jpg");
    if (bench::makeJpeg(big, 12500, 8000, 85)) {
        const double decodedMb = 12500.0 * 8000 * 4 / (1 << 20);
        if (!cli.isEmpty()) {
            const auto [kb, rc] = peakRss(
                {cli, "--device", "sim", "photo", "1", big, "--frame", "12000,8000", "--zoom", "200"});
            row(QStringLiteral(
                    "peak RSS: kestrova-cli photo --frame 12000,8000 --zoom 200, 100 MP JPEG (exit %1)")
                    .arg(rc),
                QStringLiteral("%1 MB").arg(kb / 1024),
                QStringLiteral("%1 MB decoded").arg(decodedMb, 0, 'f', 0),
                QString::number(kb / 1024.0 / decodedMb, 'f', 2));
        }
        const auto [kb, rc] = peakRss({QCoreApplication::applicationFilePath(), "--view-rss", big});
        row(QStringLiteral("peak RSS: the view at 200 %, 100 MP JPEG (exit %1)").arg(rc),
            QStringLiteral("%1 MB").arg(kb / 1024), QStringLiteral("%1 MB decoded").arg(decodedMb, 0, 'f', 0),
            QString::number(kb / 1024.0 / decodedMb, 'f', 2));
    }
    return 0;
}
