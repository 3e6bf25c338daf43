#include "HistoryArchive.h"

#include "ArchiveDatabase.h"
#include "ArchiveFolder.h"
#include "ArchiveLock.h"
#include "Cp932.h"
#include "FileCommit.h"
#include "InputFile.h"
#include "LinkSettings.h"

#include "SystemReason.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

const QByteArray kBom = "\xEF\xBB\xBF";

// Splits file bytes into lines: CR LF or LF ends a line; a last line without an ending still counts.
QList<QByteArray> fileLines(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

std::optional<HistoryKind> kindOfHeader(const QString& title, const QString& columns) {
    for (int k = 0; k < HistoryKindCount; ++k)
        if (historyHeaderLines(HistoryKind(k)) == QStringList{title, columns}) return HistoryKind(k);
    return std::nullopt;
}

QString fileError(const QString& path, const QString& what) {
    return QStringLiteral("ファイル「%1」%2").arg(QDir::toNativeSeparators(path), what);
}

} // namespace

QDateTime historyKeyTime(HistoryKind kind, qint64 key) {
    switch (kind) {
    case HistoryHourly:
        return QDateTime(QDate::fromJulianDay(key / 24), QTime(int(key % 24), 0));
    case HistoryDaily:
        return QDateTime(QDate::fromJulianDay(key), QTime(0, 0));
    case HistoryMonthly:
        return QDateTime(QDate(int(key / 12), int(key % 12) + 1, 1), QTime(0, 0));
    }
    return {};
}

QString historyKeyText(HistoryKind kind, qint64 key) {
    // Formatted by hand: called for every record a merge writes, where QDateTime's formatting would cost more
    // than the rest of the merge.
    char text[24];
    if (kind == HistoryMonthly) {
        std::snprintf(text, sizeof text, "%04d-%02d", int(key / 12), int(key % 12) + 1);
    } else {
        const QDate d = QDate::fromJulianDay(kind == HistoryHourly ? key / 24 : key);
        if (kind == HistoryHourly)
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:00", d.year(), d.month(), d.day(),
                          int(key % 24));
        else
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    }
    return QString::fromLatin1(text);
}

bool readHistoryFile(const QString& path, HistoryFileData* data, QString* error) {
    QFile file(path);
    QString why;
    if (!openRegularFile(file, &why)) {
        *error = fileError(path, QStringLiteral("を読み込めませんでした（%1）").arg(why));
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = fileError(path, QStringLiteral("を読み込めませんでした（%1）").arg(file.errorString()));
        return false;
    }
    data->encoding = bytes.startsWith(kBom) ? HistoryEncoding::Utf8 : HistoryEncoding::Cp932;
    if (data->encoding == HistoryEncoding::Utf8) bytes.remove(0, kBom.size());
    const QList<QByteArray> lines = fileLines(bytes);
    const auto decode = [&](const QByteArray& line) {
        return data->encoding == HistoryEncoding::Utf8 ? QString::fromUtf8(line) : fromCp932(line);
    };
    const std::optional<HistoryKind> kind =
        lines.size() < 2 ? std::nullopt : kindOfHeader(decode(lines[0]), decode(lines[1]));
    if (!kind) {
        *error =
            fileError(path, QStringLiteral("は計測データのファイルではありません（見出し行が違います）"));
        return false;
    }
    data->kind = *kind;
    data->records = {};
    data->badLine = false;
    data->records.keys.reserve(lines.size() - 2);
    data->records.lines.reserve(lines.size() - 2);
    const HistoryRecordReader reader(*kind);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue; // a blank line holds no record (spreadsheets add one at the end)
        const HistoryRecord record = reader.read(lines[i]);
        if (!record.key) {
            data->badLine = true;
            *error = fileError(path, QStringLiteral("の%1行目の日付を読み取れません: %2")
                                         .arg(i + 1)
                                         .arg(QString::fromLatin1(lines[i].left(60))));
            return false;
        }
        if (!record.sound()) {
            data->badLine = true;
            *error =
                fileError(path, QStringLiteral("の%1行目は計測データの行として正しくありません（%2）: %3")
                                    .arg(i + 1)
                                    .arg(record.problem, QString::fromLatin1(lines[i].left(60))));
            return false;
        }
        data->records.keys.append(*record.key);
        data->records.lines.append(lines[i]);
    }
    return true;
}

KeyedLines keyedRecords(const QList<HistoryRecord>& records) {
    KeyedLines keyed;
    keyed.keys.reserve(records.size());
    keyed.lines.reserve(records.size());
    for (const HistoryRecord& record : records) {
        if (!record.key) continue;
        keyed.keys.append(*record.key);
        keyed.lines.append(record.line);
    }
    return keyed;
}

QList<qint64> sortedUniqueKeys(const KeyedLines& records) {
    QList<qint64> keys = records.keys;
    if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

QString archiveFileName(HistoryKind kind) {
    static const char* const names[HistoryKindCount] = {"hourly.csv", "daily.csv", "monthly.csv"};
    return QLatin1String(names[kind]);
}

KeyedLines withTransfer(KeyedLines records, qint64 transfer) {
    records.transfers = QList<qint64>(records.keys.size(), transfer);
    return records;
}

namespace {

qint64 transferAt(const KeyedLines& records, qsizetype i) {
    return records.transfers.isEmpty() ? -1 : records.transfers[i];
}

// Whether a line of transfer `incoming` takes the place of one of transfer `held`.
bool replaces(qint64 incoming, qint64 held) {
    return incoming >= 0 && incoming >= held;
}

} // namespace

KeyedLines mergeTransfer(const KeyedLines& base, const KeyedLines& incoming, MergeCounts* counts) {
    // A file read back, or a transfer into an empty archive: already in order, nothing to merge.
    if (base.keys.isEmpty() && std::adjacent_find(incoming.keys.begin(), incoming.keys.end(),
                                                  std::greater_equal<qint64>()) == incoming.keys.end()) {
        counts->added += incoming.keys.size();
        return incoming.transfers.isEmpty() ? withTransfer(incoming, -1) : incoming;
    }
    // Incoming by key; of a key's lines, the one that would win among them comes last.
    std::vector<qsizetype> order(size_t(incoming.keys.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return incoming.keys[a] < incoming.keys[b]; });
    KeyedLines out;
    const qsizetype size = base.keys.size() + incoming.keys.size();
    out.keys.reserve(size);
    out.lines.reserve(size);
    out.transfers.reserve(size);
    const auto append = [&](qint64 key, const QByteArray& line, qint64 transfer) {
        out.keys.append(key);
        out.lines.append(line);
        out.transfers.append(transfer);
    };
    qsizetype b = 0;
    size_t n = 0;
    while (b < base.keys.size() || n < order.size()) {
        if (n == order.size() || (b < base.keys.size() && base.keys[b] < incoming.keys[order[n]])) {
            append(base.keys[b], base.lines[b], transferAt(base, b));
            ++b;
            continue;
        }
        const qint64 key = incoming.keys[order[n]];
        // The winner among incoming's lines of the key, by the same rule as against the base.
        qsizetype best = order[n++];
        while (n < order.size() && incoming.keys[order[n]] == key) {
            const qsizetype next = order[n++];
            if (transferAt(incoming, best) < 0 ||
                replaces(transferAt(incoming, next), transferAt(incoming, best)))
                best = next;
        }
        const QByteArray& line = incoming.lines[best];
        const qint64 transfer = transferAt(incoming, best);
        if (b == base.keys.size() || base.keys[b] != key) {
            ++counts->added;
            append(key, line, transfer);
            continue;
        }
        const qint64 held = transferAt(base, b);
        if (base.lines[b] == line) {
            ++counts->identical;
            append(key, line, std::max(held, transfer));
        } else if (replaces(transfer, held)) {
            ++counts->replaced;
            append(key, line, transfer);
        } else {
            ++counts->kept;
            if (transfer < 0) ++counts->unknownKept;
            append(key, base.lines[b], held);
        }
        ++b;
    }
    return out;
}

QString historyFileSet(const QString& path) {
    static const QRegularExpression stamped(QStringLiteral("^(.*)(日間|月間|年間)\\.csv$"));
    const QFileInfo info(path);
    const QRegularExpressionMatch m = stamped.match(info.fileName());
    return info.absolutePath() + QLatin1Char('/') + (m.hasMatch() ? m.captured(1) : QString());
}

qint64 newestHourlyKey(const KeyedLines& hourly) {
    return hourly.keys.isEmpty() ? -1 : *std::max_element(hourly.keys.begin(), hourly.keys.end());
}

bool archiveHasDatabase(const QString& folder) {
    return QFileInfo(QDir(folder).filePath(ArchiveDatabase::fileName())).isFile();
}

namespace {

// The data lines of a file of an earlier archive, read so that nothing is lost: every sound line; those
// that are not (a file cut halfway, a line edited by hand) counted in *unread. A file whose header is not
// its kind's counts wholly as unread.
bool readLegacyFile(const LegacyArchiveFile& file, KeyedLines* records, qsizetype* unread,
                    HistoryEncoding* encoding, QString* error) {
    QFile f(file.path);
    QString why;
    if (!openRegularFile(f, &why)) {
        *error = fileError(file.path, QStringLiteral("を読み込めませんでした（%1）").arg(why));
        return false;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *error = fileError(file.path, QStringLiteral("を読み込めませんでした（%1）").arg(f.errorString()));
        return false;
    }
    *encoding = bytes.startsWith(kBom) ? HistoryEncoding::Utf8 : HistoryEncoding::Cp932;
    if (*encoding == HistoryEncoding::Utf8) bytes.remove(0, kBom.size());
    const QList<QByteArray> lines = fileLines(bytes);
    const auto decode = [&](const QByteArray& line) {
        return *encoding == HistoryEncoding::Utf8 ? QString::fromUtf8(line) : fromCp932(line);
    };
    if (lines.size() < 2 || kindOfHeader(decode(lines[0]), decode(lines[1])) != file.kind) {
        *unread = std::max<qsizetype>(1, lines.size());
        return true;
    }
    const HistoryRecordReader reader(file.kind);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const HistoryRecord record = reader.read(lines[i]);
        if (!record.key || !record.sound()) {
            ++*unread;
            continue;
        }
        records->keys.append(*record.key);
        records->lines.append(lines[i]);
    }
    return true;
}

struct LegacyImport {
    QList<LegacyArchiveFile> files;
    QList<KeyedLines> records; ///< per file, transfers set
    QStringList unreadFiles;   ///< copies kept of files with lines that are not records
    qsizetype unreadLines = 0;
    QStringList sets;
    std::optional<HistoryEncoding> encoding; ///< of the newest set's files
};

const QString kUnreadFolder = QStringLiteral("kestrova-unread");

// Keeps a copy of a file holding lines that are not records, before its original goes.
bool keepUnread(const QString& folder, const LegacyArchiveFile& file, QString* kept, QString* error) {
    const QString into = QDir(folder).filePath(kUnreadFolder);
    FileFailure failure;
    if (!QFileInfo(into).isDir() && !makeFolder(into, &failure)) {
        *error = failure.text();
        return false;
    }
    QString set = file.set == QLatin1String(".") ? QStringLiteral("folder") : file.set.mid(1);
    const QString name = set + QLatin1Char('-') + archiveFileName(file.kind);
    const QString path = QDir(into).filePath(name);
    QFile f(file.path);
    QString why;
    if (!openRegularFile(f, &why)) {
        *error = fileError(file.path, QStringLiteral("を読み込めませんでした（%1）").arg(why));
        return false;
    }
    if (!replaceFile(path, f.readAll(), &failure)) {
        *error = failure.text();
        return false;
    }
    *kept = path;
    return true;
}

bool importLegacy(const QString& folder, bool plainFiles, bool knownTimes, LegacyImport* import,
                  QString* error) {
    import->files = legacyArchiveFiles(folder, plainFiles);
    QMap<QString, qint64> setTransfer;
    QList<qsizetype> unread(import->files.size(), 0);
    QList<HistoryEncoding> encodings(import->files.size(), HistoryEncoding::Cp932);
    for (qsizetype i = 0; i < import->files.size(); ++i) {
        KeyedLines records;
        if (!readLegacyFile(import->files[i], &records, &unread[i], &encodings[i], error)) return false;
        import->records.append(records);
        if (import->files[i].kind == HistoryHourly)
            setTransfer[import->files[i].set] =
                std::max(setTransfer.value(import->files[i].set, -1), newestHourlyKey(records));
        if (!import->sets.contains(import->files[i].set)) import->sets.append(import->files[i].set);
    }
    for (qsizetype i = 0; i < import->files.size(); ++i) {
        // A set's time is its newest hour: the rule of newer transfers holds between the sets as between
        // transfers. Leftovers beside a database add only what it lacks.
        import->records[i] =
            withTransfer(import->records[i], knownTimes ? setTransfer.value(import->files[i].set, -1) : -1);
        import->encoding = encodings[i];
        if (unread[i] == 0) continue;
        import->unreadLines += unread[i];
        QString kept;
        if (!keepUnread(folder, import->files[i], &kept, error)) return false;
        import->unreadFiles.append(kept);
    }
    return true;
}

QString migrationNotice(const LegacyImport& import, const std::array<qsizetype, HistoryKindCount>& found,
                        bool removed) {
    qsizetype generations = 0;
    for (const QString& set : import.sets)
        if (set.startsWith(QLatin1String(".generation-"))) ++generations;
    QString text = QStringLiteral("以前の形式のアーカイブ（世代フォルダ%1個、ファイル%2個）から時間単位%3件、"
                                  "日単位%4件、月単位%5件の記録をデータベースに取り込みました")
                       .arg(generations)
                       .arg(import.files.size())
                       .arg(found[0])
                       .arg(found[1])
                       .arg(found[2]);
    if (import.unreadLines > 0)
        text += QStringLiteral("（記録として読めない行%1行を含むファイルの写しを「%2」に残しました）")
                    .arg(import.unreadLines)
                    .arg(QDir::toNativeSeparators(QFileInfo(import.unreadFiles.value(0)).absolutePath()));
    if (!removed) text += QStringLiteral("。以前のファイルは消さずに残しています");
    return text;
}

// Temporary files that a killed merge left: a database being made, the view's new files.
void removeMergeLeftovers(const QString& folder, const QString& newDatabase) {
    removePath(newDatabase + QStringLiteral("-journal"));
    removePath(newDatabase);
    static const QRegularExpression temporary(QStringLiteral("^\\..+\\.kestrova-(\\d+)\\.tmp$"));
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = temporary.match(name);
        if (m.hasMatch() && (m.captured(1).toLongLong() == QCoreApplication::applicationPid() ||
                             !processAlive(m.captured(1).toLongLong())))
            removePath(QDir(folder).filePath(name));
    }
}

// Writes a kind's view where its bytes differ, by a rename over the old file.
bool writeView(const QString& folder, HistoryKind kind, const QByteArray& content, QString* error) {
    const QString path = QDir(folder).filePath(archiveFileName(kind));
    if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink()) {
        QFile old(path);
        QString why;
        if (openRegularFile(old, &why) && old.readAll() == content) return true;
    }
    const QString temporary = QDir(folder).filePath(QStringLiteral(".%1.kestrova-%2.tmp")
                                                        .arg(archiveFileName(kind))
                                                        .arg(QCoreApplication::applicationPid()));
    FileFailure failure;
    removePath(temporary);
    if (writeSyncedFile(temporary, content, &failure) && renamePath(temporary, path, &failure)) return true;
    removePath(temporary);
    *error =
        FileFailure{path, failure.error}.text() +
        QStringLiteral("（記録はデータベースに取り込み済みです。このファイルは次の取り込みで書き直します）");
    return false;
}

QString encodingWord(HistoryEncoding encoding) {
    return encoding == HistoryEncoding::Utf8 ? QStringLiteral("utf-8") : QStringLiteral("cp932");
}

} // namespace

ArchiveResult mergeIntoArchive(const QString& folder, const QList<ArchiveInput>& inputs,
                               std::optional<HistoryEncoding> encoding,
                               const std::function<bool()>& interrupted) {
    ArchiveResult r;
    if (!makeArchiveFolder(folder, &r.error)) return r;
    if (const QString problem = archiveNamesProblem(folder); !problem.isEmpty()) {
        r.error = problem;
        return r;
    }
    ArchiveLock lock;
    QString notice;
    switch (lock.take(folder, linkSettings().archiveLockWaitMs, interrupted, &r.error, &notice)) {
    case ArchiveLock::Taken:
        break;
    case ArchiveLock::Interrupted:
        r.interrupted = true;
        return r;
    default:
        return r;
    }
    if (!notice.isEmpty()) r.notices.append(notice);

    const QString path = QDir(folder).filePath(ArchiveDatabase::fileName());
    const QString newPath =
        QDir(folder).filePath(QLatin1Char('.') + ArchiveDatabase::fileName() + QStringLiteral(".new"));
    removeMergeLeftovers(folder, newPath);
    const bool exists = QFileInfo(path).isFile();
    ArchiveDatabase db;
    // A new archive is made under another name and renamed into place once committed: a kill before that
    // leaves no database, and the earlier files it imports are still there for the next run.
    if (exists ? !db.open(path, true, &r.error) : !db.create(newPath, &r.error)) {
        r.damaged = exists;
        if (!exists) removeMergeLeftovers(folder, newPath);
        return r;
    }

    // What an earlier version left: imported with their times into a new database; beside a database,
    // a killed migration's leftovers, which add only what it lacks.
    LegacyImport legacy;
    if (!importLegacy(folder, !exists, !exists, &legacy, &r.error)) return r;

    std::array<KeyedLines, HistoryKindCount> before, after;
    std::array<qsizetype, HistoryKindCount> found{};
    for (int k = 0; k < HistoryKindCount; ++k) {
        if (exists && !db.read(HistoryKind(k), &before[k], &r.error)) return r;
        after[k] = before[k];
    }
    // Older sets first, so that of two sets of the same time the later generation wins.
    {
        QList<qsizetype> order(legacy.files.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const qint64 ta = legacy.records[a].transfers.value(0, -1),
                         tb = legacy.records[b].transfers.value(0, -1);
            return ta != tb ? ta < tb : legacy.files[a].order < legacy.files[b].order;
        });
        MergeCounts ignored;
        for (qsizetype i : order) {
            const HistoryKind kind = legacy.files[i].kind;
            after[kind] = mergeTransfer(after[kind], legacy.records[i], &ignored);
        }
        for (int k = 0; k < HistoryKindCount; ++k)
            found[k] = after[k].keys.size() - before[k].keys.size();
    }
    std::array<KeyedLines, HistoryKindCount> incoming;
    for (const ArchiveInput& input : inputs) {
        MergeCounts ignored;
        r.merged[input.kind] = true;
        incoming[input.kind] =
            mergeTransfer(incoming[input.kind], withTransfer(input.records, input.transfer), &ignored);
    }
    for (int k = 0; k < HistoryKindCount; ++k)
        if (r.merged[k]) after[k] = mergeTransfer(after[k], incoming[k], &r.counts[k]);

    const QString stored = db.setting(QStringLiteral("encoding"));
    const HistoryEncoding viewEncoding =
        encoding ? *encoding
        : !stored.isEmpty()
            ? (stored == QLatin1String("utf-8") ? HistoryEncoding::Utf8 : HistoryEncoding::Cp932)
            : legacy.encoding.value_or(HistoryEncoding::Cp932);

    // A failed write leaves a journal: played back at once, so that the file is as it was for every reader.
    const auto abandon = [&] {
        db.rollback();
        db.close();
        if (!exists) {
            removeMergeLeftovers(folder, newPath);
            return r;
        }
        ArchiveDatabase settle;
        QString ignored;
        settle.open(path, false, &ignored);
        return r;
    };
    // The rows that change: one transaction.
    const QString mergedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    bool began = false;
    const auto beginOnce = [&] { return began || (began = db.begin(&r.error)); };
    for (int k = 0; k < HistoryKindCount; ++k) {
        qsizetype b = 0;
        for (qsizetype a = 0; a < after[k].keys.size(); ++a) {
            const qint64 key = after[k].keys[a];
            while (b < before[k].keys.size() && before[k].keys[b] < key)
                ++b;
            const bool same = b < before[k].keys.size() && before[k].keys[b] == key &&
                              before[k].lines[b] == after[k].lines[a] &&
                              transferAt(before[k], b) == after[k].transfers[a];
            if (same) continue;
            if (!beginOnce() ||
                !db.put(HistoryKind(k), key, after[k].lines[a], after[k].transfers[a], mergedAt, &r.error))
                return abandon();
        }
    }
    if (stored != encodingWord(viewEncoding) &&
        (!beginOnce() || !db.putSetting(QStringLiteral("encoding"), encodingWord(viewEncoding), &r.error)))
        return abandon();
    if (began && !db.commit(&r.error)) return abandon();
    if (!exists) {
        db.close();
        FileFailure failure;
        if (!renamePath(newPath, path, &failure) || !syncFolder(folder, &failure)) {
            r.error = FileFailure{path, failure.error}.text();
            return r;
        }
        if (!db.open(path, false, &r.error)) return r;
    }

    // Where earlier files are to go, read back from the committed file: the proof that their records are
    // all in it. Otherwise what was committed is what the merge made.
    bool complete = true;
    for (int k = 0; k < HistoryKindCount; ++k) {
        if (legacy.files.isEmpty()) {
            r.kinds[k] = after[k];
        } else if (!db.read(HistoryKind(k), &r.kinds[k], &r.error)) {
            return r;
        }
        r.present[k] = !r.kinds[k].keys.isEmpty();
    }
    db.close();
    for (qsizetype i = 0; i < legacy.files.size(); ++i) {
        const KeyedLines& held = r.kinds[legacy.files[i].kind];
        for (qint64 key : legacy.records[i].keys)
            complete = complete && std::binary_search(held.keys.begin(), held.keys.end(), key);
    }
    bool removed = false;
    if (complete) {
        QString why;
        QStringList kept;
        removed = removeArchiveEntries(folder, legacyArchiveEntries(folder), &kept, &why);
        if (!removed) r.notices.append(why);
        for (const QString& path : kept)
            r.notices.append(QStringLiteral("フォルダ「%1」には以前の形式のものではないファイルがあるため、"
                                            "そのフォルダを残しました")
                                 .arg(QDir::toNativeSeparators(path)));
    }
    if (!legacy.files.isEmpty()) r.notices.append(migrationNotice(legacy, found, removed));

    static const char16_t* const kindNames[HistoryKindCount] = {u"時間単位", u"日単位", u"月単位"};
    for (int k = 0; k < HistoryKindCount; ++k) {
        const qint64 unknown = r.counts[k].unknownKept;
        if (unknown > 0)
            r.notices.append(
                QStringLiteral("%1の記録%2件は転送の時刻が分からない（時間単位のファイルがない）ため、"
                               "アーカイブにある行をそのまま残しました")
                    .arg(QString::fromUtf16(kindNames[k]))
                    .arg(unknown));
        if (r.counts[k].kept > unknown)
            r.notices.append(
                QStringLiteral("%1の記録%2件は、より新しい転送の行がアーカイブにあるため、その行を残しました")
                    .arg(QString::fromUtf16(kindNames[k]))
                    .arg(r.counts[k].kept - unknown));
    }

    // The view, after the truth: a crash between leaves an old view, which the next merge rewrites.
    for (int k = 0; k < HistoryKindCount; ++k) {
        const QString name = QDir(folder).filePath(archiveFileName(HistoryKind(k)));
        if (r.kinds[k].keys.isEmpty()) {
            // No records of the kind: an earlier version's file of it held none either (else it is in the
            // database), so it goes with the rest of that layout.
            if (removed && !exists && QFileInfo(name).isFile()) removePath(name);
            continue;
        }
        const QByteArray content = historyFileContent(HistoryKind(k), r.kinds[k].lines, viewEncoding);
        if (content.isEmpty()) {
            r.error =
                fileError(name, QStringLiteral("を書き込めませんでした（見出し行をCP932にできません）"));
            return r;
        }
        if (!writeView(folder, HistoryKind(k), content, &r.error)) return r;
    }
    syncFolder(folder, nullptr);
    r.ok = true;
    return r;
}

ArchiveResult readArchive(const QString& folder) {
    ArchiveResult r;
    if (archiveHasDatabase(folder)) {
        ArchiveDatabase db;
        if (!db.open(QDir(folder).filePath(ArchiveDatabase::fileName()), false, &r.error)) return r;
        for (int k = 0; k < HistoryKindCount; ++k) {
            if (!db.read(HistoryKind(k), &r.kinds[k], &r.error)) return r;
            r.present[k] = !r.kinds[k].keys.isEmpty();
        }
        r.ok = true;
        return r;
    }
    // Not migrated yet: the set in force, as earlier versions read it.
    const QString set = archiveSetFolder(folder);
    for (int k = 0; k < HistoryKindCount; ++k) {
        const QString path = QDir(set).filePath(archiveFileName(HistoryKind(k)));
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) continue;
        HistoryFileData data;
        if (!readHistoryFile(path, &data, &r.error)) return r;
        if (data.kind != k) {
            r.error = fileError(path, QStringLiteral("は%1のファイルではありません")
                                          .arg(historyHeaderLines(HistoryKind(k)).first()));
            return r;
        }
        MergeCounts ignored;
        r.kinds[k] = mergeTransfer({}, data.records, &ignored);
        r.present[k] = true;
    }
    const qint64 transfer = newestHourlyKey(r.kinds[HistoryHourly]);
    for (int k = 0; k < HistoryKindCount; ++k)
        r.kinds[k] = withTransfer(r.kinds[k], transfer);
    r.ok = true;
    return r;
}
