#include "InfluxWrite.h"

#include "InputFile.h"
#include "LinkSettings.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

namespace {
constexpr qsizetype kPointsPerPost = 5000;

// The owner reads Japanese; Qt's own words are English.
QString networkReason(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("接続を断られました");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("接続が切れました");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("サーバーの名前が見つかりません");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("返事がありません");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("TLS の確かめに失敗しました");
    default:
        return QStringLiteral("通信の誤り（コード %1）").arg(int(error));
    }
}
} // namespace

bool influxTarget(const QString& url, const QString& tokenFile, InfluxTarget* target, QString* error) {
    QUrl u(url, QUrl::StrictMode);
    const bool v2 = u.path().endsWith(QLatin1String("/api/v2/write"));
    QUrlQuery query(u);
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) ||
        !(v2 || u.path().endsWith(QLatin1String("/write")))) {
        *error = QStringLiteral("--influx-url は http://HOST:PORT/write?db=DB（1.x）か "
                                "http://HOST:PORT/api/v2/write?org=ORG&bucket=BUCKET（2.x）です");
        return false;
    }
    if (!v2 && !query.hasQueryItem(QStringLiteral("db"))) {
        *error = QStringLiteral("--influx-url に db=データベース名 がありません");
        return false;
    }
    if (v2 && (!query.hasQueryItem(QStringLiteral("org")) || !query.hasQueryItem(QStringLiteral("bucket")))) {
        *error = QStringLiteral("--influx-url に org= と bucket= が要ります");
        return false;
    }
    if (!u.userInfo().isEmpty()) {
        // A password in the URL would sit in the shell's history and the process list.
        *error = QStringLiteral(
            "--influx-url に利用者名やパスワードは書けません（トークンはファイルから読みます）");
        return false;
    }
    if (!tokenFile.isEmpty()) {
        QFile file(tokenFile);
        QString why;
        if (!openRegularFile(file, &why)) {
            *error =
                QStringLiteral("トークンのファイル「%1」を読み込めませんでした（%2）").arg(tokenFile, why);
            return false;
        }
        target->token = file.readAll().trimmed();
    }
    if (v2 && target->token.isEmpty()) {
        *error = QStringLiteral("InfluxDB 2.x にはトークンのファイルが要ります（--influx-token-file）");
        return false;
    }
    query.removeAllQueryItems(QStringLiteral("precision"));
    query.addQueryItem(QStringLiteral("precision"), QStringLiteral("s"));
    u.setQuery(query);
    target->url = u;
    return true;
}

bool writeInfluxLines(const InfluxTarget& target, const QList<QByteArray>& lines, qint64* written,
                      QString* error) {
    QNetworkAccessManager manager;
    const QString server = target.url.adjusted(QUrl::RemoveQuery).toString();
    *written = 0;
    for (qsizetype first = 0; first < lines.size(); first += kPointsPerPost) {
        const qsizetype end = std::min(lines.size(), first + kPointsPerPost);
        QByteArray body;
        for (qsizetype i = first; i < end; ++i)
            body += lines[i] + '\n';
        QNetworkRequest request(target.url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
        if (!target.token.isEmpty()) request.setRawHeader("Authorization", "Token " + target.token);
        request.setTransferTimeout(linkSettings().serverWaitMs);
        QNetworkReply* reply = manager.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QNetworkReply::NetworkError failure = reply->error();
        reply->deleteLater();
        if (failure != QNetworkReply::NoError || status != 204) {
            *error = QStringLiteral("InfluxDB（%1）に書き込めませんでした（%2）。書き込めたのは %3 点です")
                         .arg(server, status ? QStringLiteral("HTTP %1").arg(status) : networkReason(failure))
                         .arg(*written);
            return false;
        }
        *written += end - first;
    }
    return true;
}
