// The virtual unit on a pseudo-terminal, as its clients meet it: a pulled cable plugged in again, and a
// client that ended while it held the tty exclusively.
#include "LinkSettings.h"
#include "UnitFaults.h"
#include "UnitServer.h"
#include "VirtualUnit.h"

#include <QMutex>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr int kWaitMs = 5000;

QString slavePath(const QString& address) {
    return address.mid(4).section('?', 0, 0);
}

// One command line and its first reply line, as a client on the tty sees them.
QByteArray ask(int fd, const QByteArray& command) {
    const QByteArray line = QByteArray(CommandPreamble) + command + '\r';
    if (::write(fd, line.constData(), size_t(line.size())) != line.size()) return {};
    QByteArray reply;
    const bool whole = QTest::qWaitFor(
        [&] {
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) reply.append(buf, n);
            return reply.contains('\r');
        },
        kWaitMs);
    return whole ? reply.left(reply.indexOf('\r')) : reply;
}

int openClient(const QString& path) {
    return ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

bool exclusive(int fd) {
    int on = 0;
    return ::ioctl(fd, TIOCGEXCL, &on) == 0 && on;
}
} // namespace

class TestUnitServer : public QObject {
    Q_OBJECT
    VirtualUnit unit;
    std::unique_ptr<UnitServer> server;
    std::thread serving;
    QMutex mutex;
    QString address; ///< the latest address the server told

    QString currentAddress() {
        QMutexLocker lock(&mutex);
        return address;
    }

private Q_SLOTS:
    void init() {
        unit.reset();
        server = std::make_unique<UnitServer>(unit);
        QString error;
        QVERIFY2(server->openPty(&error), qPrintable(error));
        address = server->address();
        server->setAddressHook([this](const QString& a) {
            QMutexLocker lock(&mutex);
            address = a;
        });
        serving = std::thread([this] { server->serve(); });
    }
    void cleanup() {
        server->stop();
        serving.join();
        server.reset();
    }

    void pulledCablePlugsInAgain_data() {
        QTest::addColumn<bool>("clearedWhileHeld"); ///< the client still holds the old tty when it is cleared
        QTest::newRow("client gone before Clear faults") << false;
        QTest::newRow("client still holding the dead tty") << true;
    }
    void pulledCablePlugsInAgain() {
        QFETCH(bool, clearedWhileHeld);
        const int fd = openClient(slavePath(currentAddress()));
        QVERIFY(fd >= 0);
        QCOMPARE(ask(fd, "A0"), QByteArray("P"));
        unit.injectFault(UnitFault::PullCable, 0);
        // The client's next command finds the cable out: its tty hangs up.
        ask(fd, "A0");
        QVERIFY(QTest::qWaitFor(
            [fd] {
                char b;
                const ssize_t n = ::read(fd, &b, 1);
                return n == 0 || (n < 0 && errno == EIO);
            },
            kWaitMs));
        if (!clearedWhileHeld) ::close(fd);
        unit.clearFaults();
        int again = -1;
        QTRY_VERIFY_WITH_TIMEOUT((again = openClient(slavePath(currentAddress()))) >= 0, kWaitMs);
        QCOMPARE(ask(again, "A0"), QByteArray("P"));
        ::close(again);
        if (clearedWhileHeld) ::close(fd);
    }

    void exclusiveClientThatEnded_data() {
        QTest::addColumn<bool>("secondCopy"); ///< another copy opens the tty, sees it taken and closes again
        QTest::newRow("killed while holding it") << false;
        QTest::newRow("refused second copy leaves the first alone") << true;
    }
    void exclusiveClientThatEnded() {
        QFETCH(bool, secondCopy);
        const QString path = slavePath(currentAddress());
        // As the program holds it: its lock on the tty and the exclusive mode.
        const int client = openClient(path);
        QVERIFY(client >= 0);
        QCOMPARE(::flock(client, LOCK_EX | LOCK_NB), 0);
        QCOMPARE(::ioctl(client, TIOCEXCL), 0);
        if (secondCopy) {
            const int other = openClient(path); // succeeds only for root, who must look at the flag
            if (other >= 0) {
                QVERIFY(exclusive(other));
                ::close(other);
            }
            // The unit has served a command since that close, so it has seen the close too.
            QCOMPARE(ask(client, "A0"), QByteArray("P"));
            const int look = openClient(path);
            QVERIFY(look < 0 || exclusive(look)); // still the first copy's
            if (look >= 0) ::close(look);
            ::ioctl(client, TIOCNXCL);
            ::close(client);
            return;
        }
        // Killed: the kernel closes its descriptor and drops its lock, but nothing undoes TIOCEXCL.
        ::close(client);
        const auto freeAgain = [&path] {
            const int fd = openClient(path);
            if (fd < 0) return false;
            const bool free = !exclusive(fd);
            ::close(fd);
            return free;
        };
        QTRY_VERIFY_WITH_TIMEOUT(freeAgain(), kWaitMs);
        const int next = openClient(path);
        QVERIFY(next >= 0);
        QCOMPARE(ask(next, "A0"), QByteArray("P"));
        ::close(next);
    }
};

QTEST_GUILESS_MAIN(TestUnitServer)
#include "tst_unitserver.moc"
