// The wire trace: one line per exchange with the monotonic time, direction, count and the bytes as text or
// hex; reply lines read byte by byte become one record; pixel blocks are summarised unless "=all"; nothing is
// written when the trace is off.
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "ScriptedDriver.h"
#include "WireTrace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
QList<QByteArray> recordsOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
// A record without its time stamp.
QByteArray body(const QByteArray& record) {
    return record.mid(record.indexOf(' ') + 1);
}
} // namespace

class TestWireTrace : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void cleanup() { stopWireTrace(); }

    void records_data() {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("expected"); // the record without its time stamp
        QTest::newRow("command") << false << QByteArray("KESTROVA-UNIT-CMD:A1\r")
                                 << QByteArray("-> 21 KESTROVA-UNIT-CMD:A1\\r");
        QTest::newRow("line without the preamble, backslash and line feed")
            << false << QByteArray("a\\b\n\r") << QByteArray("-> 5 a\\\\b\\n\\r");
        QTest::newRow("printable pixel block summarised")
            << false << QByteArray(256, 'J')
            << QByteArray("-> 256 block hex 4a 4a 4a 4a 4a 4a 4a 4a ... fnv1a ");
        QTest::newRow("short binary")
            << false << QByteArray("\x01\xFF\0", 3) << QByteArray("-> 3 hex 01 ff 00");
        const QByteArray block = QByteArray::fromHex("1f003f085f107f18") + QByteArray(248, '\x07');
        QTest::newRow("pixel block summarised")
            << false << block << QByteArray("-> 256 block hex 1f 00 3f 08 5f 10 7f 18 ... fnv1a ");
        QByteArray full = "-> 256 hex 1f 00 3f 08 5f 10 7f 18";
        for (int i = 0; i < 248; ++i)
            full += " 07";
        QTest::newRow("pixel block with =all") << true << block << full;
    }

    void records() {
        QFETCH(bool, all);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, expected);
        const QString path = dir.filePath(QStringLiteral("%1.trace").arg(QTest::currentDataTag()));
        QString error;
        QVERIFY(startWireTrace(path + (all ? "=all" : ""), "test", "scripted", &error));
        activeWireTrace()->sent(reinterpret_cast<const uint8_t*>(sent.constData()), int(sent.size()));
        stopWireTrace();
        const QList<QByteArray> records = recordsOf(path);
        QCOMPARE(records.size(), 2);
        QVERIFY2(records[0].startsWith("# test "), records[0].constData());
        QVERIFY(records[0].contains(all ? "complete" : "summarised"));
        QVERIFY2(body(records[1]).startsWith(expected), records[1].constData());
        if (!expected.contains("fnv1a")) QCOMPARE(body(records[1]), expected);
    }

    // Through the link: the command and the reply line (read a byte at a time) are one record each, in order,
    // with time stamps that never go back.
    void exchangeThroughTheLink() {
        const QString path = dir.filePath(QStringLiteral("link.trace"));
        QString error;
        QVERIFY(startWireTrace(path, "test", "scripted", &error));
        linkSettings().replyTimeoutMs = 200;
        ScriptedDriver* drv = nullptr;
        auto usb = openScriptedUsb(&drv);
        QVERIFY(usb);
        drv->onWrite = [](ScriptedDriver& d, const QByteArray&) { d.feed("P\r\nOK\r\n"); };
        QCOMPARE(usb->SendCommand("A1"), 0);
        QCOMPARE(usb->WaitReplyCode(), 0);
        QCOMPARE(usb->WaitReply(), uint8_t(1));
        usb->CloseDevice();
        const QList<QByteArray> records = recordsOf(path);
        QCOMPARE(records.size(), 4);
        QCOMPARE(body(records[1]), QByteArray("-> ") + QByteArray::number(CommandPreambleLength + 3) + ' ' +
                                       CommandPreamble + "A1\\r");
        QCOMPARE(body(records[2]), QByteArray("<- 3 P\\r\\n"));
        // Its LF is still queued when the link closes: what came is written, not held back.
        QCOMPARE(body(records[3]), QByteArray("<- 3 OK\\r"));
        qint64 last = 0;
        for (int i = 1; i < records.size(); ++i) {
            const qint64 t = records[i].left(records[i].indexOf(' ')).toLongLong();
            QVERIFY(t >= last && t > 0);
            last = t;
        }
    }

    void offWritesNothing() {
        QVERIFY(activeWireTrace() == nullptr);
        qunsetenv("KESTROVA_TRACE");
        QString error;
        QVERIFY(startWireTrace({}, "test", "scripted", &error));
        QVERIFY(activeWireTrace() == nullptr);
        // The environment names the file when no option does.
        const QString path = dir.filePath(QStringLiteral("env.trace"));
        qputenv("KESTROVA_TRACE", QFile::encodeName(path));
        QVERIFY(startWireTrace({}, "test", "scripted", &error));
        qunsetenv("KESTROVA_TRACE");
        QVERIFY(activeWireTrace() != nullptr);
        stopWireTrace();
        QCOMPARE(recordsOf(path).size(), 1);
    }

    // Nothing that could block opens as a trace: a FIFO (with or without a reader), a device that is no
    // terminal. Each is refused at once; if an open ever blocked, a reader arriving after 5 s frees it and
    // the time shows it.
    void specialFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO without a reader") << "fifo";
        QTest::newRow("FIFO with a reader") << "fifo+reader";
        QTest::newRow("device that is no terminal") << "null";
    }
    void specialFileIsRefused() {
        QFETCH(QString, kind);
        QString path = dir.filePath(QStringLiteral("t.fifo"));
        QFile::remove(path);
        int reader = -1;
        if (kind == "null") {
            path = QStringLiteral("/dev/null");
        } else {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            if (kind == "fifo+reader")
                reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        }
        std::atomic<bool> opened{false};
        std::thread rescue([&] {
            for (int i = 0; i < 500 && !opened; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!opened && kind != "null")
                ::close(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK));
        });
        QElapsedTimer t;
        t.start();
        QString error;
        const bool started = startWireTrace(path, "test", "scripted", &error);
        const qint64 ms = t.elapsed();
        opened = true;
        rescue.join();
        if (reader >= 0) ::close(reader);
        QVERIFY(!started);
        QVERIFY2(ms < 5000, "the open waited");
        QVERIFY2(error.contains(
                     QStringLiteral("トレースファイル「%1」は通常のファイルでも端末でもないため使いません")
                         .arg(path)),
                 qPrintable(error));
        QVERIFY(activeWireTrace() == nullptr);
    }

    // A terminal is a trace's other home. When it goes away, the failed write is said once on standard
    // error and the trace ends there.
    void failedWriteIsReportedOnce() {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString terminal = QString::fromLocal8Bit(::ptsname(master));
        QString error;
        QVERIFY2(startWireTrace(terminal, "test", "scripted", &error), qPrintable(error));
        WireTrace* trace = activeWireTrace();
        QVERIFY(trace);
        const uint8_t line[] = "KESTROVA-UNIT-CMD:E\r";
        trace->sent(line, int(sizeof line - 1));
        char seen[256];
        QVERIFY(::read(master, seen, sizeof seen) > 0); // the header and the record reached the terminal
        ::close(master);

        // Standard error into a file for the length of the writes.
        const QString errPath = dir.filePath(QStringLiteral("stderr.txt"));
        const int errFile =
            ::open(QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(errFile >= 0);
        std::fflush(stderr);
        const int savedErr = ::dup(STDERR_FILENO);
        ::dup2(errFile, STDERR_FILENO);
        for (int i = 0; i < 3; ++i)
            trace->sent(line, int(sizeof line - 1));
        stopWireTrace();
        std::fflush(stderr);
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedErr);
        ::close(errFile);

        QFile said(errPath);
        QVERIFY(said.open(QIODevice::ReadOnly));
        const QByteArray text = said.readAll();
        QCOMPARE(text.count('\n'), 1);
        QVERIFY2(text.startsWith("test: cannot write the trace file " + QFile::encodeName(terminal) + " ("),
                 text.constData());
        QVERIFY2(text.endsWith("; the trace ends here\n"), text.constData());
    }

    // A link is followed only to a terminal (--trace /dev/stderr); a link to a file is refused elsewhere.
    void linkToTerminalIsFollowed() {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString link = dir.filePath(QStringLiteral("stderr-link"));
        QVERIFY(QFile::link(QString::fromLocal8Bit(::ptsname(master)), link));
        QString error;
        const bool started = startWireTrace(link, "test", "scripted", &error);
        stopWireTrace();
        ::close(master);
        QVERIFY2(started, qPrintable(error));
    }

    void unwritableFileIsReported() {
        QString error;
        QVERIFY(!startWireTrace(dir.filePath("no/such/folder/t.trace"), "test", "scripted", &error));
        QVERIFY(error.contains("no/such/folder"));
        QVERIFY(activeWireTrace() == nullptr);
    }
};

QTEST_GUILESS_MAIN(TestWireTrace)
#include "tst_wiretrace.moc"
