// kestrova-cli: the built program against a unit played by the test on a pseudo-terminal, and the parts
// that need no unit (usage, progress bar) in-process.
#include "Backends.h"
#include "Cli.h"
#include "DeviceAddress.h"
#include "Flags.h"
#include "LinkSettings.h"
#include "Messages.h"
#include "ProgressPrinter.h"
#include "SharedFlags.h"
#include "SimBackend.h"
#include "TtyDriver.h"
#include "VirtualUnit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers command lines on the master side of a pseudo-terminal as the unit would. The test keeps a raw
// slave descriptor open so the master never sees a hang-up when the program closes its side.
class FakeUnit {
public:
    static constexpr char kHangUp[] = "<hang up>";       ///< as an answer: pull the cable instead
    static constexpr char kMarker[] = "<test marker>\r"; ///< written by the test, never by the program

    explicit FakeUnit(QMap<QByteArray, QByteArray> answers) : answers_(std::move(answers)) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        path_ = QString::fromLocal8Bit(::ptsname(master_));
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        server_ = std::thread([this] { serve(); });
    }
    ~FakeUnit() {
        stop_ = true;
        if (server_.joinable()) server_.join();
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    bool ok() const { return slave_ >= 0; }
    QString address(const QString& query = QStringLiteral("?vid=0x0403&pid=0x6001")) const {
        return QStringLiteral("tty:") + path_ + query;
    }
    /// The command lines received, preamble removed.
    QList<QByteArray> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    /// Every command line sent before now (the program has ended): a marker written behind them through the
    /// test's own side of the pseudo-terminal comes out after them, so once it has been read nothing sent
    /// earlier is still on its way. Waits for it with a bound.
    QList<QByteArray> receivedUntilNow() {
        // After a hang-up the unit reads nothing more (the write then fails): what it has is all there is.
        [[maybe_unused]] const ssize_t n = ::write(slave_, kMarker, sizeof kMarker - 1);
        const bool settled = QTest::qWaitFor(
            [this] {
                std::lock_guard lock(mutex_);
                return markerSeen_ || hungUp_;
            },
            10000);
        std::lock_guard lock(mutex_);
        markerSeen_ = false;
        return settled ? received_ : QList<QByteArray>{"<marker lost>"};
    }

private:
    void serve() {
        QByteArray pending;
        while (!stop_ && master_ >= 0) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
            char buf[256];
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r <= 0) continue;
            pending.append(buf, r);
            for (qsizetype cr; (cr = pending.indexOf('\r')) >= 0;) {
                QByteArray line = pending.left(cr);
                pending.remove(0, cr + 1);
                if (line.startsWith(CommandPreamble)) line.remove(0, CommandPreambleLength);
                {
                    std::lock_guard lock(mutex_);
                    if (line == QByteArrayView(kMarker).chopped(1)) {
                        markerSeen_ = true;
                        continue;
                    }
                    received_.append(line);
                }
                const QByteArray answer = answers_.value(line);
                if (answer == kHangUp) {
                    ::close(master_);
                    master_ = -1;
                    std::lock_guard lock(mutex_);
                    hungUp_ = true;
                    break;
                }
                if (!answer.isEmpty() && ::write(master_, answer.constData(), size_t(answer.size())) < 0)
                    return;
            }
        }
    }

    QMap<QByteArray, QByteArray> answers_;
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::thread server_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QList<QByteArray> received_;
    bool markerSeen_ = false, hungUp_ = false; ///< under mutex_
};

struct Run {
    int exitCode = -1;
    QString out, err;
};

// Runs the built program; tests run from <build>/tests, the program is <build>/cli/kestrova-cli.
Run runProgram(const QStringList& args, const QString& envDevice = QString()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KESTROVA_DEVICE"));
    if (!envDevice.isEmpty()) env.insert(QStringLiteral("KESTROVA_DEVICE"), envDevice);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/kestrova-cli"), args);
    Run run;
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit) return run;
    run.exitCode = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

QStringList withAddress(QStringList args, const QString& address) {
    args.replaceInStrings(QStringLiteral("@"), address);
    return args;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        registerLinkBackends();
        registerSimBackend();
        QVERIFY2(QFileInfo(QCoreApplication::applicationDirPath() + "/../cli/kestrova-cli").isExecutable(),
                 "kestrova-cli is not built");
    }

    void init() {
        resetSharedFlags();
        linkSettings() = LinkSettings{};
    }

    void status_data() {
        QTest::addColumn<QStringList>("args");  // "@" stands for the fake unit's address
        QTest::addColumn<QString>("envDevice"); // KESTROVA_DEVICE, "@" likewise
        QTest::addColumn<QString>("query");     // the identity the address declares
        QTest::addColumn<QByteArray>("answer"); // to "A0"
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QList<QByteArray>>("sent");

        const QStringList viaOption{"--device", "@", "status"};
        const QString unit = "?vid=0x0403&pid=0x6001";
        const QList<QByteArray> asked{"A0", "K"};
        QTest::newRow("photo frame") << viaOption << "" << unit << QByteArray("P\r\n") << 0 << "photo-frame\n"
                                     << "" << asked;
        QTest::newRow("data transfer")
            << viaOption << "" << unit << QByteArray("D\r\n") << 0 << "data-transfer\n"
            << "" << asked;
        QTest::newRow("neither") << viaOption << "" << unit << QByteArray("X\r\n") << 1 << "neither\n"
                                 << msg::SetScreen << asked;
        QTest::newRow("busy") << viaOption << "" << unit << QByteArray("W\r\n") << 1 << "busy\n"
                              << msg::UnitBusy << asked;
        QTest::newRow("error screen") << viaOption << "" << unit << QByteArray("E\r\n") << 1 << "error\n"
                                      << "" << asked;
        QTest::newRow("demo") << viaOption << "" << unit << QByteArray("S\r\n") << 1 << "demo\n"
                              << "" << asked;
        QTest::newRow("address from the environment")
            << QStringList{"status"} << "@" << unit << QByteArray("D\r\n") << 0 << "data-transfer\n"
            << "" << asked;
        QTest::newRow("option wins over the environment")
            << QStringList{"--device=@", "status"} << "tty:/dev/null" << unit << QByteArray("P\r\n") << 0
            << "photo-frame\n"
            << "" << asked;
        QTest::newRow("another product id") << viaOption << ""
                                            << "?vid=0x0403&pid=0x6015" << QByteArray("P\r\n") << 3 << ""
                                            << msg::WrongUnit << QList<QByteArray>{};
        QTest::newRow("no identity declared")
            << viaOption << ""
            << "" << QByteArray("P\r\n") << 3 << "" << msg::WrongUnit << QList<QByteArray>{};
        QTest::newRow("cable pulled") << viaOption << "" << unit << QByteArray(FakeUnit::kHangUp) << 3 << ""
                                      << msg::UsbError << QList<QByteArray>{"A0"};
        // The reader takes any other line for the photo frame; status names a screen only for its letter
        // and shows anything else as it came.
        const QString noScreen = "kestrova-cli: the unit's answer to \"A0\" names no screen";
        QTest::newRow("unknown letter")
            << viaOption << "" << unit << QByteArray("Z\r\n") << 3 << "unknown \"Z\"\n"
            << noScreen << asked;
        QTest::newRow("a word that starts with P")
            << viaOption << "" << unit << QByteArray("PX\r\n") << 3 << "unknown \"PX\"\n"
            << noScreen << asked;
        QTest::newRow("empty line") << viaOption << "" << unit << QByteArray("\r\n") << 3 << "unknown \"\"\n"
                                    << noScreen << asked;
        QTest::newRow("garbage") << viaOption << "" << unit << QByteArray("#$%\"\\ok\r\n") << 3
                                 << "unknown \"#$%\\\"\\\\ok\"\n"
                                 << noScreen << asked;
        QTest::newRow("line noise") << viaOption << "" << unit << QByteArray("\x01\x7f\xfe\x1b[2J\t\r\n", 10)
                                    << 3 << "unknown \"\\x01\\x7f\\xfe\\x1b[2J\\t\"\n"
                                    << noScreen << asked;
        QTest::newRow("P and a NUL") << viaOption << "" << unit << QByteArray("P\0x\r\n", 5) << 3
                                     << "unknown \"P\\x00x\"\n"
                                     << noScreen << asked;
    }

    void status() {
        QFETCH(QStringList, args);
        QFETCH(QString, envDevice);
        QFETCH(QString, query);
        QFETCH(QByteArray, answer);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QList<QByteArray>, sent);

        FakeUnit unit({{"A0", answer}});
        QVERIFY(unit.ok());
        const QString address = unit.address(query);
        const Run run = runProgram(withAddress(args, address), envDevice.replace("@", address));
        QVERIFY2(run.exitCode == exitCode,
                 qPrintable(QString("exit %1, stderr: %2").arg(run.exitCode).arg(run.err)));
        QCOMPARE(run.out, out);
        if (err.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.startsWith(err + "\n"), qPrintable(run.err));
        // The last line may still be on its way through the pseudo-terminal when the program has ended.
        QCOMPARE(unit.receivedUntilNow(), sent);
    }

    void deviceInUse() {
        FakeUnit unit({{"A0", "P\r\n"}});
        QVERIFY(unit.ok());
        std::string error;
        auto holder = createDriver(unit.address().toStdString(), &error);
        QCOMPARE(holder->open(0), FT_OK); // the window holds the unit
        const Run run = runProgram({"--device", unit.address(), "status"});
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.startsWith(msg::ConnectUnit + "\n"), qPrintable(run.err));
        QVERIFY2(run.err.contains("device in use"), qPrintable(run.err));
        QVERIFY(unit.receivedUntilNow().isEmpty());
    }

    void noDevice_data() {
        QTest::addColumn<QString>("device"); // empty: the default, auto
        QTest::addColumn<QString>("detail");
        QTest::newRow("auto finds no unit") << ""
                                            << "ttyUSB";
        QTest::newRow("missing tty") << "tty:/dev/ttyUSB-none?vid=0x0403&pid=0x6001"
                                     << "No such file";
        QTest::newRow("not a tty") << "tty:/dev/null?vid=0x0403&pid=0x6001"
                                   << "is not a tty";
    }

    void noDevice() {
        QFETCH(QString, device);
        QFETCH(QString, detail);
        if (device.isEmpty() && !findFtdiTtys().empty()) QSKIP("an FTDI tty is attached to this machine");
        const Run run =
            runProgram(device.isEmpty() ? QStringList{"status"} : QStringList{"--device", device, "status"});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(msg::ConnectUnit + "\n"), qPrintable(run.err));
        QVERIFY2(run.err.contains(detail), qPrintable(run.err));
    }

    void badUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        QTest::newRow("nothing") << QStringList{} << "no verb";
        QTest::newRow("unknown verb") << QStringList{"stat"} << "unknown verb stat";
        QTest::newRow("unknown option") << QStringList{"--dev", "x", "status"} << "unknown option --dev";
        QTest::newRow("device without address") << QStringList{"--device"} << "--device needs an address";
        QTest::newRow("empty device") << QStringList{"--device=", "status"} << "--device needs an address";
        QTest::newRow("extra argument") << QStringList{"status", "now"} << "usage: kestrova-cli";
        QTest::newRow("malformed address")
            << QStringList{"--device", "tty:ttyUSB0", "status"} << "bad device address";
        QTest::newRow("unknown backend")
            << QStringList{"--device", "usb:0", "status"} << "unknown device address";
        // An option that would be ignored is a mistake: a fitted photo has no zoom.
        QTest::newRow("zoom without frame")
            << QStringList{"--device", "sim", "photo", "1", "p.bmp", "--zoom", "50"}
            << "--zoom needs --frame";
        QTest::newRow("sampling without frame")
            << QStringList{"--device", "sim", "photo", "1", "p.bmp", "--sampling", "drop"}
            << "--sampling needs --frame";
        QTest::newRow("unknown sampling")
            << QStringList{"--device", "sim", "photo", "1", "p.bmp", "--frame", "0,0", "--sampling", "smooth"}
            << "--sampling takes average or drop";
        QTest::newRow("trace without file") << QStringList{"--trace"} << "--trace needs a file";
        // An empty line is no command: refused at once instead of waiting out the reply time-out.
        QTest::newRow("send nothing")
            << QStringList{"--device", "sim", "send", ""} << "send needs a command text";
        QTest::newRow("send nothing after --")
            << QStringList{"--device", "sim", "send", "--", ""} << "send needs a command text";
    }

    void badUsage() {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        const Run run = runProgram(args);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
    }

    void help() {
        const Run run = runProgram({"--help"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, cliUsage());
        for (const char* word : {"status", "--device", "KESTROVA_DEVICE", "--trace", "KESTROVA_TRACE",
                                 "Exit status", "--sampling"})
            QVERIFY2(run.out.contains(word), word);
        QCOMPARE(runProgram({"--version"}).out, QString("kestrova-cli " KESTROVA_VERSION "\n"));
    }

    // In-process, so the reply time-out can be shrunk.
    void timeOutIsAUsbFailure() {
        FakeUnit unit({}); // never answers
        QVERIFY(unit.ok());
        linkSettings().replyTimeoutMs = 200;
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QElapsedTimer t;
        t.start();
        QCOMPARE(runCli({"--device", unit.address(), "status"}, CliOutput{&out, &err, false}), 3);
        QVERIFY(t.elapsed() < 3000);
        QCOMPARE(out.data(), QByteArray());
        QCOMPARE(QString::fromUtf8(err.data()), msg::UsbTimeout + "\n");
        QTRY_COMPARE(unit.received(), (QList<QByteArray>{"A0", "K"}));
    }

    // The same verb against the virtual unit in-process, for every mode it can be set to.
    void statusOfVirtualUnit_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("photo frame") << int(ScreenMode::PhotoFrame) << "photo-frame" << 0;
        QTest::newRow("data transfer") << int(ScreenMode::DataTransfer) << "data-transfer" << 0;
        QTest::newRow("neither") << int(ScreenMode::Neither) << "neither" << 1;
        QTest::newRow("busy") << int(ScreenMode::Busy) << "busy" << 1;
        QTest::newRow("error") << int(ScreenMode::Error) << "error" << 1;
        QTest::newRow("demo") << int(ScreenMode::Demo) << "demo" << 1;
    }

    void statusOfVirtualUnit() {
        QFETCH(int, mode);
        QFETCH(QString, word);
        QFETCH(int, exitCode);
        simUnit().reset();
        simUnit().setMode(ScreenMode(mode));
        linkSettings().replyTimeoutMs = 2000;
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QCOMPARE(runCli({"--device", "sim", "status"}, CliOutput{&out, &err, false}), exitCode);
        QCOMPARE(QString::fromUtf8(out.data()), word + "\n");
    }

    // A trace file that would block (a FIFO nobody reads) or a link planted at its name is refused at once,
    // whether named by the option or the environment; the verb runs without a trace and the link's target
    // is left as it was.
    void traceRefused_data() {
        QTest::addColumn<bool>("fromEnvironment");
        QTest::addColumn<QString>("planted");
        for (const char* planted : {"fifo", "link to a file", "dangling link", "link to a fifo"}) {
            QTest::addRow("--trace, %s", planted) << false << QString::fromLatin1(planted);
            QTest::addRow("KESTROVA_TRACE, %s", planted) << true << QString::fromLatin1(planted);
        }
    }
    void traceRefused() {
        QFETCH(bool, fromEnvironment);
        QFETCH(QString, planted);
        QTemporaryDir dir;
        const QString trace = dir.filePath("trace.log");
        const QString victim = dir.filePath("victim.txt"), fifo = dir.filePath("victim.fifo");
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kept\n");
        }
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        if (planted == "fifo")
            QVERIFY(QFile::rename(fifo, trace));
        else
            QVERIFY(QFile::link(planted == "link to a file"  ? victim
                                : planted == "dangling link" ? dir.filePath("nowhere")
                                                             : fifo,
                                trace));
        if (fromEnvironment) qputenv("KESTROVA_TRACE", QFile::encodeName(trace));
        const Run run =
            runProgram(fromEnvironment ? QStringList{"--device", "sim", "status"}
                                       : QStringList{"--trace", trace, "--device", "sim", "status"});
        qunsetenv("KESTROVA_TRACE");
        QCOMPARE(run.exitCode, 0); // -1: it did not end within 10 s
        QCOMPARE(run.out, QString("photo-frame\n"));
        QVERIFY2(
            run.err.startsWith("kestrova-cli: トレースファイル「" + trace +
                               "」は通常のファイルでも端末でもないため使いません。トレースは取りません\n"),
            qPrintable(run.err));
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept\n"));
        QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
    }

    // "--" ends the options before the verb and inside it, so that a file name may start with "-"; a
    // path that holds a control character is printed quoted, one line whatever it holds.
    void endOfOptionsAndOddPaths_data() {
        QTest::addColumn<QStringList>("args"); // "@" stands for the folder
        QTest::addColumn<QString>("file");     // the file the capture writes
        QTest::addColumn<QString>("printed");
        QTest::newRow("-- before the verb")
            << QStringList{"--device", "sim", "--", "capture", "@/s.bmp"} << "s.bmp"
            << "@/s.bmp";
        QTest::newRow("-- before a name with a dash")
            << QStringList{"--device", "sim", "capture", "--", "@/-s.bmp"} << "-s.bmp"
            << "@/-s.bmp";
        QTest::newRow("newline in the name")
            << QStringList{"--device", "sim", "capture", "@/a\nb.bmp"} << "a\nb.bmp"
            << "\"@/a\\nb.bmp\"";
        QTest::newRow("escape and quote in the name")
            << QStringList{"--device", "sim", "capture", "@/\x1b[2J\".bmp"} << "\x1b[2J\".bmp"
            << "\"@/\\x1b[2J\\\".bmp\"";
    }
    void endOfOptionsAndOddPaths() {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        QFETCH(QString, printed);
        QTemporaryDir dir;
        args.replaceInStrings("@", dir.path());
        const Run run = runProgram(args);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, printed.replace("@", dir.path()) + "\n");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{file});
    }

    void programServesSim() {
        const Run run = runProgram({"--device", "sim", "status"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString("photo-frame\n")); // the virtual unit starts on its photo-frame screen
    }

    void slotArgument_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("slot"); // 0: refused
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("4") << "4" << 4;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("5") << "5" << 0;
        QTest::newRow("leading zero") << "01" << 0;
        QTest::newRow("sign") << "+2" << 0;
        QTest::newRow("word") << "two" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void slotArgument() {
        QFETCH(QString, text);
        QFETCH(int, slot);
        QCOMPARE(parseSlot(text).value_or(0), slot);
    }

    void progressBar_data() {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("terminal") << true;
        QTest::newRow("pipe or file") << false;
    }

    void progressBar() {
        QFETCH(bool, terminal);
        QBuffer err;
        err.open(QIODevice::WriteOnly);
        ProgressPrinter bar(&err, terminal);
        bar.start("写真");
        for (int block = 0; block <= 1800; ++block)
            bar.update(block, 1800);
        bar.finish();
        const QString text = QString::fromUtf8(err.data());
        if (!terminal) {
            QCOMPARE(text, QString());
            return;
        }
        QCOMPARE(text.count('\r'), 101); // one redraw per percent, 0 to 100
        QVERIFY(text.startsWith("\r写真 [------------------------------]   0 %"));
        QVERIFY(text.endsWith("\r写真 [##############################] 100 %\n"));
        QVERIFY(text.contains("\r写真 [###############---------------]  50 %"));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
