// What the program keeps between starts: the folder a dialog opens in, first and later.
#include "UserSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TestUserSettings : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // A home of its own: the desktop folder is looked for there, the settings are written there.
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("home"))));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           dir.filePath(QStringLiteral("settings")));
    }

    void desktopWhereItExists() {
        const QString home = dir.filePath(QStringLiteral("home"));
        QCOMPARE(QDir(desktopOrHome()), QDir(home));
        QVERIFY(QDir(home).mkdir(QStringLiteral("Desktop")));
        QCOMPARE(QDir(desktopOrHome()), QDir(QDir(home).filePath(QStringLiteral("Desktop"))));
        QVERIFY(QDir(QDir(home).filePath(QStringLiteral("Desktop"))).removeRecursively());
    }

    void lastFolderOfEachDialog() {
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
        QCOMPARE(lastFolder(QStringLiteral("first"), QStringLiteral("/fallback")),
                 QStringLiteral("/fallback"));
        rememberFolder(QStringLiteral("first"), a);                          // a folder chosen
        rememberFolder(QStringLiteral("second"), QDir(b).filePath("x.csv")); // a file in a folder
        QCOMPARE(lastFolder(QStringLiteral("first"), QString()), a);
        QCOMPARE(lastFolder(QStringLiteral("second"), QString()), b);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("settings/Kestrova/kestrova.ini"))));
        // A folder removed since: the dialog opens where it would the first time.
        QVERIFY(QDir(a).removeRecursively());
        QCOMPARE(lastFolder(QStringLiteral("first"), QStringLiteral("/fallback")),
                 QStringLiteral("/fallback"));
    }

    // Something other than a regular file at the settings' name (a FIFO would block QSettings' read until
    // a writer came): never opened, said by name, the settings read empty and nothing is written there. A
    // regular file again, and the settings are read as before.
    void plantedSettingsFile_data() {
        QTest::addColumn<QString>("file"); ///< under the settings folder
        QTest::addColumn<QString>("planted");
        for (const char* file : {"Kestrova/kestrova.ini", "Kestrova.ini"})
            for (const char* planted : {"fifo", "link to a fifo", "link to nowhere", "folder"})
                QTest::addRow("%s, %s", file, planted)
                    << QString::fromLatin1(file) << QString::fromLatin1(planted);
    }
    void plantedSettingsFile() {
        QFETCH(QString, file);
        QFETCH(QString, planted);
        const QString path = dir.filePath(QStringLiteral("settings/") + file);
        const QString fifo = dir.filePath(QStringLiteral("settings.fifo"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("settings/Kestrova"))));
        userSettings()->setValue(QStringLiteral("kept"), 5); // a regular file first
        QFile::remove(path);
        QFile::remove(fifo);
        const QByteArray native = QFile::encodeName(path);
        if (planted == "fifo") QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        if (planted == "link to a fifo")
            QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 && QFile::link(fifo, path));
        if (planted == "link to nowhere") QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), path));
        if (planted == "folder") QVERIFY(QDir().mkpath(path));

        const QString refusal = userSettingsRefusal();
        QVERIFY2(
            refusal.startsWith(QStringLiteral("設定ファイル「%1」は").arg(QDir::toNativeSeparators(path))),
            qPrintable(refusal));
        QVERIFY2(
            refusal.endsWith(QStringLiteral("通常のファイルではないため使いません。設定は保存されません")),
            qPrintable(refusal));
        // Read and written on a thread of its own: one that waited for a FIFO's writer is freed after 10 s.
        std::atomic<bool> done{false};
        QVariant read;
        QString keptAt;
        QSettings::Status status = QSettings::NoError;
        std::thread job([&] {
            read = userSettings()->value(QStringLiteral("kept"), 7);
            const auto s = userSettings();
            s->setValue(QStringLiteral("other"), 1);
            s->sync();
            keptAt = s->fileName();
            status = s->status();
            done = true;
        });
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 10000)
            QThread::msleep(5);
        const bool waited = !done;
        while (!done) { // the other end, for every open that waits, until the job ends
            for (const QString& f : {path, fifo})
                for (int mode : {O_WRONLY, O_RDONLY})
                    ::close(::open(QFile::encodeName(f).constData(), mode | O_NONBLOCK));
            QThread::msleep(5);
        }
        job.join();
        QVERIFY2(!waited, "the settings waited for a FIFO");
        QCOMPARE(read.toInt(), 7);
        // Kept nowhere: not at the planted name, nor at any other file.
        QCOMPARE(status, QSettings::AccessError);
        QVERIFY2(!QFileInfo::exists(keptAt) && !QFileInfo::exists(QFileInfo(keptAt).path() + "/"),
                 qPrintable(keptAt));
        struct stat st;
        QVERIFY(::lstat(native.constData(), &st) == 0);
        QCOMPARE(S_ISLNK(st.st_mode), planted.startsWith("link"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));

        if (planted == "folder")
            QVERIFY(QDir(path).removeRecursively());
        else
            QVERIFY(QFile::remove(path));
        QCOMPARE(userSettingsRefusal(), QString());
        userSettings()->setValue(QStringLiteral("kept"), 6);
        QCOMPARE(userSettings()->value(QStringLiteral("kept")).toInt(), 6);
    }
};

QTEST_GUILESS_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
