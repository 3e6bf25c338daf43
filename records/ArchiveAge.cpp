#include "ArchiveAge.h"

#include "ArchiveDatabase.h"
#include "HistoryArchive.h"

#include <QDir>

namespace {

QString ageText(qint64 ms) {
    const qint64 hours = ms / 3600000;
    return hours >= 48 ? QStringLiteral("%1日前").arg(hours / 24)
                       : QStringLiteral("%1時間前").arg(std::max<qint64>(hours, 0));
}

QString lossText(const QString& what, const QDateTime& now, const QDateTime& from) {
    const qint64 days = daysUntil(now, from);
    const QString when = from.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return days >= 0 ? QStringLiteral("%1がまだアーカイブにない分から本体で上書きされるまで: あと%2日（%3）")
                           .arg(what)
                           .arg(days)
                           .arg(when)
                     : QStringLiteral("%1: アーカイブにない分は本体で上書きされ始めています（%2から）")
                           .arg(what, when);
}

QString maxAgeText(qint64 ms) {
    return ms % 86400000 == 0 ? QStringLiteral("%1日").arg(ms / 86400000)
                              : QStringLiteral("%1時間").arg(ms / 3600000.0);
}

} // namespace

ArchiveAge archiveAge(const QString& folder) {
    ArchiveAge age;
    std::array<std::optional<qint64>, HistoryKindCount> keys;
    if (archiveHasDatabase(folder)) {
        ArchiveDatabase db;
        if (!db.open(QDir(folder).filePath(ArchiveDatabase::fileName()), false, &age.error) ||
            !db.newestKeys(&keys, &age.error))
            return age;
    } else {
        if (!QFileInfo(folder).isDir()) {
            age.error = QStringLiteral("アーカイブのフォルダ「%1」がありません")
                            .arg(QDir::toNativeSeparators(folder));
            return age;
        }
        const ArchiveResult r = readArchive(folder);
        if (!r.ok) {
            age.error = r.error;
            return age;
        }
        for (int k = 0; k < HistoryKindCount; ++k)
            if (!r.kinds[k].keys.isEmpty())
                keys[k] = *std::max_element(r.kinds[k].keys.begin(), r.kinds[k].keys.end());
    }
    age.ok = true;
    age.newestHour = keys[HistoryHourly];
    age.newestDay = keys[HistoryDaily];
    age.newestMonth = keys[HistoryMonthly];
    // The finest kind tells best how far the archive reaches.
    if (age.newestHour) {
        age.newest = historyKeyTime(HistoryHourly, *age.newestHour);
        age.heldUntil = age.newest.addSecs(3600);
    } else if (age.newestDay) {
        age.newest = historyKeyTime(HistoryDaily, *age.newestDay);
        age.heldUntil = age.newest.addDays(1);
    } else if (age.newestMonth) {
        age.newest = historyKeyTime(HistoryMonthly, *age.newestMonth);
        age.heldUntil = age.newest.addMonths(1);
    }
    // The unit's slots hold the newest 768 hours: the first hour not archived goes when the unit's newest
    // hour is 768 after it.
    if (age.newestHour)
        age.hoursLostFrom = historyKeyTime(HistoryHourly, *age.newestHour + 1 + UnitHourSlots);
    if (age.newestDay) age.daysLostFrom = historyKeyTime(HistoryDaily, *age.newestDay + 1 + UnitDaySlots);
    return age;
}

qint64 daysUntil(const QDateTime& now, const QDateTime& then) {
    const qint64 ms = now.msecsTo(then);
    return ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
}

QString archiveAgeText(const QString& folder, const ArchiveAge& age, const QDateTime& now, qint64 maxAgeMs) {
    const QString name = QDir::toNativeSeparators(folder);
    if (!age.newest.isValid()) return QStringLiteral("アーカイブ「%1」には記録がありません\n").arg(name);
    QString text =
        QStringLiteral("アーカイブ「%1」の最も新しい記録: %2（%3）\n")
            .arg(name, age.newest.toString(QLatin1String(age.newestHour ? "yyyy-MM-dd HH:mm" : "yyyy-MM-dd")),
                 ageText(age.heldUntil.msecsTo(now)));
    if (age.hoursLostFrom.isValid())
        text += lossText(QStringLiteral("時間単位の記録"), now, age.hoursLostFrom) + '\n';
    if (age.daysLostFrom.isValid())
        text += lossText(QStringLiteral("日単位の記録"), now, age.daysLostFrom) + '\n';
    if (age.stale(now, maxAgeMs))
        text += QStringLiteral(
                    "%1以上更新されていません。本体をつないで kestrova-cli history で取り込んでください\n")
                    .arg(maxAgeText(maxAgeMs));
    return text;
}

QString archiveStaleLine(const QString& folder, const ArchiveAge& age, const QDateTime& now,
                         qint64 maxAgeMs) {
    if (!age.ok || !age.stale(now, maxAgeMs)) return {};
    const QString name = QDir::toNativeSeparators(folder);
    if (!age.newest.isValid()) return QStringLiteral("アーカイブ「%1」には記録がありません").arg(name);
    QString line =
        QStringLiteral("アーカイブ「%1」は%2以上更新されていません（最も新しい記録: %3）")
            .arg(name, maxAgeText(maxAgeMs), age.newest.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    if (age.hoursLostFrom.isValid()) {
        const qint64 days = daysUntil(now, age.hoursLostFrom);
        line += days >= 0 ? QStringLiteral("。時間単位の記録は あと%1日で本体から消え始めます").arg(days)
                          : QStringLiteral("。時間単位の記録は本体から消え始めています");
    }
    return line;
}
