// --mqtt of history and check: the archive's newest complete day and month, its newest record and its age
// to the broker jobs.conf names (MqttPublish.h), after the verb's own work.
#include "JobsConfig.h"
#include "MqttPublish.h"
#include "Verbs.h"

#include <QDir>

bool mqttConfigured(CliSession& session, MqttConfig* config) {
    ServerConfig servers;
    QString error;
    if (!readServerConfig(&servers, &error)) {
        session.message(error);
        return false;
    }
    if (!servers.mqtt.configured()) {
        session.message(
            QStringLiteral("--mqtt の送り先がありません（「%1」に KESTROVA_MQTT_HOST を書いてください）")
                .arg(QDir::toNativeSeparators(jobsConfigPath())));
        return false;
    }
    *config = servers.mqtt;
    return true;
}

int publishHistoryMqtt(CliSession& session, const MqttConfig& config, const QString& source, int verbExit,
                       std::optional<bool> stale) {
    HistoryData data;
    if (const int loaded = loadHistorySources(session, {source}, &data); loaded != ExitDone)
        return verbExit != ExitDone ? verbExit : loaded;
    const QList<EnergyMqttMessage> messages =
        energyMqttMessages(data, historyClockNow(), config.discoveryPrefix, stale);
    const MqttPublishResult sent = publishRetained(config, messages);
    if (!sent.ok) {
        session.message(sent.error);
        return ExitDevice;
    }
    session.message(
        QStringLiteral("MQTT ブローカー %1:%2 に %3 件を送りました（すべて受け取りを確かめました）")
            .arg(config.host)
            .arg(config.effectivePort())
            .arg(sent.acknowledged));
    return verbExit;
}
