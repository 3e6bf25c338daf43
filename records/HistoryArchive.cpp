#include "HistoryArchive.h"

#include "ArchiveFolder.h"
#include "CommaText.h"
#include "Cp932.h"
#include "FileCommit.h"
#include "InputFile.h"
#include "LinkSettings.h"

#include "SystemReason.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

const QByteArray kBom = "\xEF\xBB\xBF";
// Solar generation, consumption, sold, bought, external generation, heat 1 and 2: after the date fields.
constexpr int kValueColumns = 7;

QString lockPath(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral(".kestrova-archive.lock"));
}

// QLockFile writes its process number right after it creates the lock file, so an empty lock file this old
// is a dead run's.
constexpr qint64 kEmptyLockAgeMs = 1000;

// A run killed between creating the lock file and writing its number into it leaves an empty file, which
// QLockFile never takes for stale (with a stale time of 0 it asks only whether the owner lives, and the file
// names none): every later merge would wait and give up. It is removed under the second lock QLockFile takes
// to remove stale locks, so that nobody replaces it between the look and the removal.
void removeEmptyLock(const QString& path) {
    const auto emptyAndOld = [&path] {
        const QFileInfo info(path);
        return info.exists() && info.size() == 0 &&
               info.lastModified().msecsTo(QDateTime::currentDateTime()) >= kEmptyLockAgeMs;
    };
    if (!emptyAndOld()) return;
    QLockFile removing(path + QStringLiteral(".rmlock"));
    if (removing.tryLock(0) && emptyAndOld()) QFile::remove(path);
}

// Takes the archive's lock, waiting for another writer up to `waitMs`.
bool lockArchive(QLockFile& lock, int waitMs) {
    lock.setStaleLockTime(0); // only a lock whose process has gone is stale, however long a merge takes
    QElapsedTimer waited;
    waited.start();
    constexpr int kSliceMs = 250;
    while (!lock.tryLock(int(std::clamp<qint64>(waitMs - waited.elapsed(), 0, kSliceMs)))) {
        if (lock.error() != QLockFile::LockFailedError || waited.elapsed() >= waitMs) return false;
        removeEmptyLock(lock.fileName());
    }
    return true;
}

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

namespace {

// The date fields of a line as the unit writes them: plain decimal digits, each ended by a comma or the
// line's end. False for anything else (blanks, quotes, signs), which then takes the comma-text rules' slower
// way.
bool plainDateFields(const QByteArray& line, int needed, uint16_t* fields) {
    const char* p = line.constData();
    const char* const end = p + line.size();
    for (int f = 0; f < needed; ++f) {
        uint32_t v = 0;
        int digits = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            v = v * 10 + uint32_t(*p - '0');
            if (++digits > 5) return false;
        }
        if (digits == 0 || v > 0xFFFF || (p < end && *p != ',')) return false;
        fields[f] = uint16_t(v);
        ++p;
    }
    return true;
}

} // namespace

std::optional<qint64> historyRecordKey(HistoryKind kind, const QByteArray& line) {
    const int needed = kind == HistoryHourly ? 4 : kind == HistoryDaily ? 3 : 2;
    uint16_t f[4] = {0, 0, 1, 0};
    if (!plainDateFields(line, needed, f)) {
        TMesaDateInfo info;
        if (!ParseMesaDate(kind, info, splitCommaText(line))) return std::nullopt;
        f[0] = info.Year, f[1] = info.Month, f[2] = info.Day, f[3] = info.Hour;
    }
    if (f[0] == 0 || !QDate::isValid(f[0], f[1], f[2])) return std::nullopt;
    switch (kind) {
    case HistoryHourly:
        if (f[3] > 23) return std::nullopt;
        return QDate(f[0], f[1], f[2]).toJulianDay() * 24 + f[3];
    case HistoryDaily:
        return QDate(f[0], f[1], f[2]).toJulianDay();
    case HistoryMonthly:
        return qint64(f[0]) * 12 + f[1] - 1;
    }
    return std::nullopt;
}

namespace {

// A value as the unit writes it: digits with an optional sign and decimal fraction ("0.45", "-1.0").
bool plainNumber(const char* p, const char* end) {
    if (p < end && *p == '-') ++p;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    if (p == digits) return false;
    if (p == end) return true;
    if (*p++ != '.') return false;
    digits = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    return p == end && p != digits;
}

} // namespace

QString historyRecordProblem(HistoryKind kind, const QByteArray& line) {
    const int dateFields = kind == HistoryHourly ? 4 : kind == HistoryDaily ? 3 : 2;
    const int columns = dateFields + kValueColumns;
    const int fields = int(line.count(',')) + 1;
    if (fields != columns) return QStringLiteral("項目の数が%1です（%2のはずです）").arg(fields).arg(columns);
    if (!historyRecordKey(kind, line)) return QStringLiteral("日付を読み取れません");
    const char* p = line.constData();
    const char* const end = p + line.size();
    for (int f = 0; f < columns; ++f) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
        const char* stop = comma ? comma : end;
        if (f >= dateFields && !plainNumber(p, stop))
            return QStringLiteral("%1項目目が数値ではありません: %2")
                .arg(f + 1)
                .arg(QString::fromLatin1(QByteArray(p, std::min<qsizetype>(stop - p, 20))));
        p = stop + 1;
    }
    return {};
}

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
    static const char* const formats[HistoryKindCount] = {"yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy-MM"};
    return historyKeyTime(kind, key).toString(QLatin1String(formats[kind]));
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
    data->records.keys.reserve(lines.size() - 2);
    data->records.lines.reserve(lines.size() - 2);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue; // a blank line holds no record (spreadsheets add one at the end)
        const std::optional<qint64> key = historyRecordKey(*kind, lines[i]);
        if (!key) {
            *error = fileError(path, QStringLiteral("の%1行目の日付を読み取れません: %2")
                                         .arg(i + 1)
                                         .arg(QString::fromLatin1(lines[i].left(60))));
            return false;
        }
        if (const QString problem = historyRecordProblem(*kind, lines[i]); !problem.isEmpty()) {
            *error =
                fileError(path, QStringLiteral("の%1行目は計測データの行として正しくありません（%2）: %3")
                                    .arg(i + 1)
                                    .arg(problem, QString::fromLatin1(lines[i].left(60))));
            return false;
        }
        data->records.keys.append(*key);
        data->records.lines.append(lines[i]);
    }
    return true;
}

QList<qint64> sortedUniqueKeys(const KeyedLines& records) {
    QList<qint64> keys = records.keys;
    if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

KeyedLines mergeHistoryLines(const KeyedLines& base, const KeyedLines& newer, MergeCounts* counts) {
    // An archive file read back, or a transfer into an empty archive: already in order, nothing to merge.
    if (base.keys.isEmpty() && std::adjacent_find(newer.keys.begin(), newer.keys.end(),
                                                  std::greater_equal<qint64>()) == newer.keys.end()) {
        counts->added += newer.keys.size();
        return newer;
    }
    // The newer records by key, a later line of a key replacing an earlier one.
    std::vector<qsizetype> order(size_t(newer.keys.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return newer.keys[a] < newer.keys[b]; });

    KeyedLines out;
    out.keys.reserve(base.keys.size() + newer.keys.size());
    out.lines.reserve(base.keys.size() + newer.keys.size());
    qsizetype b = 0;
    size_t n = 0;
    while (b < base.keys.size() || n < order.size()) {
        if (n == order.size() || (b < base.keys.size() && base.keys[b] < newer.keys[order[n]])) {
            out.keys.append(base.keys[b]);
            out.lines.append(base.lines[b++]);
            continue;
        }
        const qint64 key = newer.keys[order[n]];
        const bool inBase = b < base.keys.size() && base.keys[b] == key;
        // The last line of the key wins; the key counts once, against what the base held.
        while (n + 1 < order.size() && newer.keys[order[n + 1]] == key)
            ++n;
        const QByteArray& line = newer.lines[order[n++]];
        if (!inBase) {
            ++counts->added;
        } else if (base.lines[b] == line) {
            ++counts->identical;
        } else {
            ++counts->replaced;
        }
        out.keys.append(key);
        out.lines.append(line);
        if (inBase) ++b;
    }
    return out;
}

void sortOldestFirst(QList<KeyedLines>& transfers) {
    const auto newest = [](const KeyedLines& t) {
        return t.keys.isEmpty() ? std::numeric_limits<qint64>::min()
                                : *std::max_element(t.keys.begin(), t.keys.end());
    };
    std::stable_sort(transfers.begin(), transfers.end(),
                     [&](const KeyedLines& a, const KeyedLines& b) { return newest(a) < newest(b); });
}

QString archiveFileName(HistoryKind kind) {
    static const char* const names[HistoryKindCount] = {"hourly.csv", "daily.csv", "monthly.csv"};
    return QLatin1String(names[kind]);
}

namespace {

// Reads the archive's files; encodings[k] is the encoding of each file found.
ArchiveResult readArchiveFiles(const QString& folder,
                               std::array<HistoryEncoding, HistoryKindCount>* encodings) {
    ArchiveResult r;
    const QString set = archiveSetFolder(folder);
    for (int k = 0; k < HistoryKindCount; ++k) {
        const QString path = QDir(set).filePath(archiveFileName(HistoryKind(k)));
        // Missing: an empty kind. Anything else that is not a regular file is refused by the read.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) continue;
        HistoryFileData data;
        if (!readHistoryFile(path, &data, &r.error)) {
            // Named as the owner knows the file, not by its generation.
            if (set != folder)
                r.error.replace(QDir::toNativeSeparators(set + QLatin1Char('/')),
                                QDir::toNativeSeparators(folder + QLatin1Char('/')));
            return r;
        }
        if (data.kind != k) {
            r.error = fileError(path, QStringLiteral("は%1のファイルではありません")
                                          .arg(historyHeaderLines(HistoryKind(k)).first()));
            return r;
        }
        // A file edited by hand may be out of order or hold a date twice: merging it into nothing sorts it.
        MergeCounts ignored;
        r.kinds[k] = mergeHistoryLines({}, data.records, &ignored);
        r.present[k] = true;
        if (encodings) (*encodings)[k] = data.encoding;
    }
    r.ok = true;
    return r;
}

// Why the lock could not be taken. QLockFile tells only "unknown" when it cannot write its file (a full
// disk): a small file written in its place gives the system's reason.
QString lockFailure(const QString& folder, const QLockFile& lock) {
    const QString name = QDir::toNativeSeparators(folder);
    if (lock.error() == QLockFile::LockFailedError)
        return QStringLiteral("アーカイブ「%1」は他のプログラムが更新中です").arg(name);
    const QString probe =
        lockPath(folder) + QStringLiteral(".probe-%1").arg(QCoreApplication::applicationPid());
    FileFailure failure;
    const bool written = writeSyncedFile(probe, "0", &failure);
    removePath(probe);
    return written ? QStringLiteral("アーカイブ「%1」をロックできませんでした").arg(name)
                   : QStringLiteral("アーカイブ「%1」をロックできませんでした（%2）")
                         .arg(name, systemReason(failure.error));
}

} // namespace

ArchiveResult mergeIntoArchive(const QString& folder, const QList<ArchiveInput>& inputs,
                               std::optional<HistoryEncoding> encoding) {
    ArchiveResult r;
    if (!makeArchiveFolder(folder, &r.error)) return r;
    QLockFile lock(lockPath(folder));
    if (!lockArchive(lock, linkSettings().archiveLockWaitMs)) {
        r.error = lockFailure(folder, lock);
        return r;
    }
    // QLockFile removes a dead run's lock while holding a second one (".rmlock"); a run killed in between
    // leaves that behind, and no later run would look at it again. Taken (when its owner is gone) and let go.
    if (QLockFile removing(lockPath(folder) + QStringLiteral(".rmlock")); removing.tryLock(0))
        removing.unlock();
    if (const QString problem = archiveNamesProblem(folder); !problem.isEmpty()) {
        r.error = problem;
        return r;
    }
    removeArchiveLeftovers(folder);
    if (!adoptPlainArchive(folder, &r.error)) return r;

    std::array<HistoryEncoding, HistoryKindCount> encodings;
    encodings.fill(HistoryEncoding::Cp932);
    r = readArchiveFiles(folder, &encodings);
    if (!r.ok) return r;
    r.ok = false;

    std::array<QList<KeyedLines>, HistoryKindCount> byKind;
    for (const ArchiveInput& input : inputs)
        byKind[input.kind].append(input.records);

    std::array<std::optional<QByteArray>, HistoryKindCount> contents;
    bool changed = false;
    for (int k = 0; k < HistoryKindCount; ++k) {
        if (byKind[k].isEmpty()) continue;
        r.merged[k] = true;
        sortOldestFirst(byKind[k]);
        // The transfers together first (a newer one's line wins), so that each date counts once against the
        // archive.
        KeyedLines incoming;
        MergeCounts between;
        for (const KeyedLines& transfer : byKind[k])
            incoming = mergeHistoryLines(incoming, transfer, &between);
        const KeyedLines before = r.kinds[k];
        r.kinds[k] = mergeHistoryLines(before, incoming, &r.counts[k]);
        const HistoryEncoding wanted = encoding.value_or(encodings[k]);
        if (r.present[k] && wanted == encodings[k] && r.kinds[k].lines == before.lines) continue;
        if (r.kinds[k].lines.isEmpty()) continue; // nothing to keep yet: no file of headers only
        contents[k] = historyFileContent(HistoryKind(k), r.kinds[k].lines, wanted);
        if (contents[k]->isEmpty()) {
            r.error = fileError(QDir(folder).filePath(archiveFileName(HistoryKind(k))),
                                QStringLiteral("を書き込めませんでした（見出し行をCP932にできません）"));
            return r;
        }
        changed = true;
    }
    if (changed && !commitArchiveSet(folder, contents, &r.error)) return r;
    for (int k = 0; k < HistoryKindCount; ++k)
        r.present[k] = r.present[k] || (r.merged[k] && !r.kinds[k].lines.isEmpty());
    r.ok = true;
    return r;
}
