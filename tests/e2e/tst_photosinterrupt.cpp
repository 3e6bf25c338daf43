// `kestrova-cli photos FOLDER` stopped by a signal while the second slot is being sent, against kestrova-unit
// on a pseudo-terminal: the first slot stays, the download in flight is closed as a stopped one ("DN" after
// the stop, nothing kept), the run ends with 128 + the signal, and only the stored photo is remembered.
//
// The stop sequence waits linkSettings().stopWaitMs, so the front end runs in this process with that wait
// shrunk; the signal reaches it through the same signal thread as the program's (installed by main below).
#include "Interrupts.h"
#include "PhotoFolder.h"
#include "UnitProcess.h"

#include <QImage>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kStreamTimeoutMs = 1000;

int countLines(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        n += line.contains(text);
    return n;
}

} // namespace

class TestPhotosInterrupt : public QObject {
    Q_OBJECT
    QTemporaryDir work_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(e2e::unitProgram()), qPrintable(e2e::unitProgram()));
        QVERIFY2(QFileInfo::exists(e2e::cliProgram()), qPrintable(e2e::cliProgram()));
        registerLinkBackends();
    }
    void init() { resetCliInterrupts(); }

    void secondSlot_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }
    void secondSlot() {
        QFETCH(int, signal);
        QTemporaryDir cwd;
        const QString folder = cwd.filePath("photos");
        QVERIFY(QDir().mkpath(folder));
        QStringList files;
        for (int i = 0; i < 4; ++i) {
            QImage photo = e2e::testPhoto();
            photo.invertPixels(); // unlike any other photo of the folder
            files << QDir(folder).filePath(QStringLiteral("%1.bmp").arg(i));
            QVERIFY(photo.mirrored(i & 1, i & 2).save(files.last(), "BMP"));
        }
        qputenv("XDG_STATE_HOME", cwd.filePath("state").toLocal8Bit());

        const QString trace = cwd.filePath(QStringLiteral("unit.trace"));
        e2e::UnitProcess unit;
        static_assert(kStreamTimeoutMs + 400 < e2e::kShortWaitMs);
        QVERIFY(unit.start({"--byte-rate", "400000", "--stream-timeout-ms", QString::number(kStreamTimeoutMs),
                            "--trace", trace}));

        // The signal once the second slot's blocks are going out: "D2" received, then blocks after it.
        std::atomic<bool> sent{false}, done{false};
        std::thread watcher([&] {
            while (!done && !unit.received("D2"))
                QThread::msleep(5);
            const int before = countLines(trace, " block ");
            while (!done && countLines(trace, " block ") < before + 20)
                QThread::msleep(5);
            if (done) return;
            ::kill(::getpid(), signal);
            sent = true;
        });
        const e2e::CliRun run = e2e::runHere(unit.address(), {"photos", folder}, cwd.path());
        done = true;
        watcher.join();
        QVERIFY2(sent, qPrintable(QStringLiteral("the run ended before the second slot (exit %1): %2")
                                      .arg(run.exitCode)
                                      .arg(run.err)));
        QCOMPARE(run.exitCode, interruptExitStatus(signal));
        QVERIFY2(run.err.contains(QStringLiteral("ダウンロードを中断しました")), qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("1 %1\n").arg(files[0]));
        // Slot 2's download closed as a stopped one, then the link; nothing after it.
        const QList<QByteArray> lines = unit.lines();
        QTRY_COMPARE(unit.lines().mid(unit.lines().indexOf("D2")), (QList<QByteArray>{"D2", "DN", "K"}));
        QVERIFY(lines.contains("D1"));
        const e2e::CliRun slots = e2e::runProgram(unit.address(), {"slots"}, cwd.path());
        QCOMPARE(slots.out, QStringLiteral("1 photo\n2 empty\n3 empty\n4 empty\n"));
        // Only what was stored counts as shown: the next run starts at the second photo.
        QCOMPARE(shownInFolder(QFileInfo(folder).canonicalFilePath()), QStringList{"0.bmp"});
    }
};

int main(int argc, char* argv[]) {
    installCliInterrupts(); // before QCoreApplication or any other thread
    QCoreApplication app(argc, argv);
    TestPhotosInterrupt test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_photosinterrupt.moc"
