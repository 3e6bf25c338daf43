#pragma once
// Real servers (Prometheus, InfluxDB, mosquitto) started by a test as its own child process, in the test's
// folder, on loopback: a free port, a blocking HTTP exchange to ask them, and the process stopped when the
// test is done. Never a system service.

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <memory>

/// A port no one listens on at the moment of asking (the kernel's pick for port 0).
inline quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

struct HttpAnswer {
    int status = 0; ///< 0: no answer (refused, reset, timed out)
    QByteArray body;
};

/// One request, waited for at most timeoutMs; post when body is given.
inline HttpAnswer httpExchange(const QUrl& url, const QByteArray* body = nullptr, int timeoutMs = 10000) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = body ? manager.post(request, *body) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    delete reply;
    return answer;
}

/// A server as the test's child: its output kept for a failing test to show, stopped (SIGTERM, then
/// SIGKILL) when destroyed.
class TestServer {
public:
    bool start(const QString& program, const QStringList& args, const QString& folder) {
        process_ = std::make_unique<QProcess>();
        process_->setWorkingDirectory(folder);
        process_->setProcessChannelMode(QProcess::MergedChannels);
        process_->start(program, args);
        return process_->waitForStarted(10000);
    }
    void stop() {
        if (!process_ || process_->state() == QProcess::NotRunning) return;
        process_->terminate();
        if (!process_->waitForFinished(10000)) {
            process_->kill();
            process_->waitForFinished(10000);
        }
    }
    /// Ends it at once (a broker that goes away).
    void kill() {
        if (!process_ || process_->state() == QProcess::NotRunning) return;
        process_->kill();
        process_->waitForFinished(10000);
    }
    qint64 pid() const { return process_ ? process_->processId() : -1; }
    bool running() const { return process_ && process_->state() == QProcess::Running; }
    QByteArray output() const { return process_ ? process_->readAll() : QByteArray(); }
    ~TestServer() { stop(); }

private:
    std::unique_ptr<QProcess> process_;
};
