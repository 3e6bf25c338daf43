#pragma once
// Line protocol to InfluxDB over HTTP: 1.x (`/write?db=...`) or 2.x (`/api/v2/write?org=...&bucket=...`,
// a token read from a file). One POST per few thousand points; a point written again with the same series
// and time replaces itself, so a second run changes nothing.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

struct InfluxTarget {
    QUrl url;         ///< with precision=s
    QByteArray token; ///< empty: none; never shown
};

/// The target from the URL an owner gives and the token file (needed for 2.x). False with the message.
bool influxTarget(const QString& url, const QString& tokenFile, InfluxTarget* target, QString* error);
/// Posts the lines; written gets the points the server took. False with a message naming the server and
/// its answer (never the token).
bool writeInfluxLines(const InfluxTarget& target, const QList<QByteArray>& lines, qint64* written,
                      QString* error);
