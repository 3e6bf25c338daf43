#include "HistoryFiles.h"

#include "HistoryRecord.h"

#include "Cp932.h"
#include "FileCommit.h"
#include "InputFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <array>
#include <cerrno>

QStringList historyHeaderLines(HistoryKind kind) {
    switch (kind) {
    case HistoryHourly:
        return {QStringLiteral("---時間単位履歴---,"),
                QStringLiteral(
                    "年,月,日,時,太陽光発電量[kWh],消費量[kWh],売電量[kWh],買電量[kWh],外部発電量[kWh],"
                    "消費熱量(拡張機器1)[MJ],消費熱量(拡張機器2)[MJ]")};
    case HistoryDaily:
        return {
            QStringLiteral("---日間単位履歴---,"),
            QStringLiteral("年,月,日,太陽光発電量[kWh],消費量[kWh],売電量[kWh],買電量[kWh],外部発電量[kWh],"
                           "消費熱量(拡張機器1)[MJ],消費熱量(拡張機器2)[MJ]")};
    case HistoryMonthly:
        return {QStringLiteral("---月間単位履歴---,"),
                QStringLiteral("年,月,太陽光発電量[kWh],消費量[kWh],売電量[kWh],買電量[kWh],外部発電量[kWh],"
                               "消費熱量(拡張機器1)[MJ],消費熱量(拡張機器2)[MJ]")};
    }
    return {};
}

namespace {

// Only plain decimal digits count: no sign, no blanks, no hex prefix.
bool decimalField(const QByteArray& text, uint16_t* value) {
    if (text.isEmpty() || text.size() > 5) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v > 0xFFFF) return false;
    *value = uint16_t(v);
    return true;
}

} // namespace

bool ParseMesaDate(HistoryKind kind, TMesaDateInfo& info, const QList<QByteArray>& fields) {
    info = TMesaDateInfo{};
    const int needed = kind == HistoryHourly ? 4 : kind == HistoryDaily ? 3 : 2;
    if (fields.size() < needed) return false;
    info.YearText = fields[0];
    info.MonthText = fields[1];
    if (kind != HistoryMonthly) info.DayText = fields[2];
    if (kind == HistoryHourly) info.HourText = fields[3];
    if (!decimalField(info.YearText, &info.Year) || !decimalField(info.MonthText, &info.Month) ||
        !decimalField(info.DayText, &info.Day) || !decimalField(info.HourText, &info.Hour))
        return false;
    // Year 0 is no calendar year (the date type counts from year 1).
    if (info.Year == 0 || !QDate::isValid(info.Year, info.Month, info.Day)) return false;
    info.Date = QDate(info.Year, info.Month, info.Day);
    return true;
}

int compareHistoryDates(const QDate& current, uint16_t currentHour, const QDate& previous, HistoryKind kind) {
    if (previous > current) return OrderBackwards;
    if (previous < current) return OrderOk;
    if (kind != HistoryHourly) return OrderRepeated;
    return currentHour == 0 ? OrderBackwards : OrderOk;
}

int CompareMesaDates(const TMesaDateInfo& current, const TMesaDateInfo& previous, HistoryKind kind) {
    return compareHistoryDates(current.Date, current.Hour, previous.Date, kind);
}

int CheckHistoryOrder(const QList<QByteArray>& dataLines, HistoryKind kind, qsizetype* failedAt) {
    QList<HistoryRecord> records;
    records.reserve(dataLines.size());
    const HistoryRecordReader reader(kind);
    for (const QByteArray& line : dataLines)
        records.append(reader.read(line));
    return CheckHistoryOrder(records, failedAt);
}

bool folderTakesFiles(const QString& folder) {
    const QString test =
        folder + QLatin1Char('/') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QDir dir;
    if (!QDir(folder).exists() || !dir.mkdir(test)) return false;
    dir.rmdir(test);
    return true;
}

QString historyDateStamp(const QDate& date) {
    return date.toString(QStringLiteral("yyyyMMdd"));
}

QString historyFileName(HistoryKind kind, const QString& stamp) {
    static const char16_t* const suffixes[HistoryKindCount] = {u"日間", u"月間", u"年間"};
    return stamp + QString::fromUtf16(suffixes[kind]) + QStringLiteral(".csv");
}

namespace {

// The two header lines of a kind in an encoding, each with its CR LF: encoded once, not for every file.
const QByteArray& headerBytes(HistoryKind kind, HistoryEncoding encoding) {
    static const std::array<std::array<QByteArray, 2>, HistoryKindCount> bytes = [] {
        std::array<std::array<QByteArray, 2>, HistoryKindCount> b;
        for (int k = 0; k < HistoryKindCount; ++k) {
            QByteArray cp932, utf8 = "\xEF\xBB\xBF";
            bool encodable = true;
            for (const QString& header : historyHeaderLines(HistoryKind(k))) {
                utf8 += header.toUtf8() + "\r\n";
                const std::optional<QByteArray> line = toCp932(header);
                encodable = encodable && line.has_value();
                if (line) cp932 += *line + "\r\n";
            }
            b[size_t(k)] = {encodable ? cp932 : QByteArray(), utf8};
        }
        return b;
    }();
    return bytes[size_t(kind)][encoding == HistoryEncoding::Utf8 ? 1 : 0];
}

} // namespace

QByteArray historyFileContent(HistoryKind kind, const QList<QByteArray>& dataLines,
                              HistoryEncoding encoding) {
    const QByteArray& header = headerBytes(kind, encoding);
    if (header.isEmpty()) return {};
    qsizetype size = header.size();
    for (const QByteArray& line : dataLines)
        size += line.size() + 2;
    QByteArray content;
    content.reserve(size);
    content += header;
    for (const QByteArray& line : dataLines) {
        content += line;
        content += "\r\n";
    }
    return content;
}

namespace {

// ".<name>.kestrova-<pid>.tmp" (the new file) and ".old" (a second name of the file it replaces, kept until
// all renames are done so that a failed one can be undone).
const QRegularExpression kLeftover(QStringLiteral("^\\..+\\.kestrova-(\\d+)\\.(tmp|old)$"));

QString sideName(const QString& folder, const QString& name, const char* what) {
    return QDir(folder).filePath(QStringLiteral(".%1.kestrova-%2.%3")
                                     .arg(name)
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QLatin1String(what)));
}

// Files of an export that was killed (its process is gone) are of no use to anyone.
void removeLeftovers(const QString& folder) {
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // (Most names are the folder's own files: no pattern match for those.)
        if (!name.startsWith(QLatin1Char('.')) || !name.contains(QLatin1String(".kestrova-"))) continue;
        const QRegularExpressionMatch m = kLeftover.match(name);
        if (!m.hasMatch()) continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid() || !processAlive(pid))
            removePath(QDir(folder).filePath(name));
    }
}

bool isRegularEntry(const QString& path, bool* exists) {
    const QFileInfo info(path);
    *exists = info.exists() || info.isSymLink();
    return info.isFile();
}

} // namespace

bool writeHistoryFiles(const QString& folder, const QString& stamp, const QList<HistoryFileJob>& jobs,
                       QString* error, HistoryEncoding encoding, QStringList* written) {
    QStringList finals, temporaries, backups;
    for (const HistoryFileJob& job : jobs) {
        const QString name = historyFileName(job.kind, stamp);
        finals.append(QDir(folder).filePath(name));
        temporaries.append(sideName(folder, name, "tmp"));
        backups.append(sideName(folder, name, "old"));
    }
    QList<bool> backedUp(jobs.size(), false), existed(jobs.size(), false);
    const auto cleanUp = [&] {
        for (qsizetype i = 0; i < jobs.size(); ++i) {
            removePath(temporaries[i]);
            if (backedUp[i]) removePath(backups[i]);
        }
    };
    const auto fail = [&](const QString& text) {
        cleanUp();
        if (error) {
            QStringList names;
            for (const QString& path : finals)
                names.append(QStringLiteral("「%1」").arg(QDir::toNativeSeparators(path)));
            *error = text +
                     QStringLiteral("\n書き込まなかったファイル（前からあるファイルはそのままです）: ") +
                     names.join(QStringLiteral("、"));
        }
        return false;
    };
    removeLeftovers(folder);

    FileFailure failure;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const QByteArray content = historyFileContent(jobs[i].kind, jobs[i].dataLines, encoding);
        if (content.isEmpty())
            return fail(QStringLiteral("ファイル「%1」を書き込めませんでした（見出し行をCP932にできません）")
                            .arg(QDir::toNativeSeparators(finals[i])));
        if (!writeSyncedFile(temporaries[i], content, &failure))
            return fail(FileFailure{finals[i], failure.error}.text());
    }
    // A second name for each file that will be replaced, so that a rename that fails can be undone.
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        bool exists = false;
        const bool regular = isRegularEntry(finals[i], &exists);
        if (exists && !regular)
            return fail(QStringLiteral("ファイル「%1」は通常のファイルではないため置き換えません (%2)")
                            .arg(QDir::toNativeSeparators(finals[i]), nonRegularKind(finals[i])));
        existed[i] = exists;
        if (!exists) continue;
        if (linkFile(finals[i], backups[i], &failure)) {
            backedUp[i] = true;
        } else if (failure.error != EPERM && failure.error != EOPNOTSUPP) {
            // (A file system without second names, FAT for one, goes on without the way back.)
            return fail(FileFailure{finals[i], failure.error}.text());
        }
    }
    // The only moment the folder holds some new files and some old ones: the renames, one after the other.
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (renamePath(temporaries[i], finals[i], &failure)) continue;
        const QString text = FileFailure{finals[i], failure.error}.text();
        QStringList kept; // files that could not be put back keep their second name, for the owner
        for (qsizetype j = 0; j < i; ++j) {
            if (backedUp[j] ? renamePath(backups[j], finals[j], nullptr)
                            : !existed[j] && removePath(finals[j])) {
                backedUp[j] = false;
            } else if (backedUp[j]) {
                backedUp[j] = false;
                kept.append(
                    QStringLiteral("「%1」は「%2」に残っています")
                        .arg(QDir::toNativeSeparators(finals[j]), QDir::toNativeSeparators(backups[j])));
            } else {
                kept.append(
                    QStringLiteral("「%1」は新しい内容です").arg(QDir::toNativeSeparators(finals[j])));
            }
        }
        if (kept.isEmpty()) return fail(text);
        cleanUp();
        if (error)
            *error = text + QStringLiteral("\n元に戻せなかったファイル: ") + kept.join(QStringLiteral("、"));
        return false;
    }
    syncFolder(folder, nullptr);
    cleanUp();
    if (written) *written = finals;
    return true;
}
