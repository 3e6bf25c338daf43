#include "MqttPublish.h"

#include "LinkSettings.h"
#include "SystemReason.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSysInfo>
#include <mosquitto.h>

namespace {

struct Session {
    bool connected = false;
    int refused = -1; ///< the CONNACK's code when not 0
    bool gone = false;
    QSet<int> acknowledged;
};

// The owner reads Japanese; libmosquitto's own words are English.
QString mosquittoReason(int rc) {
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        return systemReason(errno);
    case MOSQ_ERR_CONN_REFUSED:
        return QStringLiteral("接続を断られました");
    case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("接続が切れました");
    case MOSQ_ERR_NO_CONN:
        return QStringLiteral("つながっていません");
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return QStringLiteral("TLS の確かめに失敗しました（証明書か名前が合いません）");
    case MOSQ_ERR_EAI:
        return QStringLiteral("ブローカーの名前が見つかりません");
    case MOSQ_ERR_NOMEM:
        return QStringLiteral("メモリが足りません");
    default:
        return QStringLiteral("MQTT の誤り %1").arg(rc);
    }
}

// The CONNACK's refusal (MQTT 3.1.1 return codes).
QString connackReason(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("接続を断られました（ブローカーがこの版の MQTT を受け付けません）");
    case 2:
        return QStringLiteral("接続を断られました（クライアント名が受け付けられません）");
    case 3:
        return QStringLiteral("接続を断られました（ブローカーが使えません）");
    case 4:
        return QStringLiteral("接続を断られました（利用者名かパスワードが違います）");
    case 5:
        return QStringLiteral("接続を断られました（認められていません）");
    default:
        return QStringLiteral("接続を断られました（コード %1）").arg(code);
    }
}

std::function<void(qsizetype, int)>& publishHook() {
    static std::function<void(qsizetype, int)> hook;
    return hook;
}

// libmosquitto's set-up, once per process.
void initOnce() {
    static const bool done = [] {
        mosquitto_lib_init();
        return true;
    }();
    (void)done;
}

} // namespace

void setMqttPublishHook(std::function<void(qsizetype handed, int socket)> hook) {
    publishHook() = std::move(hook);
}

MqttPublishResult publishRetained(const MqttConfig& config, const QList<EnergyMqttMessage>& messages) {
    MqttPublishResult result;
    initOnce();
    const QString broker = QStringLiteral("%1:%2").arg(config.host).arg(config.effectivePort());
    auto fail = [&](const QString& why) {
        result.error =
            QStringLiteral(
                "MQTT ブローカー %1 に送れませんでした（%2）。%3 件のうち %4 件が届いたことを確かめました")
                .arg(broker, why)
                .arg(messages.size())
                .arg(result.acknowledged);
        return result;
    };
    QByteArray password;
    QString error;
    if (!readMqttPassword(config, &password, &error)) {
        result.error = error;
        return result;
    }
    Session session;
    const QByteArray clientId = "kestrova-" + QSysInfo::machineHostName().toUtf8().left(40);
    std::unique_ptr<mosquitto, void (*)(mosquitto*)> mosq(mosquitto_new(clientId.constData(), true, &session),
                                                          mosquitto_destroy);
    if (!mosq) return fail(QStringLiteral("クライアントを作れません"));
    mosquitto_int_option(mosq.get(), MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq.get(), [](mosquitto*, void* p, int rc) {
        auto* s = static_cast<Session*>(p);
        if (rc == 0)
            s->connected = true;
        else
            s->refused = rc;
    });
    mosquitto_disconnect_callback_set(
        mosq.get(), [](mosquitto*, void* p, int) { static_cast<Session*>(p)->gone = true; });
    mosquitto_publish_callback_set(
        mosq.get(), [](mosquitto*, void* p, int mid) { static_cast<Session*>(p)->acknowledged.insert(mid); });
    const QByteArray will = energyMqttAvailabilityTopic();
    mosquitto_will_set(mosq.get(), will.constData(), 7, "offline", 1, true);
    if (!config.user.isEmpty()) {
        const QByteArray user = config.user.toUtf8();
        mosquitto_username_pw_set(mosq.get(), user.constData(),
                                  password.isEmpty() ? nullptr : password.constData());
    }
    if (config.tls) {
        const QByteArray ca = config.caFile.toLocal8Bit();
        const int rc =
            mosquitto_tls_set(mosq.get(), ca.isEmpty() ? nullptr : ca.constData(),
                              ca.isEmpty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return fail(QStringLiteral("TLS: %1").arg(mosquittoReason(rc)));
    }
    const QByteArray host = config.host.toUtf8();
    if (const int rc = mosquitto_connect(mosq.get(), host.constData(), config.effectivePort(), 30);
        rc != MOSQ_ERR_SUCCESS)
        return fail(mosquittoReason(rc));

    QElapsedTimer clock;
    clock.start();
    const int waitMs = linkSettings().serverWaitMs;
    // Runs the client until done() or the broker goes, refuses or stays silent past the wait.
    auto runUntil = [&](auto done) -> QString {
        while (!done()) {
            if (session.refused >= 0) return connackReason(session.refused);
            if (session.gone) return QStringLiteral("接続が切れました");
            if (clock.elapsed() > waitMs)
                return QStringLiteral("%1 秒待っても返事がありません").arg(waitMs / 1000.0);
            const int rc = mosquitto_loop(mosq.get(), 50, 1);
            if (rc != MOSQ_ERR_SUCCESS)
                return session.refused >= 0 ? connackReason(session.refused) : mosquittoReason(rc);
        }
        return {};
    };
    if (const QString why = runUntil([&] { return session.connected; }); !why.isEmpty()) return fail(why);
    QList<int> mids;
    for (const EnergyMqttMessage& m : messages) {
        int mid = 0;
        const int rc = mosquitto_publish(mosq.get(), &mid, m.topic.constData(), int(m.payload.size()),
                                         m.payload.constData(), 1, true);
        if (rc != MOSQ_ERR_SUCCESS) return fail(mosquittoReason(rc));
        mids.append(mid);
        if (publishHook()) publishHook()(mids.size(), mosquitto_socket(mosq.get()));
    }
    const QString why = runUntil([&] {
        result.acknowledged = std::count_if(mids.begin(), mids.end(),
                                            [&](int mid) { return session.acknowledged.contains(mid); });
        return result.acknowledged == mids.size();
    });
    if (!why.isEmpty()) return fail(why);
    // Every message is in the broker's hands: a clean goodbye, so the last will stays unsent.
    mosquitto_disconnect(mosq.get());
    runUntil([&] { return session.gone; });
    result.ok = true;
    return result;
}
