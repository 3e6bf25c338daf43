// Something planted at the name of a file the program writes into a user's folder (a link to another file,
// a link to nowhere, a FIFO, a link to a FIFO): the capture bitmap, the buffer dump and the history files.
// Whatever lies there is never written through and never opened: the capture and the dump replace it with
// a regular file of their own, the history export replaces a link to a file and refuses the rest; the
// link's target keeps its bytes, no temporary file is left, and no write waits for a FIFO's reader.
#include "Diagnostics.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "HistoryFiles.h"
#include "LinkSettings.h"
#include "Protocol.h"
#include "ScreenCapture.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

enum Writer { Capture, Dump, History };
enum Planted { LinkToFile, DanglingLink, Fifo, LinkToFifo };

const QByteArray kVictim = "the victim's own bytes\n";
const QDateTime kDumpTime(QDate(2024, 1, 31), QTime(15, 30, 45));

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool isRegular(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

class TestPlantedFiles : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 80;
        usb = openScriptedUsb(&drv);
        QVERIFY(usb);
    }
    void cleanup() { linkSettings() = LinkSettings(); }

    void plantedAtTheName_data() {
        QTest::addColumn<int>("writer");
        QTest::addColumn<int>("planted");
        QTest::addColumn<bool>("replaced"); ///< a regular file of ours now lies at the name
        const std::pair<Writer, const char*> writers[] = {
            {Capture, "capture"}, {Dump, "dump"}, {History, "history"}};
        const std::pair<Planted, const char*> kinds[] = {{LinkToFile, "link to a file"},
                                                         {DanglingLink, "link to nowhere"},
                                                         {Fifo, "FIFO"},
                                                         {LinkToFifo, "link to a FIFO"}};
        for (const auto& [writer, wname] : writers)
            for (const auto& [kind, kname] : kinds)
                // The history export replaces only what it can keep a second name of: a link to a file.
                QTest::addRow("%s, %s", wname, kname)
                    << int(writer) << int(kind) << (writer != History || kind == LinkToFile);
    }
    void plantedAtTheName() {
        QFETCH(int, writer);
        QFETCH(int, planted);
        QFETCH(bool, replaced);
        QTemporaryDir shared, elsewhere;
        const QString name = writer == Capture ? QStringLiteral("screen.bmp")
                             : writer == Dump  ? dumpFileName(kDumpTime)
                                               : historyFileName(HistoryDaily, QStringLiteral("s"));
        const QString path = QDir(shared.path()).filePath(name);
        const QString victim = QDir(elsewhere.path()).filePath(QStringLiteral("victim"));
        const QString fifo = QDir(elsewhere.path()).filePath(QStringLiteral("fifo"));
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kVictim);
        }
        QVERIFY(::mkfifo(QFile::encodeName(planted == Fifo ? path : fifo).constData(), 0600) == 0);
        if (planted != Fifo)
            QVERIFY(QFile::link(planted == LinkToFile     ? victim
                                : planted == DanglingLink ? QDir(elsewhere.path()).filePath("new")
                                                          : fifo,
                                path));

        // The write runs on a thread of its own: one that waited for a FIFO's reader is freed after 10 s
        // by a reader of our own, and the row fails.
        const QByteArray header(proto::HeadHexSize, 'H');
        std::vector<uint8_t> screen(proto::ScreenBytes, 0x5A);
        drv->onWrite = [](ScriptedDriver& d, const QByteArray& bytes) {
            const QByteArray t = bytes.mid(CommandPreambleLength).chopped(1);
            if (t == "XB") d.feed(QByteArray(8192, '\x11'));
            if (t == "XA") d.feed("XA 1\r\n?\r\n");
        };
        std::atomic<bool> done{false};
        bool ok = false;
        QString error;
        std::thread job([&] {
            if (writer == Capture)
                ok = writeCaptureFile(path, header, screen.data(), &error);
            else if (writer == Dump)
                ok = dumpBuffer(*usb, shared.path(), {}, kDumpTime).end == DumpEnd::Done;
            else
                ok = writeHistoryFiles(shared.path(), QStringLiteral("s"),
                                       {HistoryFileJob{HistoryDaily, {"2024,1,1,1.00,0,0,0,0,0,0"}}}, &error);
            done = true;
        });
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 10000)
            QThread::msleep(5);
        const bool waited = !done;
        while (!done) { // a reader for every open that waits, until the job ends
            for (const QString& f : {path, fifo})
                ::close(::open(QFile::encodeName(f).constData(), O_RDONLY | O_NONBLOCK));
            QThread::msleep(5);
        }
        job.join();
        QVERIFY2(!waited, "the write waited for a FIFO's reader");

        QCOMPARE(ok, replaced);
        QCOMPARE(readAll(victim), kVictim);
        QVERIFY(!QFileInfo::exists(QDir(elsewhere.path()).filePath("new")));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(fifo).constData(), &st) != 0 || S_ISFIFO(st.st_mode));
        QCOMPARE(isRegular(path), replaced);
        if (replaced) {
            const QByteArray bytes = readAll(path);
            if (writer == Capture) QCOMPARE(bytes, header + QByteArray(proto::ScreenBytes, 0x5A));
            if (writer == Dump) QVERIFY(bytes.startsWith("0x11\r\n") && bytes.endsWith("?\r\n"));
            if (writer == History) QVERIFY(bytes.contains("2024,1,1,1.00"));
        } else {
            QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        }
        // Only the name itself: nothing temporary, no second name left behind.
        QCOMPARE(QDir(shared.path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{name});
    }
};

QTEST_GUILESS_MAIN(TestPlantedFiles)
#include "tst_plantedfiles.moc"
