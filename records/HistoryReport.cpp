#include "HistoryReport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char* const kSourceWords[] = {"transfer", "file", "archive"};
// The text report is for the owner: in Japanese (the JSON keeps its words for scripts).
const char16_t* const kSourceNames[] = {u"転送", u"ファイル", u"アーカイブ"};
const char16_t* const kKindNames[HistoryKindCount] = {u"時間単位", u"日単位", u"月単位"};
const char16_t* const kUnitWords[HistoryKindCount] = {u"時間", u"日", u"か月"};

QString rangeText(HistoryKind kind, qint64 from, qint64 to) {
    return from == to ? historyKeyText(kind, from)
                      : historyKeyText(kind, from) + QStringLiteral(" ～ ") + historyKeyText(kind, to);
}

QString kindLine(HistoryKind kind, const HistoryKindReport& k, HistoryReport::Source source) {
    QString line = QStringLiteral("  %1: %2件").arg(QString::fromUtf16(kKindNames[kind])).arg(k.records);
    if (source == HistoryReport::Transfer) line += QStringLiteral("、空き%1件").arg(k.empty);
    if (k.malformed > 0) line += QStringLiteral("、正しくない記録%1件").arg(k.malformed);
    if (k.merged) {
        line += QStringLiteral("（追加%1件、同じ%2件、置き換え%3件")
                    .arg(k.counts.added)
                    .arg(k.counts.identical)
                    .arg(k.counts.replaced);
        if (k.counts.kept > 0) line += QStringLiteral("、元の行を残した%1件").arg(k.counts.kept);
        line += QStringLiteral("）");
    }
    if (k.distinct == 0) return line;
    line += QStringLiteral("、%1、欠け%2%3")
                .arg(rangeText(kind, k.first, k.last))
                .arg(k.missing)
                .arg(QString::fromUtf16(kUnitWords[kind]));
    QStringList gaps;
    for (const HistoryGap& gap : k.gaps)
        gaps.append(rangeText(kind, gap.from, gap.to));
    if (!gaps.isEmpty()) line += QStringLiteral(": ") + gaps.join(QStringLiteral("、"));
    return line;
}

} // namespace

QString historyKindWord(HistoryKind kind) {
    static const char* const words[HistoryKindCount] = {"hourly", "daily", "monthly"};
    return QLatin1String(words[kind]);
}

HistoryKindReport reportOfRecords(const KeyedLines& records, qint64 emptySlots) {
    HistoryKindReport r;
    r.present = true;
    r.records = records.lines.size();
    r.empty = emptySlots;
    const QList<qint64> keys = sortedUniqueKeys(records);
    r.distinct = keys.size();
    if (keys.isEmpty()) return r;
    r.first = keys.first();
    r.last = keys.last();
    for (qsizetype i = 1; i < keys.size(); ++i) {
        if (keys[i] == keys[i - 1] + 1) continue;
        r.gaps.append({keys[i - 1] + 1, keys[i] - 1});
        r.missing += keys[i] - keys[i - 1] - 1;
    }
    return r;
}

QString reportText(const QList<HistoryReport>& reports) {
    QString text;
    for (const HistoryReport& report : reports) {
        text += QString::fromUtf16(kSourceNames[report.source]);
        if (!report.name.isEmpty()) text += QLatin1Char(' ') + QDir::toNativeSeparators(report.name);
        text += QStringLiteral(":\n");
        for (int k = 0; k < HistoryKindCount; ++k)
            if (report.kinds[k].present)
                text += kindLine(HistoryKind(k), report.kinds[k], report.source) + QLatin1Char('\n');
    }
    return text;
}

QByteArray reportJson(const QList<HistoryReport>& reports) {
    QJsonArray list;
    for (const HistoryReport& report : reports) {
        QJsonObject o{{"source", QLatin1String(kSourceWords[report.source])}};
        if (!report.name.isEmpty()) o.insert("name", report.name);
        for (int k = 0; k < HistoryKindCount; ++k) {
            const HistoryKindReport& r = report.kinds[k];
            if (!r.present) continue;
            const HistoryKind kind = HistoryKind(k);
            QJsonObject kj{{"records", r.records}, {"missing", r.missing}};
            if (report.source == HistoryReport::Transfer) {
                kj.insert("empty", r.empty);
                kj.insert("malformed", r.malformed);
            }
            if (r.distinct > 0) {
                kj.insert("first", historyKeyText(kind, r.first));
                kj.insert("last", historyKeyText(kind, r.last));
            }
            QJsonArray gaps;
            for (const HistoryGap& gap : r.gaps)
                gaps.append(QJsonObject{{"from", historyKeyText(kind, gap.from)},
                                        {"to", historyKeyText(kind, gap.to)},
                                        {"count", gap.count()}});
            kj.insert("gaps", gaps);
            if (r.merged)
                kj.insert("merge", QJsonObject{{"added", r.counts.added},
                                               {"identical", r.counts.identical},
                                               {"replaced", r.counts.replaced},
                                               {"kept", r.counts.kept}});
            o.insert(historyKindWord(kind), kj);
        }
        list.append(o);
    }
    return QJsonDocument(QJsonObject{{"reports", list}}).toJson(QJsonDocument::Indented);
}
