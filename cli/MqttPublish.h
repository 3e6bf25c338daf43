#pragma once
// The history's messages to an MQTT broker through libmosquitto: one connection per run, QoS 1, retained,
// with a last will on the availability topic. A message counts as sent only once the broker's PUBACK for it
// came; a broker that goes away or stays silent (linkSettings().serverWaitMs) fails the run with how many
// were acknowledged.

#include "EnergyMqtt.h"
#include "ServerConfig.h"

#include <QString>
#include <functional>

struct MqttPublishResult {
    bool ok = false;
    qsizetype acknowledged = 0; ///< messages whose PUBACK came
    QString error;              ///< the broker and the reason; never the password
};

MqttPublishResult publishRetained(const MqttConfig& config, const QList<EnergyMqttMessage>& messages);

/// Test seam: called after each message is handed to the client library with how many are so far and the
/// connection's socket (a test takes the broker or the connection away mid-publish there). Unset in the
/// program.
void setMqttPublishHook(std::function<void(qsizetype handed, int socket)> hook);
