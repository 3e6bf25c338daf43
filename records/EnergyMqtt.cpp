#include "EnergyMqtt.h"

#include "EnergyExport.h"
#include "HistoryPeriods.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char* const kTitles[HistoryValueColumns] = {
    "太陽光発電量", "消費量", "売電量", "買電量", "外部発電量", "消費熱量(拡張機器1)", "消費熱量(拡張機器2)"};

QByteArray json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

struct Sensor {
    QByteArray component; ///< sensor or binary_sensor
    QByteArray object;    ///< kestrova_<object> is the unique id
    QJsonObject config;   ///< without the topics, which are filled in
    QByteArray state;
    QByteArray attributes; ///< empty: none
};

// The newest period of kind that is complete (every record there, none still running).
std::optional<HistoryPeriod> newestComplete(const HistoryPeriodList& list) {
    for (qsizetype i = list.periods.size(); i-- > 0;)
        if (list.periods[i].hasRecords() && list.periods[i].isComplete()) return list.periods[i];
    return std::nullopt;
}

// The newest record's start and the end of its period, from the finest kind there is: a monthly record
// reaches to the end of its month although only its first days may be counted.
std::pair<QDateTime, QDateTime> newestRecord(const HistoryData& data) {
    for (int k = 0; k < HistoryKindCount; ++k) {
        const HistorySeries& s = data.series(HistoryKind(k));
        if (s.isEmpty()) continue;
        const QDateTime t = historyKeyTime(HistoryKind(k), s.keys().last());
        return {t, k == HistoryHourly ? t.addSecs(3600) : k == HistoryDaily ? t.addDays(1) : t.addMonths(1)};
    }
    return {};
}

} // namespace

QByteArray energyMqttAvailabilityTopic() {
    return QByteArrayLiteral("kestrova/availability");
}

QList<EnergyMqttMessage> energyMqttMessages(const HistoryData& data, const QDateTime& now,
                                            const QString& discoveryPrefix, std::optional<bool> stale) {
    QList<Sensor> sensors;
    struct Span {
        PeriodKind kind;
        const char* suffix;
        const char* label;
    };
    for (const Span& span : {Span{PeriodKind::Day, "day", "（最新の1日）"},
                             Span{PeriodKind::Month, "month", "（最新の1か月）"}}) {
        const HistoryPeriodList list = historyPeriods(data, span.kind);
        const std::optional<HistoryPeriod> period = newestComplete(list);
        for (int c = 0; c < HistoryValueColumns; ++c) {
            Sensor s;
            s.component = "sensor";
            s.object = energySeriesName(c).toLatin1() + '_' + span.suffix;
            s.config = {{"name", QString::fromUtf8(kTitles[c]) + QString::fromUtf8(span.label)},
                        {"unit_of_measurement", energySeriesUnit(c)},
                        {"device_class", "energy"}};
            s.state =
                period ? periodValueText(list, c, period->sums[size_t(c)]).toUtf8() : QByteArray("unknown");
            s.attributes = json({{"period", period ? periodStartIso(span.kind, period->start) : QString()}});
            sensors.append(s);
        }
    }
    const auto [newest, heldUntil] = newestRecord(data);
    Sensor record;
    record.component = "sensor";
    record.object = "newest_record";
    record.config = {{"name", QStringLiteral("最新の記録")}, {"device_class", "timestamp"}};
    record.state = newest.isValid() ? newest.toString(QStringLiteral("yyyy-MM-ddTHH:mm:00+09:00")).toLatin1()
                                    : QByteArray("unknown");
    sensors.append(record);
    Sensor age;
    age.component = "sensor";
    age.object = "archive_age";
    age.config = {
        {"name", QStringLiteral("記録の古さ")}, {"device_class", "duration"}, {"unit_of_measurement", "h"}};
    age.state = heldUntil.isValid() ? QByteArray::number(double(heldUntil.secsTo(now)) / 3600.0, 'f', 1)
                                    : QByteArray("unknown");
    sensors.append(age);
    if (stale) {
        Sensor s;
        s.component = "binary_sensor";
        s.object = "archive_stale";
        s.config = {{"name", QStringLiteral("アーカイブの更新が止まっている")}, {"device_class", "problem"}};
        s.state = *stale ? "ON" : "OFF";
        sensors.append(s);
    }

    const QJsonObject device{{"identifiers", QJsonArray{"kestrova_history"}},
                             {"name", "Kestrova"},
                             {"model", QStringLiteral("計測データの履歴")}};
    const QString availability = QString::fromLatin1(energyMqttAvailabilityTopic());
    QList<EnergyMqttMessage> configs, states;
    for (const Sensor& s : sensors) {
        const QByteArray base = "kestrova/" + s.object;
        QJsonObject config = s.config;
        config["unique_id"] = QString::fromLatin1("kestrova_" + s.object);
        config["object_id"] = QString::fromLatin1("kestrova_" + s.object);
        config["state_topic"] = QString::fromLatin1(base + "/state");
        if (!s.attributes.isEmpty())
            config["json_attributes_topic"] = QString::fromLatin1(base + "/attributes");
        config["availability_topic"] = availability;
        config["device"] = device;
        configs.append({discoveryPrefix.toUtf8() + '/' + s.component + "/kestrova/" + s.object + "/config",
                        json(config)});
        states.append({base + "/state", s.state});
        if (!s.attributes.isEmpty()) states.append({base + "/attributes", s.attributes});
    }
    states.append({energyMqttAvailabilityTopic(), "online"});
    return configs + states;
}
