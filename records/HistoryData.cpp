#include "HistoryData.h"

#include "ArchiveDatabase.h"
#include "ArchiveFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <algorithm>

void HistorySeries::assign(HistoryKind kind, const KeyedLines& records) {
    kind_ = kind;
    keys_ = records.keys;
    // Only a list that says something about its transfers is kept: most callers know none.
    transfers_.clear();
    if (records.transfers.size() == records.keys.size() &&
        std::any_of(records.transfers.begin(), records.transfers.end(), [](qint64 t) { return t >= 0; }))
        transfers_ = records.transfers;
    for (auto& column : sums_) {
        column.assign(size_t(records.lines.size()) + 1, 0.0);
    }
    decimals_.fill(0);
    double values[HistoryValueColumns];
    int decimals[HistoryValueColumns];
    for (qsizetype i = 0; i < records.lines.size(); ++i) {
        historyRecordValues(kind, records.lines[i], values, decimals);
        for (int c = 0; c < HistoryValueColumns; ++c) {
            sums_[size_t(c)][size_t(i) + 1] = sums_[size_t(c)][size_t(i)] + values[c];
            decimals_[size_t(c)] = std::max(decimals_[size_t(c)], decimals[c]);
        }
    }
}

QStringList HistorySeries::columnNames() const {
    return historyHeaderLines(kind_).at(1).split(QLatin1Char(',')).mid(historyDateFields(kind_));
}

qint64 HistorySeries::newestTransfer(qsizetype from, qsizetype to) const {
    qint64 newest = -1;
    if (transfers_.isEmpty()) return newest;
    for (qsizetype i = from; i < to; ++i)
        newest = std::max(newest, transfers_[i]);
    return newest;
}

qsizetype HistorySeries::lowerBound(qint64 key) const {
    return std::lower_bound(keys_.begin(), keys_.end(), key) - keys_.begin();
}

bool HistoryData::load(const QStringList& paths, QString* error) {
    // An archive folder gives its database (or an earlier version's set) and every other history file in
    // it; other CSV files there (a spreadsheet's own) are passed over. Export files are grouped by transfer
    // (folder and date stamp): a group's time is its newest hour, and newer transfers win as in a merge.
    QStringList archiveNames;
    for (int k = 0; k < HistoryKindCount; ++k)
        archiveNames.append(archiveFileName(HistoryKind(k)));
    QList<std::array<KeyedLines, HistoryKindCount>> archives;
    QMap<QString, std::array<QList<KeyedLines>, HistoryKindCount>> groups;
    std::array<bool, HistoryKindCount> present{};
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        QStringList candidates;
        const bool fromFolder = info.isDir();
        if (fromFolder) {
            const ArchiveResult archive = readArchive(path);
            if (!archive.ok) {
                *error = archive.error;
                return false;
            }
            if (archiveHasDatabase(path)) {
                files.append(QDir(path).filePath(ArchiveDatabase::fileName()));
            } else {
                const QString set = archiveSetFolder(path);
                for (int k = 0; k < HistoryKindCount; ++k)
                    if (archive.present[k]) files.append(QDir(set).filePath(archiveNames[k]));
            }
            std::array<KeyedLines, HistoryKindCount> kinds = archive.kinds;
            for (int k = 0; k < HistoryKindCount; ++k)
                present[k] = present[k] || archive.present[k];
            archives.append(kinds);
            for (const QString& name :
                 QDir(path).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
                if (!archiveNames.contains(name)) candidates.append(QDir(path).filePath(name));
        } else {
            candidates.append(path);
        }
        for (const QString& file : candidates) {
            HistoryFileData data;
            QString why;
            if (!readHistoryFile(file, &data, &why)) {
                // A folder's other CSV files are not ours; a history file with a bad line is refused.
                if (fromFolder && why.contains(QStringLiteral("計測データのファイルではありません")))
                    continue;
                *error = why;
                return false;
            }
            groups[historyFileSet(file)][data.kind].append(data.records);
            present[data.kind] = true;
            files.append(file);
        }
    }
    if (files.isEmpty()) {
        *error = QStringLiteral("計測データのファイルが見つかりません");
        return false;
    }
    std::array<KeyedLines, HistoryKindCount> merged;
    MergeCounts ignored;
    for (const auto& archive : archives)
        for (int k = 0; k < HistoryKindCount; ++k)
            merged[k] = mergeTransfer(merged[k], archive[k], &ignored);
    QList<std::pair<qint64, const std::array<QList<KeyedLines>, HistoryKindCount>*>> byTime;
    for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
        qint64 transfer = -1;
        for (const KeyedLines& hourly : g.value()[HistoryHourly])
            transfer = std::max(transfer, newestHourlyKey(hourly));
        byTime.append({transfer, &g.value()});
    }
    std::stable_sort(byTime.begin(), byTime.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [transfer, group] : byTime)
        for (int k = 0; k < HistoryKindCount; ++k)
            for (const KeyedLines& part : (*group)[k])
                merged[k] = mergeTransfer(merged[k], withTransfer(part, transfer), &ignored);
    HistoryReport report;
    report.source = HistoryReport::File;
    for (int k = 0; k < HistoryKindCount; ++k) {
        series_[k].assign(HistoryKind(k), merged[k]);
        report.kinds[k] = reportOfRecords(merged[k]);
        report.kinds[k].present = present[k];
    }
    report_ = report;
    files_ = files;
    return true;
}
