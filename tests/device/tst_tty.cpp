// The tty backend on real pseudo-terminal pairs, and the sysfs look-ups on folders laid out like sysfs.
#include "Backends.h"
#include "DeviceAddress.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "OpenSequence.h"
#include "ReceiveBuffer.h"
#include "SharedFlags.h"
#include "TtyDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair: the test plays the unit on the master side. The test keeps a raw slave
// descriptor of its own, as a serving program does, so the master does not see a hang-up between opens.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;

    /// raw false leaves the line discipline as a fresh tty has it (echo, CR to LF, ...).
    explicit Pty(bool raw = true) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        path = ::ptsname(master);
        slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        ::tcgetattr(slave, &t);
        if (raw)
            ::cfmakeraw(&t);
        else
            t.c_lflag |= ICANON | ECHO | ISIG, t.c_iflag |= ICRNL | IXON, t.c_oflag |= OPOST | ONLCR;
        ::tcsetattr(slave, TCSANOW, &t);
    }
    tcflag_t localFlags() const {
        termios t{};
        ::tcgetattr(slave, &t);
        return t.c_lflag;
    }
    ~Pty() {
        closeMaster();
        if (slave >= 0) ::close(slave);
    }
    bool ok() const { return master >= 0 && slave >= 0; }
    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    std::string address(const std::string& query = "?vid=0x0403&pid=0x6001") const {
        return "tty:" + path + query;
    }

    void send(const QByteArray& bytes) const {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t r = ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
            if (r <= 0) return;
            done += r;
        }
    }
    // Reads from the master until n bytes have come or timeoutMs has passed.
    QByteArray receive(qsizetype n, int timeoutMs = 3000) const {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < n && t.elapsed() < timeoutMs) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
            char buf[4096];
            const ssize_t r = ::read(master, buf, size_t(std::min<qsizetype>(sizeof buf, n - got.size())));
            if (r <= 0) break;
            got.append(buf, r);
        }
        return got;
    }
};

std::unique_ptr<DeviceDriver> makeDriver(const std::string& address) {
    std::string error;
    auto driver = createDriver(address, &error);
    if (!driver) qWarning("%s", error.c_str());
    return driver;
}

// Waits (blocking on the descriptor) until the driver reports at least n bytes queued.
uint32_t waitQueued(DeviceDriver& driver, uint32_t n, int timeoutMs = 3000) {
    QElapsedTimer t;
    t.start();
    uint32_t queued = 0;
    while (driver.getQueueStatus(&queued) == FT_OK && queued < n && t.elapsed() < timeoutMs)
        driver.waitReadable(50);
    return queued;
}

QByteArray allByteValues(int repeat) {
    QByteArray bytes;
    for (int r = 0; r < repeat; ++r)
        for (int b = 0; b < 256; ++b)
            bytes.append(char(b));
    return bytes;
}

double processCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class TestTty : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerLinkBackends(); }

    void init() {
        resetSharedFlags();
        linkSettings() = LinkSettings{};
    }

    void transfersBothWays_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("command line") << QByteArray("KESTROVA-UNIT-CMD:A0\r");
        QTest::newRow("every byte value, raw") << allByteValues(1);
        QTest::newRow("bulk, beyond one chunk") << allByteValues(80);
    }

    void transfersBothWays() {
        QFETCH(QByteArray, payload);
        Pty pty(false); // the driver's own raw mode must carry every byte unchanged
        QVERIFY(pty.ok());
        auto drv = makeDriver(pty.address());
        QVERIFY(drv);
        QCOMPARE(drv->open(0), FT_OK);
        QCOMPARE(drv->setTimeouts(3000, 3000), FT_OK);

        // PC to unit: the unit side reads while the driver writes, as a real unit would.
        QByteArray atUnit;
        std::thread unit([&] { atUnit = pty.receive(payload.size()); });
        uint32_t written = 0;
        QCOMPARE(drv->write(reinterpret_cast<const uint8_t*>(payload.constData()), uint32_t(payload.size()),
                            &written),
                 FT_OK);
        unit.join();
        QCOMPARE(written, uint32_t(payload.size()));
        QCOMPARE(atUnit, payload);

        // Unit to PC: one read waits (up to the read time-out) for everything asked.
        std::thread sender([&] { pty.send(payload); });
        QByteArray atPc(payload.size(), '\0');
        uint32_t got = 0;
        QCOMPARE(drv->read(reinterpret_cast<uint8_t*>(atPc.data()), uint32_t(atPc.size()), &got), FT_OK);
        sender.join();
        QCOMPARE(got, uint32_t(payload.size()));
        QCOMPARE(atPc, payload);
        QCOMPARE(drv->close(), FT_OK);
        QVERIFY(pty.localFlags() & ICANON); // the tty's own settings are back
    }

    void queueStatusAndByteReads() {
        Pty pty;
        QVERIFY(pty.ok());
        auto drv = makeDriver(pty.address());
        QCOMPARE(drv->open(0), FT_OK);
        uint32_t queued = 99;
        QCOMPARE(drv->getQueueStatus(&queued), FT_OK);
        QCOMPARE(queued, 0u);

        pty.send("OK\r\n?\r\n");
        QCOMPARE(waitQueued(*drv, 7), 7u);
        uint8_t b = 0;
        uint32_t got = 0;
        QCOMPARE(drv->read(&b, 1, &got), FT_OK);
        QCOMPARE(got, 1u);
        QCOMPARE(char(b), 'O');
        // What the driver holds in its own buffer still counts as queued.
        QCOMPARE(drv->getQueueStatus(&queued), FT_OK);
        QCOMPARE(queued, 6u);

        // Asking for more than arrived returns what arrived once the read time-out ends.
        QCOMPARE(drv->setTimeouts(100, 100), FT_OK);
        uint8_t buf[16] = {};
        QElapsedTimer t;
        t.start();
        QCOMPARE(drv->read(buf, sizeof buf, &got), FT_OK);
        QVERIFY(t.elapsed() >= 90);
        QCOMPARE(got, 6u);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(buf), 6), QByteArray("K\r\n?\r\n"));
    }

    void purgeDropsReceived() {
        Pty pty;
        QVERIFY(pty.ok());
        auto drv = makeDriver(pty.address());
        QCOMPARE(drv->open(0), FT_OK);
        pty.send("stale reply\r\n");
        QCOMPARE(waitQueued(*drv, 13), 13u);
        uint8_t b = 0;
        uint32_t got = 0;
        QCOMPARE(drv->read(&b, 1, &got), FT_OK); // part of it now sits in the driver's buffer
        QCOMPARE(drv->purge(FT_PURGE_RX | FT_PURGE_TX), FT_OK);
        uint32_t queued = 99;
        QCOMPARE(drv->getQueueStatus(&queued), FT_OK);
        QCOMPARE(queued, 0u);

        pty.send("P\r");
        QCOMPARE(waitQueued(*drv, 2), 2u);
        uint8_t buf[2] = {};
        QCOMPARE(drv->read(buf, 2, &got), FT_OK);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(buf), 2), QByteArray("P\r"));
    }

    void identityFromAddress_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<uint>("id");
        QTest::newRow("hex") << "?vid=0x0403&pid=0x6001" << 0x04036001u;
        QTest::newRow("decimal") << "?vid=1027&pid=24577" << 0x04036001u;
        QTest::newRow("upper-case hex, pid first") << "?pid=0XABCD&vid=0x1234" << 0x1234ABCDu;
        QTest::newRow("none declared") << "" << 0u;
    }

    void identityFromAddress() {
        QFETCH(QString, query);
        QFETCH(uint, id);
        Pty pty;
        QVERIFY(pty.ok());
        auto drv = makeDriver(pty.address(query.toStdString()));
        QVERIFY(drv);
        uint32_t got = 77;
        QCOMPARE(drv->getDeviceInfo(&got), FT_INVALID_HANDLE); // not open yet
        QCOMPARE(drv->open(0), FT_OK);
        QCOMPARE(drv->getDeviceInfo(&got), FT_OK);
        QCOMPARE(got, uint32_t(id));
        // A pseudo-terminal has no latency timer; setting one is accepted quietly.
        QCOMPARE(drv->setLatencyTimer(2), FT_OK);
    }

    void openSequenceChecksIdentity_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("outcome");
        QTest::newRow("the unit") << "?vid=0x0403&pid=0x6001" << int(OpenOutcome::Accepted);
        QTest::newRow("other product") << "?vid=0x0403&pid=0x6015" << int(OpenOutcome::WrongIdentity);
        QTest::newRow("no identity") << "" << int(OpenOutcome::WrongIdentity);
    }

    void openSequenceChecksIdentity() {
        QFETCH(QString, query);
        QFETCH(int, outcome);
        Pty pty;
        QVERIFY(pty.ok());
        std::string error;
        TFtdiUSB usb(createDriver(pty.address(query.toStdString()), &error));
        QCOMPARE(int(openUnitDevice(usb)), outcome);
        QVERIFY(usb.isOpen());
    }

    void exclusiveOpen() {
        Pty pty;
        QVERIFY(pty.ok());
        auto first = makeDriver(pty.address());
        auto second = makeDriver(pty.address());
        QCOMPARE(first->open(0), FT_OK);
        QVERIFY(second->open(0) != FT_OK);
        QVERIFY2(second->lastError().find("device in use") != std::string::npos, second->lastError().c_str());
        // The refused party leaves the holder's link intact.
        pty.send("D\r");
        QCOMPARE(waitQueued(*first, 2), 2u);
        // Once released, the tty is free again.
        QCOMPARE(first->close(), FT_OK);
        QCOMPARE(second->open(0), FT_OK);
        QVERIFY(second->lastError().empty());
    }

    void refusesWhatIsNotATty_data() {
        QTest::addColumn<QString>("path"); // "@" stands for the test's temporary folder
        QTest::addColumn<QString>("why");
        QTest::newRow("null device") << "/dev/null"
                                     << "is not a tty";
        QTest::newRow("regular file") << "@/file"
                                      << "is not a tty";
        QTest::newRow("folder") << "@"
                                << "is not a tty";
        QTest::newRow("missing") << "@/ttyUSB9"
                                 << "No such file";
    }

    void refusesWhatIsNotATty() {
        QFETCH(QString, path);
        QFETCH(QString, why);
        QTemporaryDir dir;
        writeFile(dir.filePath("file"), "not a device");
        path.replace("@", dir.path());
        auto drv = makeDriver("tty:" + path.toStdString() + "?vid=0x0403&pid=0x6001");
        QVERIFY(drv);
        QVERIFY(drv->open(0) != FT_OK);
        QVERIFY2(drv->lastError().find(why.toStdString()) != std::string::npos, drv->lastError().c_str());
        uint32_t queued = 0;
        QCOMPARE(drv->getQueueStatus(&queued), FT_INVALID_HANDLE);
    }

    void malformedAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("scheme only") << "tty";
        QTest::newRow("empty path") << "tty:";
        QTest::newRow("relative path") << "tty:ttyUSB0";
        QTest::newRow("empty query") << "tty:/dev/ttyUSB0?";
        QTest::newRow("vid without pid") << "tty:/dev/pts/7?vid=0x0403";
        QTest::newRow("pid without value") << "tty:/dev/pts/7?vid=0x0403&pid";
        QTest::newRow("empty value") << "tty:/dev/pts/7?vid=&pid=0x6001";
        QTest::newRow("not a number") << "tty:/dev/pts/7?vid=0x04G3&pid=0x6001";
        QTest::newRow("bare 0x") << "tty:/dev/pts/7?vid=0x&pid=0x6001";
        QTest::newRow("signed") << "tty:/dev/pts/7?vid=-1&pid=0x6001";
        QTest::newRow("too large") << "tty:/dev/pts/7?vid=0x10000&pid=0x6001";
        QTest::newRow("decimal too large") << "tty:/dev/pts/7?vid=65536&pid=1";
        QTest::newRow("twice") << "tty:/dev/pts/7?vid=1&pid=2&vid=3";
        QTest::newRow("unknown key") << "tty:/dev/pts/7?vid=1&pid=2&baud=9600";
        QTest::newRow("trailing ampersand") << "tty:/dev/pts/7?vid=1&pid=2&";
        QTest::newRow("auto with a path") << "auto:/dev/ttyUSB0";
        QTest::newRow("unknown scheme") << "serial:/dev/ttyUSB0";
    }

    void malformedAddresses() {
        QFETCH(QString, address);
        std::string error;
        QVERIFY(!createDriver(address.toStdString(), &error));
        QVERIFY2(error.find(address.toStdString()) != std::string::npos, error.c_str());
    }

    void hangUpFailsEveryCall() {
        Pty pty;
        QVERIFY(pty.ok());
        auto drv = makeDriver(pty.address());
        QCOMPARE(drv->open(0), FT_OK);
        pty.closeMaster(); // the cable is pulled

        QElapsedTimer t;
        t.start();
        drv->waitReadable(20000); // a hang-up ends the wait at once, not after its 20 s
        QVERIFY(t.elapsed() < 10000);
        uint32_t value = 0;
        uint8_t byte = 'K';
        QCOMPARE(drv->getQueueStatus(&value), FT_IO_ERROR);
        QCOMPARE(drv->read(&byte, 1, &value), FT_IO_ERROR);
        QCOMPARE(drv->write(&byte, 1, &value), FT_IO_ERROR);
        QCOMPARE(drv->purge(FT_PURGE_RX), FT_IO_ERROR);
        QCOMPARE(drv->getDeviceInfo(&value), FT_IO_ERROR);
        QVERIFY2(drv->lastError().find("gone") != std::string::npos, drv->lastError().c_str());
        QCOMPARE(drv->close(), FT_OK);
    }

    void hangUpEndsReplyWait() {
        Pty pty;
        QVERIFY(pty.ok());
        std::string error;
        TFtdiUSB usb(createDriver(pty.address(), &error));
        QCOMPARE(int(openUnitDevice(usb)), int(OpenOutcome::Accepted));
        // A time-out far beyond any delay of a loaded machine: the wait must end on the hang-up (the code
        // says which), not on its time-out.
        linkSettings().replyTimeoutMs = 20000;
        // The cable is pulled while the reader waits (were it sooner, the wait would end at once just the
        // same).
        std::thread puller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pty.closeMaster();
        });
        QElapsedTimer t;
        t.start();
        QCOMPARE(usb.WaitReplyCode(), int32_t(ReplyFailed));
        puller.join();
        QVERIFY(t.elapsed() < 10000);
        QCOMPARE(usb.SendCommand("K"), -1);
    }

    void replyWaitSleeps() {
        Pty pty;
        QVERIFY(pty.ok());
        std::string error;
        TFtdiUSB usb(createDriver(pty.address(), &error));
        QCOMPARE(usb.OpenDevice(), 0);
        QCOMPARE(usb.SetTimeouts(), FT_OK);
        linkSettings().replyTimeoutMs = 1500;

        QElapsedTimer wall;
        wall.start();
        const double cpu0 = processCpuSeconds();
        QCOMPARE(usb.WaitReplyCode(), int32_t(ReplyTimeout));
        const double cpu = processCpuSeconds() - cpu0;
        const double elapsed = double(wall.elapsed()) / 1000.0;
        QVERIFY(elapsed >= 1.5);
        QVERIFY2(cpu < 0.05 * elapsed, qPrintable(QString("%1 s CPU in %2 s").arg(cpu).arg(elapsed)));
    }

    void commandAndReplyThroughLink() {
        Pty pty;
        QVERIFY(pty.ok());
        std::string error;
        TFtdiUSB usb(createDriver(pty.address(), &error));
        QCOMPARE(int(openUnitDevice(usb)), int(OpenOutcome::Accepted));
        linkSettings().replyTimeoutMs = 3000;
        QCOMPARE(usb.SendCommand("A0"), 0);
        const QByteArray line = QByteArray(CommandPreamble) + "A0\r";
        QCOMPARE(pty.receive(line.size()), line);
        pty.send("D\r\n");
        QCOMPARE(usb.WaitReplyCode(), 1);
        QCOMPARE(usb.ReplyText, QByteArray("D"));
    }

    // The driver's own buffer hands over a reply line at once: up to and including its CR, never more than
    // asked, all of it when no CR is held; what follows stays for the next reader.
    void bufferTakesThroughTheStop_data() {
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QByteArray>("taken");
        QTest::newRow("a line and its LF") << QByteArray("D\r\n") << 100 << QByteArray("D\r");
        QTest::newRow("CR first") << QByteArray("\rabc") << 100 << QByteArray("\r");
        QTest::newRow("two lines") << QByteArray("2024,1\r\nOK\r\n") << 100 << QByteArray("2024,1\r");
        QTest::newRow("no CR held") << QByteArray("2024,1,5") << 100 << QByteArray("2024,1,5");
        QTest::newRow("asked for less") << QByteArray("2024,1\r") << 3 << QByteArray("202");
        QTest::newRow("nothing held") << QByteArray() << 100 << QByteArray();
    }
    void bufferTakesThroughTheStop() {
        QFETCH(QByteArray, held);
        QFETCH(int, asked);
        QFETCH(QByteArray, taken);
        auto buffer = std::make_unique<ReceiveBuffer>();
        std::memcpy(buffer->makeRoom(uint32_t(held.size())), held.constData(), size_t(held.size()));
        buffer->commit(uint32_t(held.size()));
        QByteArray out(asked, '\0');
        const uint32_t n = buffer->takeThrough(reinterpret_cast<uint8_t*>(out.data()), uint32_t(asked), '\r');
        QCOMPARE(out.left(int(n)), taken);
        QByteArray rest(held.size(), '\0');
        rest.resize(int(buffer->take(reinterpret_cast<uint8_t*>(rest.data()), uint32_t(rest.size()))));
        QCOMPARE(rest, held.mid(taken.size()));
    }

    // A reply as the readers keep it, read from the driver's buffer at once: LFs dropped wherever they stand,
    // the first ReplyLineMax bytes of a longer line.
    void replyLineKept_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("LF inside") << QByteArray("20\n24,1\n,5");
        QTest::newRow("LFs only") << QByteArray("\n\n");
        QTest::newRow("over-long") << QByteArray(1500, 'a');
        QTest::newRow("over-long with LFs") << QByteArray(999, 'b') + "\n\ncd" + QByteArray(600, 'e');
    }
    void replyLineKept() {
        QFETCH(QByteArray, sent);
        Pty pty;
        QVERIFY(pty.ok());
        std::string error;
        TFtdiUSB usb(createDriver(pty.address(), &error));
        QCOMPARE(int(openUnitDevice(usb)), int(OpenOutcome::Accepted));
        linkSettings().replyTimeoutMs = 3000;
        pty.send(sent + "\r\n");
        QCOMPARE(waitQueued(*usb.driver(), uint32_t(sent.size() + 2)), uint32_t(sent.size() + 2));
        QCOMPARE(usb.WaitReply(), uint8_t(1));
        QByteArray kept = sent;
        kept.replace("\n", "");
        QCOMPARE(usb.ReplyText, kept.left(ReplyLineMax));
    }

    // Exchanges one after the other, each reply's LF still in the driver's buffer when the next command goes
    // out, and the next reply already in the kernel before the reader asks: every reply is read, in order.
    void repliesBackToBack() {
        Pty pty;
        QVERIFY(pty.ok());
        std::string error;
        TFtdiUSB usb(createDriver(pty.address(), &error));
        QCOMPARE(int(openUnitDevice(usb)), int(OpenOutcome::Accepted));
        linkSettings().replyTimeoutMs = 3000;
        SkipRxPurge = 1; // as during a transfer: nothing purged before a command
        const QByteArray replies[] = {"D", "2024,1,5,3,1", "P", "OK"};
        for (const QByteArray& reply : replies) {
            QCOMPARE(usb.SendCommand("A1"), 0);
            pty.send(reply + "\r\n");
            const QByteArray line = QByteArray(CommandPreamble) + "A1\r";
            QCOMPARE(pty.receive(line.size()), line);
            QCOMPARE(usb.WaitReply(), uint8_t(1));
            QCOMPARE(usb.ReplyText, reply);
        }
        SkipRxPurge = 0;
    }

    void autoFindsOnlyFtdiTtys() {
        QTemporaryDir sys;
        const QString cls = sys.filePath("class/tty");
        const auto addTty = [&](const QString& name, const QString& driver) {
            const QString dev = sys.filePath("devices/usb1/1-1/1-1:1.0/" + name);
            QVERIFY(QDir().mkpath(dev));
            QVERIFY(QDir().mkpath(cls + "/" + name));
            QVERIFY(QFile::link(dev, cls + "/" + name + "/device"));
            if (!driver.isEmpty()) {
                QVERIFY(QDir().mkpath(sys.filePath("bus/usb-serial/drivers/" + driver)));
                QVERIFY(QFile::link(sys.filePath("bus/usb-serial/drivers/" + driver), dev + "/driver"));
            }
        };
        addTty("ttyUSB10", "ftdi_sio");
        addTty("ttyUSB2", "ftdi_sio");
        addTty("ttyUSB0", "cp210x");
        addTty("ttyUSB1", "");
        addTty("ttyS0", "ftdi_sio"); // not a USB serial name
        QCOMPARE(findFtdiTtys(cls.toStdString()), (std::vector<std::string>{"ttyUSB2", "ttyUSB10"}));
        QVERIFY(findFtdiTtys(sys.filePath("missing").toStdString()).empty());

        // The identity sits on the USB device, two levels above the tty's port.
        writeFile(sys.filePath("devices/usb1/1-1/idVendor"), "0403\n");
        writeFile(sys.filePath("devices/usb1/1-1/idProduct"), "6001\n");
        const auto ids = usbIdentityAbove(cls.toStdString() + "/ttyUSB2/device");
        QVERIFY(ids.has_value());
        QCOMPARE(ids->first, uint16_t(0x0403));
        QCOMPARE(ids->second, uint16_t(0x6001));
        QVERIFY(!usbIdentityAbove(sys.filePath("class").toStdString()).has_value());
    }

    void autoWithoutUnitIsNotFound() {
        if (!findFtdiTtys().empty()) QSKIP("an FTDI tty is attached to this machine");
        auto drv = makeDriver("auto");
        QVERIFY(drv);
        QCOMPARE(drv->open(0), FT_DEVICE_NOT_FOUND);
        QVERIFY2(drv->lastError().find("ttyUSB") != std::string::npos, drv->lastError().c_str());
        TFtdiUSB usb; // from linkSettings().deviceAddress, "auto" by default
        QCOMPARE(int(openUnitDevice(usb)), int(OpenOutcome::Failed));
        QVERIFY(usb.openError().contains("ttyUSB"));
    }

    void classifiesBeforeOpening() {
        struct stat st {};
        QCOMPARE(::stat("/dev/null", &st), 0);
        QCOMPARE(int(classifyCharDevice(major(st.st_rdev), minor(st.st_rdev))), int(TtyKind::NotTty));
        Pty pty;
        QVERIFY(pty.ok());
        QCOMPARE(::stat(pty.path.c_str(), &st), 0);
        QCOMPARE(int(classifyCharDevice(major(st.st_rdev), minor(st.st_rdev))), int(TtyKind::Tty));

        // Pseudo-terminals are known only from the driver table.
        QTemporaryDir dir;
        writeFile(dir.filePath("drivers"), "/dev/tty /dev/tty 5 0 system:/dev/tty\n"
                                           "usbserial /dev/ttyUSB 188 0-511 serial\n"
                                           "pty_slave /dev/pts 136 0-1048575 pty:slave\n");
        const std::string noSys = dir.filePath("nosys").toStdString();
        const std::string table = dir.filePath("drivers").toStdString();
        QCOMPARE(int(classifyCharDevice(188, 3, noSys, table)), int(TtyKind::Tty));
        QCOMPARE(int(classifyCharDevice(188, 512, noSys, table)), int(TtyKind::NotTty));
        QCOMPARE(int(classifyCharDevice(5, 0, noSys, table)), int(TtyKind::Tty));
        QCOMPARE(int(classifyCharDevice(1, 3, noSys, table)), int(TtyKind::NotTty));
        QCOMPARE(int(classifyCharDevice(1, 3, noSys, dir.filePath("none").toStdString())),
                 int(TtyKind::Unknown));
    }
};

QTEST_GUILESS_MAIN(TestTty)
#include "tst_tty.moc"
