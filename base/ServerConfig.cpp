#include "ServerConfig.h"

#include "InputFile.h"
#include "JobsConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool isServerConfigName(const QString& name) {
    return name.startsWith(QLatin1String("KESTROVA_MQTT_")) ||
           name == QLatin1String("KESTROVA_INFLUX_TOKEN_FILE");
}

bool readServerConfig(ServerConfig* config, QString* error, const QString& givenPath) {
    *config = {};
    error->clear();
    const QString path = givenPath.isEmpty() ? jobsConfigPath() : givenPath;
    if (!QFileInfo(path).isFile()) return true;
    QFile file(path);
    QString why;
    if (!openRegularFile(file, &why)) {
        *error = QStringLiteral("設定ファイル「%1」を読み込めませんでした（%2）")
                     .arg(QDir::toNativeSeparators(path), why);
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || equals < 0) continue; // JobsConfig refuses what is wrong
        const QString name = line.left(equals).trimmed();
        if (!isServerConfigName(name)) continue;
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 &&
            (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) &&
            value.endsWith(value.front()))
            value = value.mid(1, value.size() - 2);
        auto refuse = [&](const QString& why) {
            *error = QStringLiteral("設定ファイル「%1」の%2行目の %3 が読めません（%4）")
                         .arg(QDir::toNativeSeparators(path))
                         .arg(i + 1)
                         .arg(name, why);
            return false;
        };
        MqttConfig& m = config->mqtt;
        if (name == QLatin1String("KESTROVA_MQTT_HOST")) {
            m.host = value;
        } else if (name == QLatin1String("KESTROVA_MQTT_PORT")) {
            bool ok = false;
            m.port = value.toInt(&ok);
            if (!ok || m.port < 1 || m.port > 65535)
                return refuse(QStringLiteral("1 から 65535 のポート番号"));
        } else if (name == QLatin1String("KESTROVA_MQTT_TLS")) {
            const QString v = value.toLower();
            if (v == QLatin1String("yes") || v == QLatin1String("true") || v == QLatin1String("1"))
                m.tls = true;
            else if (v == QLatin1String("no") || v == QLatin1String("false") || v == QLatin1String("0"))
                m.tls = false;
            else
                return refuse(QStringLiteral("yes か no"));
        } else if (name == QLatin1String("KESTROVA_MQTT_CA_FILE")) {
            m.caFile = value;
        } else if (name == QLatin1String("KESTROVA_MQTT_USER")) {
            m.user = value;
        } else if (name == QLatin1String("KESTROVA_MQTT_PASSWORD_FILE")) {
            m.passwordFile = value;
        } else if (name == QLatin1String("KESTROVA_MQTT_DISCOVERY_PREFIX")) {
            if (value.isEmpty() || value.contains(QLatin1Char('#')) || value.contains(QLatin1Char('+')))
                return refuse(QStringLiteral("# と + のない名前"));
            m.discoveryPrefix = value;
        } else if (name == QLatin1String("KESTROVA_INFLUX_TOKEN_FILE")) {
            config->influxTokenFile = value;
        } else {
            return refuse(QStringLiteral("知らない名前です"));
        }
    }
    return true;
}

bool readMqttPassword(const MqttConfig& config, QByteArray* password, QString* error) {
    password->clear();
    if (config.passwordFile.isEmpty()) return true;
    QFile file(config.passwordFile);
    QString why;
    if (!openRegularFile(file, &why)) {
        *error = QStringLiteral("MQTT のパスワードのファイル「%1」を読み込めませんでした（%2）")
                     .arg(QDir::toNativeSeparators(config.passwordFile), why);
        return false;
    }
    *password = file.readAll();
    while (password->endsWith('\n') || password->endsWith('\r'))
        password->chop(1);
    return true;
}
