// Every file the program reads (photo, part picture, font, capture header) must be a regular file: a named
// pipe without a writer, a device, a socket or a folder is refused at once with a message naming the file
// and what it is, and nothing is sent to the unit.
#include "FontStream.h"
#include "InputFile.h"
#include "LinkSettings.h"
#include "PhotoLoader.h"
#include "ScreenCapture.h"
#include "ScriptedDriver.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {
enum class Reader { Photo, Part, Font, Header };
}
Q_DECLARE_METATYPE(Reader)

class TestInputFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString fifo, socketPath;
    int socketFd = -1;

    // What the reader says about path, and whether it sent anything to the unit.
    QString readWith(Reader reader, const QString& path, bool* sent) {
        ScriptedDriver* drv = nullptr;
        auto usb = openScriptedUsb(&drv);
        QString error;
        switch (reader) {
        case Reader::Photo:
            error = loadPicture(path, PictureUse::Photo).error;
            break;
        case Reader::Part:
            error = loadPicture(path, PictureUse::Part).error;
            break;
        case Reader::Font:
            error = writeFont(*usb, path).outcome.message;
            break;
        case Reader::Header:
            readCaptureHeader(path, &error);
            break;
        }
        *sent = !drv->written().isEmpty();
        return error;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        linkSettings().replyTimeoutMs = 50;
        fifo = dir.filePath("photo.jpg");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        socketPath = dir.filePath("part.bmp");
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socketFd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socketPath);
        QVERIFY(size_t(name.size()) < sizeof addr.sun_path);
        std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        QVERIFY(QDir(dir.path()).mkdir("folder.bmp"));
    }
    void cleanupTestCase() {
        if (socketFd >= 0) ::close(socketFd);
    }

    void refused_data() {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        const struct {
            const char* name;
            QString path;
            QString kind;
        } files[] = {
            {"pipe without a writer", fifo, QStringLiteral("名前付きパイプ")},
            {"character device", QStringLiteral("/dev/null"), QStringLiteral("キャラクタデバイス")},
            {"socket", socketPath, QStringLiteral("ソケット")},
            {"folder", dir.filePath("folder.bmp"), QStringLiteral("フォルダ")},
        };
        const struct {
            const char* name;
            Reader reader;
        } readers[] = {{"photo", Reader::Photo},
                       {"part", Reader::Part},
                       {"font", Reader::Font},
                       {"header", Reader::Header}};
        for (const auto& f : files)
            for (const auto& r : readers)
                QTest::addRow("%s as %s", f.name, r.name) << r.reader << f.path << f.kind;
    }

    void refused() {
        QFETCH(Reader, reader);
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QElapsedTimer t;
        t.start();
        bool sent = true;
        const QString error = readWith(reader, path, &sent);
        QVERIFY2(t.elapsed() < 1000, "a file that is not a regular one must not block the open");
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY2(error.contains(kind), qPrintable(error));
        QVERIFY2(!sent, "nothing may reach the unit for a file that was refused");
    }

    // A pipe that a writer fills is still not a picture file: the kind is told, nothing is read from it.
    void pipeWithWriterIsRefusedToo() {
        const QByteArray name = QFile::encodeName(fifo);
        const int writer = ::open(name.constData(), O_RDWR | O_NONBLOCK); // keeps a writer present
        QVERIFY(writer >= 0);
        QVERIFY(::write(writer, "BM", 2) == 2);
        const QString kind = nonRegularKind(fifo);
        QFile file(fifo);
        QString why;
        QVERIFY(!openRegularFile(file, &why));
        ::close(writer);
        QVERIFY(why.contains(kind));
        QVERIFY(!file.isOpen());
    }

    void regularFileOpens() {
        const QString path = dir.filePath("plain.bin");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("abc");
        }
        QCOMPARE(nonRegularKind(path), QString());
        QFile file(path);
        QString why;
        QVERIFY2(openRegularFile(file, &why), qPrintable(why));
        QCOMPARE(file.readAll(), QByteArray("abc"));
        QFile missing(dir.filePath("missing.bin"));
        QVERIFY(!openRegularFile(missing, &why));
        QVERIFY(!why.isEmpty());
    }

    // The wait for a read: ended by the read, or at once by abandon while the read goes on by itself.
    void abandonableRead_data() {
        QTest::addColumn<bool>("giveAbandon");
        QTest::addColumn<bool>("stop");
        QTest::newRow("without abandon: runs here") << false << false;
        QTest::newRow("read ends first") << true << false;
        QTest::newRow("abandoned while the read hangs") << true << true;
    }
    void abandonableRead() {
        QFETCH(bool, giveAbandon);
        QFETCH(bool, stop);
        const auto release = std::make_shared<std::atomic<bool>>(!stop);
        const auto ranOn = std::make_shared<std::atomic<bool>>(false);
        const auto finished = std::make_shared<std::atomic<bool>>(false);
        const std::thread::id caller = std::this_thread::get_id();
        int asked = 0;
        QElapsedTimer t;
        t.start();
        const bool ended = runAbandonable(
            [release, ranOn, finished, caller] {
                *ranOn = std::this_thread::get_id() == caller;
                for (int i = 0; i < 3000 && !*release; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                *finished = true;
            },
            giveAbandon ? std::function<bool()>([&asked, stop] { return ++asked >= 3 && stop; })
                        : std::function<bool()>());
        const qint64 ms = t.elapsed();
        *release = true;
        QCOMPARE(ended, !stop);
        QCOMPARE(bool(*ranOn), !giveAbandon);
        if (stop) {
            QVERIFY2(ms < 5000, qPrintable(QString::number(ms))); // not the 30 s the read holds
            QCOMPARE(asked, 3);
            QTRY_VERIFY(*finished); // the read ends by itself afterwards
        } else {
            QVERIFY(*finished);
        }
    }
};

QTEST_GUILESS_MAIN(TestInputFile)
#include "tst_inputfile.moc"
