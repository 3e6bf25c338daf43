#pragma once
// The servers the history may be sent to, from the nightly job's file (jobs.conf, JobsConfig.h): the MQTT
// broker and the InfluxDB token. Nothing is sent anywhere unless the file names a broker. Secrets are read
// from files the owner keeps readable only to himself, never from the command line, never shown.
//
//   KESTROVA_MQTT_HOST=broker.lan          # a name or address; 127.0.0.1 for a broker on this PC
//   KESTROVA_MQTT_PORT=8883                # 1883, or 8883 with TLS, when left out
//   KESTROVA_MQTT_TLS=yes                  # yes or no (default no)
//   KESTROVA_MQTT_CA_FILE=/etc/ssl/certs/ca-certificates.crt   # with TLS; the system's when left out
//   KESTROVA_MQTT_USER=kestrova
//   KESTROVA_MQTT_PASSWORD_FILE=/home/owner/.config/Kestrova/mqtt-password
//   KESTROVA_MQTT_DISCOVERY_PREFIX=homeassistant
//   KESTROVA_INFLUX_TOKEN_FILE=/home/owner/.config/Kestrova/influx-token

#include <QString>

struct MqttConfig {
    QString host; ///< empty: no broker configured
    int port = 0; ///< 0: 1883, or 8883 with TLS
    bool tls = false;
    QString caFile;
    QString user;
    QString passwordFile;
    QString discoveryPrefix = QStringLiteral("homeassistant");
    bool configured() const { return !host.isEmpty(); }
    int effectivePort() const { return port ? port : tls ? 8883 : 1883; }
};

struct ServerConfig {
    MqttConfig mqtt;
    QString influxTokenFile;
};

/// Whether a name in jobs.conf is one of these settings.
bool isServerConfigName(const QString& name);
/// Reads the servers' lines of jobs.conf (jobsConfigPath() when path is empty). No file: true with nothing
/// configured. False with a message naming the file and the line when a value cannot be read.
bool readServerConfig(ServerConfig* config, QString* error, const QString& path = QString());
/// The password from config's file, trailing line end dropped. False with a message (never the password).
bool readMqttPassword(const MqttConfig& config, QByteArray* password, QString* error);
