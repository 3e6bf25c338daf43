#pragma once
// What the history tells Home Assistant over MQTT (its discovery): one retained config per sensor under the
// discovery prefix, then its state: per series the newest complete day's and month's totals, the newest
// record's time and how long ago that was, with the archive's staleness when `check` knows the limit; an
// availability topic that the broker sets to "offline" when the connection is lost (the last will).
// Widget-free; the sending is the command line's (one connection per run).

#include "HistoryData.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <optional>

struct EnergyMqttMessage {
    QByteArray topic, payload;
};

/// The topic availability is published on: "kestrova/availability" ("online", the last will "offline").
QByteArray energyMqttAvailabilityTopic();

/// The retained messages of one run, configs first, then states, availability "online" last. stale: from
/// `check`, whether the archive is older than its limit (std::nullopt: not published).
QList<EnergyMqttMessage> energyMqttMessages(const HistoryData& data, const QDateTime& now,
                                            const QString& discoveryPrefix, std::optional<bool> stale = {});
