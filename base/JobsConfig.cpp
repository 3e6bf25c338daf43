#include "JobsConfig.h"

#include "ServerConfig.h"
#include "UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString jobsConfigPath() {
    return QFileInfo(userSettings()->fileName()).absoluteDir().filePath(QStringLiteral("jobs.conf"));
}

bool readJobsConfig(JobsConfig* config, QString* error, const QString& path) {
    *config = {};
    error->clear();
    QFile file(path);
    if (!QFileInfo(path).isFile()) return false;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("設定ファイル「%1」を読み込めませんでした（%2）")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString name = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        // Quotes as systemd takes them around a value with blanks.
        if (value.size() >= 2 &&
            (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) &&
            value.endsWith(value.front()))
            value = value.mid(1, value.size() - 2);
        // The servers' settings (ServerConfig.h) share the file; they are read and checked there.
        QString servers;
        QString* field = isServerConfigName(name)                          ? &servers
                         : name == QLatin1String("KESTROVA_EXPORT_DIR")    ? &config->exportFolder
                         : name == QLatin1String("KESTROVA_ARCHIVE_DIR")   ? &config->archiveFolder
                         : name == QLatin1String("KESTROVA_MAX_AGE")       ? &config->maxAge
                         : name == QLatin1String("KESTROVA_PHOTOS_FOLDER") ? &config->photosFolder
                         : name == QLatin1String("KESTROVA_PHOTOS_FILL")   ? &config->photosFill
                         : name == QLatin1String("KESTROVA_PHOTOS_PICK")   ? &config->photosPick
                                                                           : nullptr;
        if (equals < 0 || !field) {
            *error =
                QStringLiteral("設定ファイル「%1」の%2行目が読めません（KESTROVA_EXPORT_DIR、"
                               "KESTROVA_ARCHIVE_DIR、KESTROVA_MAX_AGE、KESTROVA_PHOTOS_FOLDER、"
                               "KESTROVA_PHOTOS_FILL、KESTROVA_PHOTOS_PICK の「名前=値」だけを書けます）: %3")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(i + 1)
                    .arg(line.left(60));
            return false;
        }
        *field = value;
    }
    if (!config->maxAge.isEmpty() && parseAge(config->maxAge) < 0) {
        *error = QStringLiteral("設定ファイル「%1」の KESTROVA_MAX_AGE が読めません（例: 2d、36h）: %2")
                     .arg(QDir::toNativeSeparators(path), config->maxAge);
        return false;
    }
    return true;
}

qint64 parseAge(const QString& text) {
    QString number = text.trimmed();
    qint64 unit = 24 * 3600 * 1000LL;
    if (number.endsWith(QLatin1Char('d'))) {
        number.chop(1);
    } else if (number.endsWith(QLatin1Char('h'))) {
        number.chop(1);
        unit = 3600 * 1000LL;
    } else if (number.endsWith(QLatin1Char('m'))) {
        number.chop(1);
        unit = 60 * 1000LL;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || value < 0 || value > 100000) return -1;
    return qint64(value * double(unit));
}
