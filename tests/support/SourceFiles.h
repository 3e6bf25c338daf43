#pragma once
// The repository's static files (manual pages, the desktop entry, scripts) for the tests that compare them
// with the tables they must agree with.

#include <QFile>
#include <QString>
#include <QTest>

inline QString sourceFileText(const QString& relativePath) {
    QFile file(QStringLiteral(KESTROVA_SOURCE_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("cannot read %s", qPrintable(file.fileName()));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}
