// The servers' lines of jobs.conf: what each gives, the defaults, the refusals naming file and line, and the
// nightly job's own reader taking the file with them.
#include "JobsConfig.h"
#include "ServerConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestServerConfig : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString write(const QByteArray& text) {
        const QString path = dir.filePath("jobs.conf");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        file.write(text);
        return path;
    }

private Q_SLOTS:
    void values() {
        const QString path = write("# the job\nKESTROVA_ARCHIVE_DIR=/a\nKESTROVA_MQTT_HOST=broker.lan\n"
                                   "KESTROVA_MQTT_TLS=yes\nKESTROVA_MQTT_USER=\"kestrova\"\n"
                                   "KESTROVA_MQTT_PASSWORD_FILE=/p\nKESTROVA_INFLUX_TOKEN_FILE=/t\n");
        ServerConfig config;
        QString error;
        QVERIFY2(readServerConfig(&config, &error, path), qPrintable(error));
        QCOMPARE(config.mqtt.host, QStringLiteral("broker.lan"));
        QVERIFY(config.mqtt.tls);
        QCOMPARE(config.mqtt.effectivePort(), 8883);
        QCOMPARE(config.mqtt.user, QStringLiteral("kestrova"));
        QCOMPARE(config.mqtt.passwordFile, QStringLiteral("/p"));
        QCOMPARE(config.mqtt.discoveryPrefix, QStringLiteral("homeassistant"));
        QCOMPARE(config.influxTokenFile, QStringLiteral("/t"));
        // The job's reader takes the same file.
        JobsConfig jobs;
        QVERIFY2(readJobsConfig(&jobs, &error, path), qPrintable(error));
        QCOMPARE(jobs.archiveFolder, QStringLiteral("/a"));
    }

    void nothingConfigured() {
        ServerConfig config;
        QString error;
        QVERIFY(readServerConfig(&config, &error, write("KESTROVA_ARCHIVE_DIR=/a\n")));
        QVERIFY(!config.mqtt.configured());
        QVERIFY(readServerConfig(&config, &error, dir.filePath("none.conf")));
        QVERIFY(!config.mqtt.configured());
        QCOMPARE(config.mqtt.effectivePort(), 1883);
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("said");
        QTest::newRow("port") << QByteArray("KESTROVA_MQTT_HOST=h\nKESTROVA_MQTT_PORT=70000\n")
                              << "2行目の KESTROVA_MQTT_PORT";
        QTest::newRow("tls") << QByteArray("KESTROVA_MQTT_TLS=maybe\n") << "1行目の KESTROVA_MQTT_TLS";
        QTest::newRow("prefix") << QByteArray("KESTROVA_MQTT_DISCOVERY_PREFIX=home/#\n")
                                << "KESTROVA_MQTT_DISCOVERY_PREFIX";
        QTest::newRow("unknown name") << QByteArray("KESTROVA_MQTT_PASSWORD=secret\n") << "知らない名前";
    }
    void refused() {
        QFETCH(QByteArray, text);
        QFETCH(QString, said);
        ServerConfig config;
        QString error;
        QVERIFY(!readServerConfig(&config, &error, write(text)));
        QVERIFY2(error.contains(said) && error.contains("jobs.conf"), qPrintable(error));
        QVERIFY(!error.contains("secret"));
    }

    // The password from its file, its line end dropped; a missing file is said, naming it.
    void password() {
        QFile file(dir.filePath("pw"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("s3 cret\r\n");
        file.close();
        MqttConfig config;
        config.passwordFile = file.fileName();
        QByteArray password;
        QString error;
        QVERIFY(readMqttPassword(config, &password, &error));
        QCOMPARE(password, QByteArray("s3 cret"));
        config.passwordFile = dir.filePath("missing");
        QVERIFY(!readMqttPassword(config, &password, &error));
        QVERIFY2(error.contains("missing"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestServerConfig)
#include "tst_serverconfig.moc"
