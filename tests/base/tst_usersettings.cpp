// What the program keeps between starts: the folder a dialog opens in, first and later.
#include "UserSettings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
