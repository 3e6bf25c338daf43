// check [ADIR] [--max-age 2d] [--json]: whether the archive is up to date, for the nightly job's journal and
// for scripts: the newest record, and how many days remain before the unit overwrites what is not archived.
#include "ArchiveAge.h"
#include "CliText.h"
#include "HistoryArchive.h"
#include "JobsConfig.h"
#include "Verbs.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr qint64 kDefaultMaxAgeMs = 2 * 86400000LL;

QJsonValue timeValue(const QDateTime& t) {
    return t.isValid() ? QJsonValue(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm"))) : QJsonValue();
}

} // namespace

int verbCheck(CliSession& session, const QStringList& args) {
    QString folder, maxAge;
    bool json = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--json")) {
            json = true;
        } else if (args[i] == QLatin1String("--max-age")) {
            if (++i == args.size()) {
                session.message(QStringLiteral("--max-age には値が必要です（例: 2d、36h）"));
                return ExitUsage;
            }
            maxAge = args[i];
        } else if (args[i].startsWith(QLatin1String("--")) || !folder.isEmpty()) {
            session.message(QStringLiteral("使い方: kestrova-cli check [ADIR] [--max-age 2d] [--json]"));
            return ExitUsage;
        } else {
            folder = args[i];
        }
    }
    // Without ADIR: the nightly job's archive.
    if (folder.isEmpty() || maxAge.isEmpty()) {
        JobsConfig config;
        QString error;
        if (!readJobsConfig(&config, &error) && !error.isEmpty()) {
            session.message(error);
            return ExitUsage;
        }
        if (folder.isEmpty()) folder = config.archiveFolder;
        if (maxAge.isEmpty()) maxAge = config.maxAge;
        if (folder.isEmpty()) {
            session.message(QStringLiteral("アーカイブのフォルダを指定してください（または「%1」に "
                                           "KESTROVA_ARCHIVE_DIR を書いてください）")
                                .arg(QDir::toNativeSeparators(jobsConfigPath())));
            return ExitUsage;
        }
    }
    const qint64 maxAgeMs = maxAge.isEmpty() ? kDefaultMaxAgeMs : parseAge(maxAge);
    if (maxAgeMs < 0) {
        session.message(QStringLiteral("--max-age が読めません（例: 2d、36h）: %1").arg(maxAge));
        return ExitUsage;
    }
    folder = QDir(folder).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        session.message(
            QStringLiteral("アーカイブのフォルダ「%1」がありません").arg(QDir::toNativeSeparators(folder)));
        return ExitUsage;
    }
    const ArchiveAge age = archiveAge(folder);
    if (!age.ok) {
        session.message(age.error);
        return ExitFile;
    }
    const QDateTime now = historyClockNow();
    const bool stale = age.stale(now, maxAgeMs);
    if (json) {
        QJsonObject o{
            {"archive", folder},
            {"newest", timeValue(age.newest)},
            {"heldUntil", timeValue(age.heldUntil)},
            {"ageHours", age.heldUntil.isValid() ? QJsonValue(double(age.heldUntil.msecsTo(now)) / 3600000.0)
                                                 : QJsonValue()},
            {"maxAgeHours", double(maxAgeMs) / 3600000.0},
            {"stale", stale},
            {"hoursLostFrom", timeValue(age.hoursLostFrom)},
            {"hourlyDaysLeft",
             age.hoursLostFrom.isValid() ? QJsonValue(daysUntil(now, age.hoursLostFrom)) : QJsonValue()},
            {"daysLostFrom", timeValue(age.daysLostFrom)},
            {"dailyDaysLeft",
             age.daysLostFrom.isValid() ? QJsonValue(daysUntil(now, age.daysLostFrom)) : QJsonValue()}};
        session.print(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    } else {
        const QString text = archiveAgeText(shownPath(folder), age, now, maxAgeMs);
        session.print(text.chopped(1));
    }
    return stale ? ExitRefused : ExitDone;
}
