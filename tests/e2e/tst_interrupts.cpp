// The command line interrupted at each stage, against kestrova-unit on a pseudo-terminal: the job stops as
// the window's stop does, the unit gets the closing commands ("DN", "X" and "DM", "K"), no file is left
// (a capture stops acknowledging and leaves FILE as it was), and the run ends with 128 + the signal. A second
// signal ends the run at once with the device given up; a reader that goes away (`| head -1`) never ends the
// run before the unit is closed.
//
// The photo's stop sequence waits linkSettings().stopWaitMs, so the photo rows run the front end in this
// process with that wait shrunk; a real signal reaches it through the same signal thread as the program's
// (installed by main below, before any other thread exists).
#include "InputFile.h"
#include "Interrupts.h"
#include "Protocol.h"
#include "UnitProcess.h"

#include <QImage>

#include <atomic>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kStopping = QStringLiteral("中断しています");
constexpr int kStreamTimeoutMs = 1000;

// Lines of a file that contain text.
int countLines(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        n += line.contains(text);
    return n;
}

// The unit's command lines after the first one equal to `from`.
QList<QByteArray> linesFrom(const e2e::UnitProcess& unit, const QByteArray& from) {
    const QList<QByteArray> all = unit.lines();
    const qsizetype at = all.indexOf(from);
    return at < 0 ? QList<QByteArray>() : all.mid(at);
}

// The built program, started; the caller waits and signals.
struct Started {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    /// trace: where the run keeps its own wire trace (none when empty).
    bool start(const QString& address, const QStringList& args, const QString& cwd,
               const QString& trace = {}) {
        process->setWorkingDirectory(cwd);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("KESTROVA_DEVICE"));
        env.remove(QStringLiteral("KESTROVA_TRACE"));
        if (!trace.isEmpty()) env.insert(QStringLiteral("KESTROVA_TRACE"), trace);
        process->setProcessEnvironment(env);
        process->start(e2e::cliProgram(), QStringList{QStringLiteral("--device"), address} + args);
        return process->waitForStarted(10000);
    }
    void signal(int s) { ::kill(pid_t(process->processId()), s); }
    bool finished(int ms) { return process->waitForFinished(ms); }
};

// The wire trace's clock (CLOCK_MONOTONIC, shared by every process), in microseconds.
uint64_t monotonicMicros() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

// The command lines a program's own wire trace shows it sending after a moment, without their preamble.
QList<QByteArray> commandsSentAfter(const QString& tracePath, uint64_t micros) {
    QFile f(tracePath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> sent;
    for (const QByteArray& record : f.readAll().split('\n')) {
        // "<µs> -> <count> <bytes>", a command line's CR written \r.
        const QList<QByteArray> fields = record.split(' ');
        if (fields.size() < 4 || fields[1] != "->" || fields[0].toULongLong() <= micros) continue;
        const QByteArray bytes = record.mid(fields[0].size() + fields[1].size() + fields[2].size() + 3);
        if (bytes.startsWith(CommandPreamble) && bytes.endsWith("\\r"))
            sent << bytes.mid(CommandPreambleLength).chopped(2);
    }
    return sent;
}

// Waits (bounded) for a condition while the process runs.
bool waitFor(const std::function<bool()>& condition, int limitMs = e2e::kRunLimitMs) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > limitMs) return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

class TestInterrupts : public QObject {
    Q_OBJECT

    QTemporaryDir work_;
    QString photo_, part_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(e2e::unitProgram()), qPrintable(e2e::unitProgram()));
        QVERIFY2(QFileInfo::exists(e2e::cliProgram()), qPrintable(e2e::cliProgram()));
        registerLinkBackends();
        const QImage picture = e2e::testPhoto();
        photo_ = work_.filePath(QStringLiteral("photo.bmp"));
        QVERIFY(picture.save(photo_, "BMP"));
        part_ = work_.filePath(QStringLiteral("part.bmp"));
        QVERIFY(picture.copy(0, 0, 640, 480).save(part_, "BMP"));
    }

    void init() { resetCliInterrupts(); }

    // The photo, in this process: at the announcement (the unit has not answered "D1" yet) and mid-stream.
    void photo_data() {
        QTest::addColumn<QStringList>("unitArgs");
        QTest::addColumn<QByteArray>("stage"); ///< what the unit's trace must show before the signal
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("signal");
        QTest::newRow("announcement, SIGINT")
            << QStringList{"--latency-ms", "300"} << QByteArray("D1\\r") << 1 << SIGINT;
        QTest::newRow("mid-stream, SIGINT")
            << QStringList{"--byte-rate", "100000"} << QByteArray(" block ") << 100 << SIGINT;
        QTest::newRow("mid-stream, SIGTERM")
            << QStringList{"--byte-rate", "100000"} << QByteArray(" block ") << 100 << SIGTERM;
    }

    void photo() {
        QFETCH(QStringList, unitArgs);
        QFETCH(QByteArray, stage);
        QFETCH(int, count);
        QFETCH(int, signal);
        QTemporaryDir cwd;
        const QString trace = cwd.filePath(QStringLiteral("unit.trace"));
        e2e::UnitProcess unit;
        // The unit gives the cut stream up well before the stop wait ends and "DN" comes, yet late enough
        // that a slow (checked) build's pause between two blocks is not taken for the end of the stream.
        static_assert(kStreamTimeoutMs + 400 < e2e::kShortWaitMs);
        QVERIFY(unit.start(unitArgs + QStringList{"--stream-timeout-ms", QString::number(kStreamTimeoutMs),
                                                  "--trace", trace}));

        std::atomic<bool> sent{false}, done{false};
        std::thread watcher([&] {
            while (!done && countLines(trace, stage) < count)
                QThread::msleep(5);
            if (done) return;
            ::kill(::getpid(), signal); // to the process: the signal thread takes it, as in the program
            sent = true;
        });
        const e2e::CliRun run = e2e::runHere(unit.address(), {"photo", "1", photo_}, work_.path());
        done = true;
        watcher.join();
        QVERIFY2(sent, qPrintable(QStringLiteral("the run ended before the stage was reached (exit %1): %2")
                                      .arg(run.exitCode)
                                      .arg(run.err)));
        QCOMPARE(run.exitCode, interruptExitStatus(signal));
        QVERIFY2(run.err.contains(QStringLiteral("ダウンロードを中断しました")), qPrintable(run.err));
        // The unit still answered: "DN" closes the download, "K" the link; nothing else after the stop.
        QTRY_COMPARE(linesFrom(unit, "D1"), (QList<QByteArray>{"D1", "DN", "K"}));
        const e2e::CliRun slots = e2e::runProgram(unit.address(), {"slots"}, cwd.path());
        QVERIFY2(slots.out.startsWith("1 empty\n"), qPrintable(slots.out)); // nothing half-sent was kept
    }

    // History and part writes, the built program against a real signal.
    void program_data() {
        QTest::addColumn<QStringList>("unitArgs");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("stage"); ///< in the unit's trace before the signal
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QList<QByteArray>>("closing"); ///< the unit's last command lines
        QTest::addColumn<QString>("message");

        // 10 ms each way: an exchange takes longer than the signal thread of a loaded machine takes to run.
        const QStringList history{"--mode", "data", "--latency-ms", "10"};
        const QList<QByteArray> historyClose{"X", "DM", "K"};
        const QString historyStopped = QStringLiteral("計測データ転送を中断しました");
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            QTest::addRow("mid-history, signal %d", s)
                << history << QStringList{"history", "."} << QByteArray(CommandPreamble) + "N" << 100 << s
                << historyClose << historyStopped;
        const QString partStopped = QStringLiteral("ダウンロード中断しました");
        QTest::newRow("mid-part") << QStringList{"--byte-rate", "100000"}
                                  << QStringList{"write-part", "0", "@PART"} << QByteArray(" block ") << 100
                                  << SIGINT << QList<QByteArray>{"K"} << partStopped;
        QTest::newRow("mid-font") << QStringList{"--byte-rate", "100000"}
                                  << QStringList{"write-font", "@FONT"} << QByteArray(" block ") << 100
                                  << SIGINT << QList<QByteArray>{"K"} << partStopped;
    }

    void program() {
        QFETCH(QStringList, unitArgs);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, stage);
        QFETCH(int, count);
        QFETCH(int, signal);
        QFETCH(QList<QByteArray>, closing);
        QFETCH(QString, message);
        QTemporaryDir cwd;
        const QString font = cwd.filePath(QStringLiteral("kelfont.fontbin"));
        {
            QFile f(font);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(400000, '\x01')); // not text: the trace shows its blocks as blocks
        }
        args.replaceInStrings(QStringLiteral("@PART"), part_);
        args.replaceInStrings(QStringLiteral("@FONT"), font);
        const QString trace = work_.filePath(QStringLiteral("unit-%1.trace").arg(QTest::currentDataTag()));
        e2e::UnitProcess unit;
        QVERIFY(unit.start(unitArgs + QStringList{"--trace", trace}));

        const QString cliTrace = work_.filePath(QStringLiteral("cli-%1.trace").arg(QTest::currentDataTag()));
        Started cli;
        QVERIFY(cli.start(unit.address(), args, cwd.path(), cliTrace));
        QVERIFY2(waitFor([&] { return countLines(trace, stage) >= count; }), "the stage was never reached");
        QVERIFY2(cli.process->state() == QProcess::Running, "the run ended before the stage was reached");
        // What the run sends after the signal is read from its own trace by time, so that this process being
        // held up between a look at the unit and the signal cannot count earlier requests as later ones.
        const uint64_t signalledAt = monotonicMicros();
        cli.signal(signal);
        QVERIFY2(cli.finished(e2e::kRunLimitMs), "hung after the signal");
        QCOMPARE(cli.process->exitStatus(), QProcess::NormalExit); // never killed by the signal itself
        QCOMPARE(cli.process->exitCode(), interruptExitStatus(signal));
        QVERIFY2(QString::fromUtf8(cli.process->readAllStandardError()).contains(message),
                 qPrintable(message));
        // The closing commands end the log; before them at most the request that was in flight.
        QTRY_COMPARE(unit.lines().mid(unit.lines().size() - closing.size()), closing);
        const QList<QByteArray> after = commandsSentAfter(cliTrace, signalledAt);
        QVERIFY2(after.size() <= closing.size() + 2, after.join(' ').constData());
        QCOMPARE(after.mid(after.size() - closing.size()), closing);
        // No file of the transfer: a script gets all three or none.
        QCOMPARE(e2e::filesIn(cwd.path()), QStringList{QStringLiteral("kelfont.fontbin")});
    }

    // The capture: no "K" after the signal, FILE keeps what it held, nothing temporary is left.
    void capture_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }

    void capture() {
        QFETCH(int, signal);
        QTemporaryDir cwd;
        const QString file = cwd.filePath(QStringLiteral("screen.bmp"));
        const QByteArray old("the capture of yesterday");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        // A slow link (each piece about 1 s): the screen is far from complete when the signal comes, and
        // the program sees it long before the unit could have sent another piece.
        const QString trace = work_.filePath(QStringLiteral("capture-%1.trace").arg(signal));
        e2e::UnitProcess unit;
        QVERIFY(unit.start({"--latency-ms", "500", "--trace", trace}));
        Started cli;
        QVERIFY(cli.start(unit.address(), {"capture", file}, cwd.path()));
        const QByteArray ack = QByteArray(CommandPreamble) + "K\\r";
        QVERIFY2(waitFor([&] { return countLines(trace, ack) >= 3; }), "the capture never got going");
        QVERIFY2(cli.process->state() == QProcess::Running, "the run ended before the signal");
        const qsizetype acksBefore = unit.lines().count("K");
        cli.signal(signal);
        QVERIFY2(cli.finished(e2e::kRunLimitMs), "hung after the signal");
        QCOMPARE(cli.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.process->exitCode(), interruptExitStatus(signal));
        const QString err = QString::fromUtf8(cli.process->readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("キャプチャを中断しました")), qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("キャプチャ完了しました")), qPrintable(err));
        QCOMPARE(cli.process->readAllStandardOutput(), QByteArray()); // no path: nothing was written
        // After the signal at most the acknowledgement that was already on its way, then the closing "K".
        QTRY_VERIFY(unit.lines().endsWith("K"));
        QVERIFY2(unit.lines().count("K") <= acksBefore + 2, qPrintable(QString::number(acksBefore)));
        QVERIFY(unit.lines().count("K") < proto::ScreenBytes / proto::CapturePiece);
        QCOMPARE(e2e::filesIn(cwd.path()), QStringList{QStringLiteral("screen.bmp")});
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), old);
    }

    // A photo or part file on a file system that hangs (held at its open by the seam, as a hung network
    // mount holds read()): the signal ends the wait at once, the run ends with 128 + the signal and nothing
    // of the unit is touched. The reading thread is let go afterwards.
    void readThatHangs_data() {
        QTest::addColumn<QStringList>("args"); ///< "@" stands for the held file
        QTest::addColumn<int>("signal");
        QTest::newRow("photo, SIGINT") << QStringList{"photo", "1", "@"} << SIGINT;
        QTest::newRow("photo, SIGTERM") << QStringList{"photo", "1", "@"} << SIGTERM;
        QTest::newRow("write-part, SIGTERM") << QStringList{"write-part", "0", "@"} << SIGTERM;
    }
    void readThatHangs() {
        QFETCH(QStringList, args);
        QFETCH(int, signal);
        const QString held = args.last() == "@" && args[0] == "photo" ? photo_ : part_;
        args.replaceInStrings(QStringLiteral("@"), held);
        std::atomic<bool> entered{false}, release{false}, left{false};
        setFileOpenHook([&](const QString& path) {
            if (path != held) return;
            entered = true;
            for (int i = 0; i < 6000 && !release; ++i)
                QThread::msleep(10);
            left = true;
        });
        std::atomic<bool> done{false};
        std::thread watcher([&] {
            while (!done && !entered)
                QThread::msleep(5);
            if (!done) ::kill(::getpid(), signal); // to the process: the signal thread takes it
        });
        QElapsedTimer t;
        t.start();
        QTemporaryDir cwd;
        const e2e::CliRun run = e2e::runHere(QStringLiteral("tty:/nonexistent/unit"), args, cwd.path());
        const qint64 ms = t.elapsed();
        done = true;
        watcher.join();
        const bool wasEntered = entered;
        release = true;
        QVERIFY(waitFor([&] { return left || !wasEntered; }, 10000));
        setFileOpenHook({});
        QVERIFY2(wasEntered, qPrintable(run.err));
        QCOMPARE(run.exitCode, interruptExitStatus(signal));
        QVERIFY2(ms < 10000, qPrintable(QString::number(ms))); // not the 60 s the seam holds the file
        QVERIFY2(run.err.contains(QStringLiteral("読み込みを中止しました")), qPrintable(run.err));
        QCOMPARE(e2e::filesIn(cwd.path()), QStringList());
    }

    // A second signal ends the run at once (not after the photo's 20 s stop wait), with the device given
    // up: the next program opens it straight away.
    void secondSignalEndsAtOnce() {
        const QString trace = work_.filePath(QStringLiteral("second.trace"));
        e2e::UnitProcess unit;
        QVERIFY(unit.start({"--byte-rate", "100000", "--trace", trace}));
        Started cli;
        QVERIFY(cli.start(unit.address(), {"photo", "1", photo_}, work_.path()));
        QVERIFY(waitFor([&] { return countLines(trace, " block ") >= 50; }));
        cli.signal(SIGINT);
        QByteArray err;
        QVERIFY(waitFor([&] {
            cli.process->waitForReadyRead(10);
            err += cli.process->readAllStandardError();
            return err.contains(kStopping.toUtf8());
        }));
        QElapsedTimer t;
        t.start();
        cli.signal(SIGINT);
        QVERIFY2(cli.finished(5000), "a second signal must end the run at once");
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(cli.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.process->exitCode(), interruptExitStatus(SIGINT));
        QVERIFY(!unit.received("DN"));
        const e2e::CliRun status = e2e::runProgram(unit.address(), {"status"}, work_.path());
        QVERIFY2(!status.err.contains("in use"), qPrintable(status.err));
        QCOMPARE(status.exitCode, 0);
    }

    // Nobody reads standard output any more: the run still closes the unit, then ends with 141 (SIGPIPE).
    void closedOutput() {
        e2e::UnitProcess unit;
        QVERIFY(unit.start({}));
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        ::close(fds[0]); // the reader is gone before the first line
        const QByteArray program = QFile::encodeName(e2e::cliProgram());
        const QByteArray address = unit.address().toLatin1();
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::execl(program.constData(), program.constData(), "--device", address.constData(), "slots",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        int status = 0;
        QVERIFY(waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
        QVERIFY2(WIFEXITED(status), "killed by SIGPIPE");
        QCOMPARE(WEXITSTATUS(status), interruptExitStatus(SIGPIPE));
        QTRY_COMPARE(linesFrom(unit, "E"), (QList<QByteArray>{"E", "K"}));
    }

    // As a user types it: the first line, and the unit closed whatever head does meanwhile.
    void headOne() {
        e2e::UnitProcess unit;
        QVERIFY(unit.start({}));
        QProcess sh;
        sh.start(QStringLiteral("bash"),
                 {"-c", QStringLiteral("'%1' --device '%2' slots | head -1; echo \"status ${PIPESTATUS[0]}\"")
                            .arg(e2e::cliProgram(), unit.address())});
        QVERIFY(sh.waitForFinished(e2e::kRunLimitMs));
        const QString out = QString::fromUtf8(sh.readAllStandardOutput());
        QVERIFY2(out.startsWith("1 ") && out.count('\n') == 2, qPrintable(out));
        QVERIFY2(out.contains("status 0") || out.contains("status 141"), qPrintable(out));
        QTRY_COMPARE(linesFrom(unit, "E"), (QList<QByteArray>{"E", "K"}));
    }
};

int main(int argc, char* argv[]) {
    installCliInterrupts(); // before QCoreApplication or any other thread
    QCoreApplication app(argc, argv);
    TestInterrupts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_interrupts.moc"
