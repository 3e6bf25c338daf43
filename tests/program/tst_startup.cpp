// Start-up pieces: single instance, version text, splash, options, data file lookup.
#include "DataFiles.h"
#include "MyRule.h"
#include "SingleInstance.h"
#include "Splash.h"
#include "Startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondInstanceRefused() {
        SingleInstance first;
        QVERIFY(first.acquire());
        QVERIFY(first.lockPath().contains("ORV TRUVAK9"));
        SingleInstance second;
        QVERIFY(!second.acquire());
    }

    void staleLockOfDeadCopyIsTaken() {
        SingleInstance probe;
        QFile stale(probe.lockPath());
        // A lock file left by a copy that no longer runs (pid 999999 does not exist here).
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("999999\nkestrova\nnohost\n");
        stale.close();
        SingleInstance next;
        QVERIFY(next.acquire());
    }

    // Something other than a regular file at the lock's name is never opened (a FIFO would hang the look
    // at a stale lock, a link would lead elsewhere): the start is refused by name, at once.
    void plantedLockRefused_data() {
        QTest::addColumn<QString>("planted");
        for (const char* planted : {"fifo", "link to a file", "link to nowhere", "folder"})
            QTest::newRow(planted) << QString::fromLatin1(planted);
    }
    void plantedLockRefused() {
        QFETCH(QString, planted);
        SingleInstance probe;
        const QString path = probe.lockPath();
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim"));
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("999999\nkestrova\nnohost\n"); // a stale lock's content: tempting to take over
        }
        const QByteArray native = QFile::encodeName(path);
        if (planted == "fifo") QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        if (planted == "link to a file") QVERIFY(QFile::link(victim, path));
        if (planted == "link to nowhere")
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("new")), path));
        if (planted == "folder") QVERIFY(QDir().mkpath(path));
        QString refusal;
        QElapsedTimer t;
        t.start();
        const bool taken = SingleInstance().acquire(&refusal);
        const qint64 ms = t.elapsed();
        if (planted == "folder")
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
        QVERIFY(!taken);
        QVERIFY(ms < 5000);
        QVERIFY2(
            refusal.startsWith(QStringLiteral("ロックファイル「%1」が").arg(QDir::toNativeSeparators(path))),
            qPrintable(refusal));
        QVERIFY(refusal.contains(QStringLiteral("通常のファイルではないため起動できません")));
        QVERIFY(QFileInfo::exists(victim));
        QVERIFY(!QFileInfo::exists(elsewhere.filePath(QStringLiteral("new"))));
        SingleInstance next; // the name free again: the start goes on
        QVERIFY(next.acquire());
    }

    void versionText() { QCOMPARE(GetVersionText(), QStringLiteral("1.0.0.1")); }

    void splashShowsVersionBottomRight() {
        TfrmSplash splash;
        QCOMPARE(splash.size(), QSize(640, 480));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(splash.versionText(), QStringLiteral("Version 1.0.0.1"));
        const QRect r = splash.versionRect();
        QCOMPARE(r.right() + 1, 640 - 10);
        QCOMPARE(r.bottom() + 1, 480);
        // The text was drawn: the rectangle holds dark pixels on the light bottom of the picture.
        const QImage pic = splash.picture().toImage();
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dark += qGray(pic.pixel(x, y)) < 80;
        QVERIFY(dark > 20);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(splash.x(), (screen.width() - 640) / 2);
        QCOMPARE(splash.y(), (screen.height() - 480) / 2);
        QTRY_COMPARE_WITH_TIMEOUT(splash.windowOpacity(), 1.0, 2000);
    }

    void splashPiecesKeepApart_data() {
        QTest::addColumn<QRectF>("a");
        QTest::addColumn<QRectF>("b");
        const SplashLayout l = splashLayout();
        // At least 4 pixels of sky between a text and its neighbours.
        QTest::newRow("title, sun") << QRectF(l.title).adjusted(-4, -4, 4, 4) << l.sun;
        QTest::newRow("subtitle, sun") << QRectF(l.subtitle).adjusted(-4, -4, 4, 4) << l.sun;
        QTest::newRow("title, subtitle") << QRectF(l.title).adjusted(-4, -4, 4, 4) << QRectF(l.subtitle);
        QTest::newRow("subtitle, roof") << QRectF(l.subtitle).adjusted(-4, -4, 4, 4) << l.roof.boundingRect();
        QTest::newRow("version, roof") << QRectF(TfrmSplash().versionRect()) << l.roof.boundingRect();
    }
    void splashPiecesKeepApart() {
        QFETCH(QRectF, a);
        QFETCH(QRectF, b);
        QVERIFY(a.isValid() && b.isValid());
        QVERIFY2(!a.intersects(b), qPrintable(QStringLiteral("%1,%2 %3x%4 touches %5,%6 %7x%8")
                                                  .arg(a.x())
                                                  .arg(a.y())
                                                  .arg(a.width())
                                                  .arg(a.height())
                                                  .arg(b.x())
                                                  .arg(b.y())
                                                  .arg(b.width())
                                                  .arg(b.height())));
        QVERIFY(QRectF(0, 0, 640, 480).contains(a) && QRectF(0, 0, 640, 480).contains(b));
    }

    void splashPanelsLieOnTheRoof() {
        const SplashLayout l = splashLayout();
        QVERIFY(l.panels.size() >= 6);
        for (const QRectF& panel : l.panels)
            for (QPointF corner :
                 {panel.topLeft(), panel.topRight(), panel.bottomLeft(), panel.bottomRight()})
                QVERIFY2(
                    l.roof.containsPoint(corner, Qt::OddEvenFill),
                    qPrintable(QStringLiteral("corner %1,%2 off the roof").arg(corner.x()).arg(corner.y())));
    }

    void splashDrawnAtTheScreensResolution() {
        const QPixmap twice = splashPicture(2);
        QCOMPARE(twice.size(), QSize(1280, 960));
        QCOMPARE(twice.deviceIndependentSize(), QSizeF(640, 480));
    }

    void options_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("tool");
        QTest::newRow("none") << QStringList{"kestrova"} << true << QString() << false;
        QTest::newRow("device") << QStringList{"kestrova", "--device", "sim"} << true << "sim" << false;
        QTest::newRow("device=") << QStringList{"kestrova", "--device=tty:/dev/pts/3"} << true
                                 << "tty:/dev/pts/3" << false;
        QTest::newRow("tool") << QStringList{"kestrova", "--tool"} << true << QString() << true;
        QTest::newRow("unknown") << QStringList{"kestrova", "--bogus"} << false << QString() << false;
    }

    void options() {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(QString, device);
        QFETCH(bool, tool);
        qunsetenv("KESTROVA_DEVICE");
        const StartOptions o = parseStartOptions(args);
        QCOMPARE(o.ok, ok);
        if (ok) {
            QCOMPARE(o.device, device);
            QCOMPARE(o.showTool, tool);
        }
    }

    void infoText_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("none") << QStringList{"kestrova"} << QString();
        QTest::newRow("photo") << QStringList{"kestrova", "photo.jpg"} << QString();
        QTest::newRow("help")
            << QStringList{"kestrova", "--help"}
            << "usage: kestrova [--device ADDR] [--trace FILE] [--tool] [--history [FOLDER]] [FILE]";
        QTest::newRow("-h after a photo") << QStringList{"kestrova", "photo.jpg", "-h"}
                                          << "usage: kestrova [--device ADDR] [--trace FILE] [--tool] "
                                             "[--history [FOLDER]] [FILE]";
        QTest::newRow("version") << QStringList{"kestrova", "--device", "sim", "--version"}
                                 << "kestrova 1.0.0.1";
    }

    void infoText() {
        QFETCH(QStringList, args);
        QFETCH(QString, firstLine);
        const QString text = startInfoText(args);
        QCOMPARE(text.section('\n', 0, 0), firstLine);
        if (args.contains("--help")) {
            // Every option the parser takes is explained.
            for (const char* option : {"--device", "--trace", "--tool", "--history", "--version"})
                QVERIFY2(text.contains(QLatin1String("\n  ") + QLatin1String(option)), option);
        }
        // The usage line of a refused option is the one --help prints.
        if (!firstLine.isEmpty() && firstLine.startsWith("usage"))
            QVERIFY(parseStartOptions({"kestrova", "--bogus"}).error.endsWith(firstLine));
    }

    void headHexFoundInCurrentFolderFirst() {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // Not here: the data folder's copy.
        QVERIFY(dataFilePath("head.hex") != "head.hex");
        QFile local("head.hex");
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.close();
        QCOMPARE(dataFilePath("head.hex"), QStringLiteral("head.hex"));
        QDir::setCurrent(old);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
