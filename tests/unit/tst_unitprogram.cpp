// kestrova-unit: the virtual unit on a pseudo-terminal, reached through the program's tty backend; and the
// sample data files it generates.
#include "Backends.h"
#include "Canvas.h"
#include "DataGenerator.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "OpenSequence.h"
#include "PartSizes.h"
#include "Protocol.h"
#include "SharedFlags.h"
#include "VirtualUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(OpenOutcome)

namespace {
QString unitProgram() {
    return QCoreApplication::applicationDirPath() + "/../unit/kestrova-unit";
}
} // namespace

class TestUnitProgram : public QObject {
    Q_OBJECT

    // Starts kestrova-unit with args and returns the address it prints first.
    static QString start(QProcess& p, const QStringList& args) {
        p.start(unitProgram(), args);
        if (!p.waitForStarted(5000) || !p.waitForReadyRead(5000)) return {};
        while (!p.canReadLine() && p.waitForReadyRead(5000)) {
        }
        return QString::fromLatin1(p.readLine()).trimmed();
    }

    static int connectTo(const QString& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray native = path.toLocal8Bit();
        std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
        ::close(fd);
        return -1;
    }
    static void sendLine(int fd, const char* line) {
        const QByteArray bytes = QByteArray(CommandPreamble) + line + '\r';
        QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // What arrives until the text ends with end (null: until the other side closes); 5 s at most.
    static QByteArray readUntilClosedOr(int fd, const char* end) {
        QByteArray got;
        for (;;) {
            if (end && got.endsWith(end)) return got;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return got + "<silence>";
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return end ? got + "<closed>" : got;
            got.append(buf, n);
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFile::exists(unitProgram()), qPrintable(unitProgram()));
        registerLinkBackends();
    }

    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 3000;
    }

    void answersOverThePty_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<OpenOutcome>("outcome");
        QTest::newRow("photo frame") << QStringList{} << 0 << OpenOutcome::Accepted;
        QTest::newRow("data transfer") << QStringList{"--mode", "data"} << 1 << OpenOutcome::Accepted;
        QTest::newRow("busy fault") << QStringList{"--fault", "busy=1"} << -2 << OpenOutcome::Accepted;
        QTest::newRow("wrong product id")
            << QStringList{"--pid", "0x6010"} << 0 << OpenOutcome::WrongIdentity;
    }

    void answersOverThePty() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(OpenOutcome, outcome);
        QTemporaryDir dir;
        const QString log = dir.filePath("lines.log");
        QProcess unit;
        const QString address = start(unit, args + QStringList{"--log", log});
        QVERIFY2(address.startsWith("tty:/dev/pts/") && address.contains("?vid=0x0403&pid="),
                 qPrintable(address));

        linkSettings().deviceAddress = address.toStdString();
        {
            TFtdiUSB usb;
            QCOMPARE(openUnitDevice(usb), outcome);
            QCOMPARE(usb.SendCommand("A0"), 0);
            QCOMPARE(usb.WaitReplyCode(), code);
        }
        // The pty stays up between clients.
        {
            TFtdiUSB again;
            QCOMPARE(openUnitDevice(again), outcome);
            QCOMPARE(again.SendCommand("E"), 0);
            QCOMPARE(again.WaitReply(), uint8_t(1));
            QCOMPARE(again.ReplyText, QByteArray("0,0,0,0,0"));
        }
        unit.terminate(); // SIGTERM
        QVERIFY(unit.waitForFinished(5000));
        QCOMPARE(unit.exitStatus(), QProcess::NormalExit);
        QCOMPARE(unit.exitCode(), 0);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("A0\nE\n"));
    }

    // On a socket each connection is the cable plugged in: pulling it ends the connection, and the next one
    // plugs it in again with the faults armed afresh. Only a socket is ever replaced at the path.
    void servesASocket() {
        QTemporaryDir dir;
        const QString path = dir.filePath("unit.sock");
        QProcess unit;
        QCOMPARE(start(unit, {"--socket", path, "--fault", "pull-cable=1"}), "socket:" + path);
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        for (int plug = 0; plug < 2; ++plug) {
            const int cable = connectTo(path);
            QVERIFY(cable >= 0);
            sendLine(cable, "E");
            QCOMPARE(readUntilClosedOr(cable, "\n"), QByteArray("0,0,0,0,0\r\n"));
            sendLine(cable, "A0");                                     // the line after which the cable goes
            QCOMPARE(readUntilClosedOr(cable, nullptr), QByteArray()); // closed, nothing answered
            ::close(cable);
        }
        unit.terminate();
        QVERIFY(unit.waitForFinished(5000));
        QCOMPARE(unit.exitCode(), 0);

        QFile plain(dir.filePath("notes.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QProcess refused;
        refused.start(unitProgram(), {"--socket", plain.fileName()});
        QVERIFY(refused.waitForFinished(5000));
        QCOMPARE(refused.exitCode(), 3);
        QVERIFY(QFile::exists(plain.fileName()));
    }

    void badOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("mode") << QStringList{"--mode", "sleep"};
        QTest::newRow("fault") << QStringList{"--fault", "melt"};
        QTest::newRow("id") << QStringList{"--vid", "0x10000"};
    }

    void badOptions() {
        QFETCH(QStringList, args);
        QProcess unit;
        unit.start(unitProgram(), args);
        QVERIFY(unit.waitForFinished(5000));
        QCOMPARE(unit.exitCode(), 2);
    }

    // The committed data/ is what the generator writes; head.hex makes a capture open in true colours.
    void sampleData() {
        QTemporaryDir dir;
        QProcess gen;
        gen.start(unitProgram(), {"--make-data", dir.path()});
        QVERIFY(gen.waitForFinished(20000));
        QCOMPARE(gen.exitCode(), 0);

        const QDir made(dir.path()), shipped(qEnvironmentVariable("KESTROVA_DATA_DIR"));
        QStringList names{"head.hex", "kelfont.fontbin", "parts/20_24.bmp", "parts/25_29.bmp",
                          "parts/demo.bmp"};
        for (int n = 0; n <= 30; ++n)
            names << QString("parts/%1.bmp").arg(n);
        for (const QString& name : names) {
            QFile a(made.filePath(name)), b(shipped.filePath(name));
            QVERIFY2(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly), qPrintable(name));
            QVERIFY2(a.readAll() == b.readAll(), qPrintable(name + " differs from the generator's"));
        }
        for (int n = 0; n <= 30; ++n)
            QCOMPARE(QImage(made.filePath(QString("parts/%1.bmp").arg(n))).size(), parts::partSize(n));
        QCOMPARE(QImage(made.filePath("parts/20_24.bmp")).size(), parts::iconSetSize());
        QCOMPARE(sampledata::demoFont().size() % 2, 0);

        VirtualUnit unit;
        unit.setMode(ScreenMode::Error); // red, green and white on the screen
        const QByteArray screen = unit.screenBytes();
        QByteArray file = sampledata::headHex();
        QCOMPARE(file.size(), proto::HeadHexSize);
        for (int row = proto::ScreenHeight - 1; row >= 0; --row)
            file += screen.mid(row * 1280, 1280);
        QCOMPARE(file.size(), 614466);
        QImage capture;
        QVERIFY(capture.loadFromData(file, "BMP"));
        QCOMPARE(capture.size(), QSize(640, 480));
        const QImage truth = unit.screenImage();
        for (QPoint at : {QPoint(0, 0), QPoint(320, 200), QPoint(639, 479), QPoint(20, 20)})
            QCOMPARE(QColor(capture.pixel(at)).rgb() & 0xF8FCF8, truth.pixel(at) & 0xF8FCF8);
    }
};

QTEST_GUILESS_MAIN(TestUnitProgram)
#include "tst_unitprogram.moc"
