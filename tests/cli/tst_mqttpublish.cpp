// check --mqtt and history --mqtt against Debian's mosquitto, started by the test in its own folder on a
// loopback port: a subscriber that connects afterwards receives every retained config and state, the
// states are the report's newest complete day and month; nothing is sent without a broker in jobs.conf; the
// password never shows; a broker that is silent or killed mid-publish gives exit 3, and a second run once
// it is back is complete.
#include "Backends.h"
#include "Cli.h"
#include "HistoryFiles.h"
#include "JobsConfig.h"
#include "LinkSettings.h"
#include "MqttPublish.h"
#include "SimBackend.h"
#include "SimCli.h"
#include "TestServers.h"
#include "VirtualUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Every message check --mqtt sends: per series a day and a month sensor (config, state, attributes), the
// newest record and its age (config, state), the staleness (config, state), the availability.
constexpr int kCheckMessages = 7 * 2 * 3 + 2 * 2 + 2 + 1;

bool accepting(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

} // namespace

class TestMqttPublish : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString archive;
    QByteArray out, err;
    quint16 port = 0;
    TestServer broker;

    int run(const QStringList& args) { return runSimCli(args, out, err); }

    void startBroker() {
        const QString folder = dir.filePath("broker");
        QVERIFY(QDir().mkpath(folder));
        QFile config(folder + "/mq.conf");
        QVERIFY(config.open(QIODevice::WriteOnly));
        // A log file, flushed line by line (the broker buffers its standard output into a pipe).
        config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\nlog_dest file %3\n"
                                    "log_type all\n%2")
                         .arg(port)
                         .arg(geteuid() == 0 ? "user root\n" : "")
                         .arg(logPath())
                         .toUtf8());
        config.close();
        QVERIFY(broker.start("mosquitto", {"-c", config.fileName()}, folder));
        QTRY_VERIFY_WITH_TIMEOUT(accepting(port) || !broker.running(), 20000);
        QVERIFY2(broker.running(), broker.output().constData());
    }

    QString logPath() const { return dir.filePath("broker/mq.log"); }
    // What the broker logged since offset.
    QByteArray logSince(qint64 offset) const {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly) || !log.seek(offset)) return {};
        return log.readAll();
    }
    qint64 logSize() const { return QFileInfo(logPath()).size(); }

    void writeJobsConfig(const QByteArray& text) {
        QVERIFY(QDir().mkpath(QFileInfo(jobsConfigPath()).absolutePath()));
        QFile file(jobsConfigPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // What a subscriber that connects now receives: topic → payload, count messages at most.
    std::map<QString, QByteArray> subscribe(int count) {
        QProcess sub;
        sub.start("mosquitto_sub", {"-h", "127.0.0.1", "-p", QString::number(port), "-t", "homeassistant/#",
                                    "-t", "kestrova/#", "-v", "-C", QString::number(count), "-W", "10"});
        std::map<QString, QByteArray> received;
        if (!sub.waitForFinished(20000)) return received;
        for (const QByteArray& line : sub.readAllStandardOutput().split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (space > 0) received[QString::fromUtf8(line.left(space))] = line.mid(space + 1);
        }
        return received;
    }

    // The report's newest complete period of by: its start and the value of a column.
    std::pair<QString, double> newestComplete(const QString& by, int column) {
        if (run({"report", archive, "--by", by, "--json"}) != 0) return {};
        const QJsonArray periods = QJsonDocument::fromJson(out).object()["periods"].toArray();
        const QString name = historyHeaderLines(HistoryDaily).at(1).split(',').at(3 + column);
        for (qsizetype i = periods.size(); i-- > 0;) {
            const QJsonObject p = periods[i].toObject();
            if (p["records"].toInt() > 0 && p["records"] == p["expected"] && !p["partial"].toBool())
                return {p["start"].toString(), p["values"].toObject()[name].toDouble()};
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() {
        if (QStandardPaths::findExecutable("mosquitto").isEmpty() ||
            QStandardPaths::findExecutable("mosquitto_sub").isEmpty())
            QFAIL("mosquitto and mosquitto_sub are needed (scripts/setup.sh installs them)");
        registerLinkBackends();
        registerSimBackend();
        linkSettings().replyTimeoutMs = 400;
        QVERIFY(dir.isValid());
        simUnit().reset();
        simUnit().setMode(ScreenMode::DataTransfer);
        simUnit().setClock(QDateTime(QDate(2026, 12, 20), QTime(14, 30)));
        archive = dir.filePath("archive");
        QVERIFY(QDir(dir.path()).mkdir("export"));
        QCOMPARE(run({"history", dir.filePath("export"), "--archive", archive}), 0);
        port = freeLoopbackPort();
        QVERIFY(port);
        startBroker();
    }
    void cleanup() { QFile::remove(jobsConfigPath()); }

    // Without a broker in jobs.conf nothing goes anywhere: a usage error before any connection.
    void nothingWithoutBroker() {
        QFile::remove(jobsConfigPath());
        QCOMPARE(run({"check", archive, "--mqtt"}), int(ExitUsage));
        QVERIFY2(err.contains("KESTROVA_MQTT_HOST"), err.constData());
        writeJobsConfig("KESTROVA_ARCHIVE_DIR=/nowhere\n");
        const qint64 before = logSize();
        QCOMPARE(run({"check", archive, "--mqtt"}), int(ExitUsage));
        QVERIFY(!logSince(before).contains("New client connected"));
    }

    // The retained messages reach a subscriber that comes later: every config names a state topic that
    // was published, the day's and month's states are the report's newest complete ones, availability is
    // online; the password is read from its file and shown nowhere.
    void retained() {
        QTemporaryDir secret;
        const QString passwordFile = secret.filePath("mqtt-password");
        QFile password(passwordFile);
        QVERIFY(password.open(QIODevice::WriteOnly));
        password.write("Pw-7f3e9a\n");
        password.close();
        writeJobsConfig(
            QStringLiteral(
                "KESTROVA_MQTT_HOST=127.0.0.1\nKESTROVA_MQTT_PORT=%1\nKESTROVA_MQTT_USER=kestrova\n"
                "KESTROVA_MQTT_PASSWORD_FILE=%2\n")
                .arg(port)
                .arg(passwordFile)
                .toUtf8());
        // The archive is older than two days against this machine's clock: check says so and exits 1.
        const qint64 before = logSize();
        QCOMPARE(run({"check", archive, "--mqtt"}), int(ExitRefused));
        // One connection for the whole run, ended by the client.
        QTRY_VERIFY_WITH_TIMEOUT(logSince(before).contains(" disconnected."), 10000);
        QCOMPARE(logSince(before).count("New client connected"), 1);
        QVERIFY2(err.contains(QStringLiteral("%1 件を送りました").arg(kCheckMessages).toUtf8()),
                 err.constData());
        QVERIFY(!out.contains("Pw-7f3e9a") && !err.contains("Pw-7f3e9a"));
        const auto received = subscribe(kCheckMessages);
        QCOMPARE(int(received.size()), kCheckMessages);
        int configs = 0;
        for (const auto& [topic, payload] : received) {
            if (!topic.startsWith("homeassistant/")) continue;
            ++configs;
            const QJsonObject config = QJsonDocument::fromJson(payload).object();
            QVERIFY2(received.count(config["state_topic"].toString()), qPrintable(topic));
            QCOMPARE(config["availability_topic"].toString(), QStringLiteral("kestrova/availability"));
            QVERIFY(config["unique_id"].toString().startsWith("kestrova_"));
        }
        QCOMPARE(configs, 7 * 2 + 3);
        QCOMPARE(received.at("kestrova/availability"), QByteArray("online"));
        QCOMPARE(received.at("kestrova/archive_stale/state"), QByteArray("ON"));
        QCOMPARE(received.at("kestrova/newest_record/state"), QByteArray("2026-12-20T14:00:00+09:00"));
        for (int c : {0, 1, 5}) {
            static const char* const names[] = {"solar_generation", "consumption", "", "", "",
                                                "heat_device1"};
            const auto day = newestComplete("day", c);
            const auto month = newestComplete("month", c);
            QVERIFY(!day.first.isEmpty() && !month.first.isEmpty());
            QCOMPARE(received.at(QStringLiteral("kestrova/%1_day/state").arg(names[c])).toDouble(),
                     day.second);
            QCOMPARE(received.at(QStringLiteral("kestrova/%1_month/state").arg(names[c])).toDouble(),
                     month.second);
            QCOMPARE(QJsonDocument::fromJson(
                         received.at(QStringLiteral("kestrova/%1_day/attributes").arg(names[c])))
                         .object()["period"]
                         .toString(),
                     day.first);
        }
        // The transfer's own day was still running: the newest complete day is the one before.
        QCOMPARE(newestComplete("day", 0).first, QStringLiteral("2026-12-19"));
    }

    // history --mqtt after a transfer merged into the archive: the same sensors but the staleness, which
    // only check knows; the states are the archive's after the merge.
    void afterTransfer() {
        writeJobsConfig(
            QStringLiteral("KESTROVA_MQTT_HOST=127.0.0.1\nKESTROVA_MQTT_PORT=%1\n").arg(port).toUtf8());
        const QString target = dir.filePath("export2");
        QVERIFY(QDir().mkpath(target));
        QCOMPARE(run({"history", target, "--archive", archive, "--mqtt"}), 0);
        QVERIFY2(err.contains(QStringLiteral("%1 件を送りました").arg(kCheckMessages - 2).toUtf8()),
                 err.constData());
        const auto received = subscribe(kCheckMessages); // the stale sensor of check's run is still retained
        QCOMPARE(int(received.size()), kCheckMessages);
        QCOMPARE(received.at("kestrova/solar_generation_day/state").toDouble(),
                 newestComplete("day", 0).second);
    }

    // A broker of its own that wants TLS and a password: the password from its file gets in, a wrong one is
    // refused with exit 3 and shown nowhere.
    void tlsAndPassword() {
        const QString folder = dir.filePath("tls");
        QVERIFY(QDir().mkpath(folder));
        QProcess tool;
        tool.setWorkingDirectory(folder);
        tool.start("openssl",
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1", "-keyout", "key.pem", "-out", "cert.pem", "-days", "2"});
        QVERIFY(tool.waitForFinished(60000) && tool.exitCode() == 0);
        tool.start("mosquitto_passwd", {"-c", "-b", "passwd", "kestrova", "Pw-right-1"});
        QVERIFY(tool.waitForFinished(20000) && tool.exitCode() == 0);
        const quint16 tlsPort = freeLoopbackPort();
        QFile config(folder + "/mq.conf");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("listener %1 127.0.0.1\ncertfile %2/cert.pem\nkeyfile %2/key.pem\n"
                                    "allow_anonymous false\npassword_file %2/passwd\n%3")
                         .arg(tlsPort)
                         .arg(folder)
                         .arg(geteuid() == 0 ? "user root\n" : "")
                         .toUtf8());
        config.close();
        TestServer secure;
        QVERIFY(secure.start("mosquitto", {"-c", config.fileName()}, folder));
        QTRY_VERIFY_WITH_TIMEOUT(accepting(tlsPort) || !secure.running(), 20000);
        QVERIFY2(secure.running(), secure.output().constData());
        for (const QByteArray& password : {QByteArray("Pw-wrong-2"), QByteArray("Pw-right-1")}) {
            QFile file(folder + "/password");
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(password + "\n");
            file.close();
            writeJobsConfig(
                QStringLiteral("KESTROVA_MQTT_HOST=127.0.0.1\nKESTROVA_MQTT_PORT=%1\nKESTROVA_MQTT_TLS=yes\n"
                               "KESTROVA_MQTT_CA_FILE=%2/cert.pem\nKESTROVA_MQTT_USER=kestrova\n"
                               "KESTROVA_MQTT_PASSWORD_FILE=%2/password\n")
                    .arg(tlsPort)
                    .arg(folder)
                    .toUtf8());
            const int rc = run({"check", archive, "--mqtt"});
            QVERIFY(!out.contains("Pw-") && !err.contains("Pw-"));
            if (password.contains("wrong")) {
                QCOMPARE(rc, int(ExitDevice));
                QVERIFY2(err.contains(QStringLiteral("接続を断られました（認められていません）").toUtf8()) ||
                             err.contains(QStringLiteral("パスワードが違います").toUtf8()),
                         err.constData());
            } else {
                QCOMPARE(rc, int(ExitRefused)); // sent; the archive is stale
                QVERIFY2(err.contains(QStringLiteral("%1 件を送りました").arg(kCheckMessages).toUtf8()),
                         err.constData());
            }
        }
        secure.stop();
    }

    // A broker that takes the connection but never answers: exit 3 after the wait, nothing claimed sent.
    void silentBroker() {
        writeJobsConfig(
            QStringLiteral("KESTROVA_MQTT_HOST=127.0.0.1\nKESTROVA_MQTT_PORT=%1\n").arg(port).toUtf8());
        const int wait = linkSettings().serverWaitMs;
        linkSettings().serverWaitMs = 300;
        // SIGSTOP: the kernel still completes the connection, the broker sends nothing.
        const qint64 pid = broker.pid();
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGSTOP);
        const int rc = run({"check", archive, "--mqtt"});
        ::kill(pid_t(pid), SIGCONT);
        linkSettings().serverWaitMs = wait;
        QCOMPARE(rc, int(ExitDevice));
        QVERIFY2(err.contains(QStringLiteral("%1 件のうち 0 件が届いた").arg(kCheckMessages).toUtf8()),
                 err.constData());
        QVERIFY(!err.contains(QStringLiteral("件を送りました").toUtf8()));
    }

    // The connection cut under the program (as a PC that loses its network): the broker publishes the last
    // will, availability reads offline; the run exits 3.
    void lastWill() {
        writeJobsConfig(
            QStringLiteral("KESTROVA_MQTT_HOST=127.0.0.1\nKESTROVA_MQTT_PORT=%1\n").arg(port).toUtf8());
        QCOMPARE(run({"check", archive, "--mqtt"}), int(ExitRefused));
        QCOMPARE(subscribe(kCheckMessages).at("kestrova/availability"), QByteArray("online"));
        setMqttPublishHook([](qsizetype handed, int socket) {
            if (handed == 5) ::shutdown(socket, SHUT_RDWR);
        });
        const int rc = run({"check", archive, "--mqtt"});
        setMqttPublishHook({});
        QCOMPARE(rc, int(ExitDevice));
        QTRY_COMPARE_WITH_TIMEOUT(subscribe(kCheckMessages).at("kestrova/availability"),
                                  QByteArray("offline"), 20000);
    }

    // The broker killed after ten of the messages were handed over: exit 3, never a claim that what was not
    // acknowledged went out; with the broker back, a second run is complete.
    void brokerKilledMidPublish() {
        writeJobsConfig(
            QStringLiteral("KESTROVA_MQTT_HOST=127.0.0.1\nKESTROVA_MQTT_PORT=%1\n").arg(port).toUtf8());
        setMqttPublishHook([this](qsizetype handed, int) {
            if (handed == 10) broker.kill();
        });
        const int rc = run({"check", archive, "--mqtt"});
        setMqttPublishHook({});
        QCOMPARE(rc, int(ExitDevice));
        QVERIFY(!broker.running());
        QVERIFY2(err.contains(QStringLiteral("%1 件のうち").arg(kCheckMessages).toUtf8()), err.constData());
        QVERIFY(!err.contains(QStringLiteral("件を送りました").toUtf8()));
        startBroker();
        // The killed broker kept nothing (no persistence): all comes from the second run.
        QCOMPARE(run({"check", archive, "--mqtt"}), int(ExitRefused));
        QCOMPARE(int(subscribe(kCheckMessages).size()), kCheckMessages);
    }
};

QTEST_GUILESS_MAIN(TestMqttPublish)
#include "tst_mqttpublish.moc"
