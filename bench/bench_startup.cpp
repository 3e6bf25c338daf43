// Start-up: from starting the program's process to its splash on screen (offscreen platform), with the unit
// on a pseudo-terminal so that the opening sequence runs as on a real unit. The splash's 500 ms fade and the
// first exchange with the unit come after and are not counted. Best and median of N runs; prints one
// Markdown table row: | measure | Kestrova | floor | ratio | CPU of wall |
//   bench_startup [--runs N]
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString beside(const QString& relative) {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../" + relative);
}

// One start: milliseconds to the splash, or -1.
double startOnce(const QString& address) {
    QTemporaryDir runtime; // the single-instance lock of this run
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KESTROVA_TRACE_STARTUP", "1");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.remove("KESTROVA_DEVICE");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setReadChannel(QProcess::StandardError); // where the program reports its splash
    const double started = monotonicSeconds();
    p.start(beside("app/kestrova"), {"--device", address});
    double shown = -1;
    while (shown < 0 && p.waitForReadyRead(10000)) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine();
            const qsizetype at = line.indexOf("splash shown at monotonic ");
            if (at >= 0) shown = line.mid(at + 26).split(' ').value(0).toDouble();
        }
    }
    p.kill();
    p.waitForFinished(5000);
    return shown < 0 ? -1 : (shown - started) * 1e3;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() >= 3 && args[1] == "--runs" ? std::max(1, args[2].toInt()) : 7;

    QProcess unit;
    unit.start(beside("unit/kestrova-unit"), {});
    if (!unit.waitForStarted(10000)) return 1;
    while (!unit.canReadLine() && unit.waitForReadyRead(10000)) {
    }
    const QString address = QString::fromLatin1(unit.readLine()).trimmed();

    std::vector<double> ms;
    startOnce(address); // the first start fills the disk cache; not counted
    for (int i = 0; i < runs; ++i) {
        const double t = startOnce(address);
        if (t < 0) {
            std::fprintf(stderr, "the program did not report its splash\n");
            return 1;
        }
        ms.push_back(t);
    }
    unit.terminate();
    unit.waitForFinished(5000);
    std::sort(ms.begin(), ms.end());
    std::printf("| start-up to the splash, offscreen (%d runs: best, median) | %.0f ms, %.0f ms | | | |\n",
                runs, ms.front(), ms[ms.size() / 2]);
    return 0;
}
