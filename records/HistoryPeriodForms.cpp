// The periods as they leave the program: labels a person reads, JSON for scripts, a text table, CSV.
#include "Cp932.h"
#include "HistoryPeriods.h"

#include <QStringList>

namespace {

const char* const kRecordUnits[HistoryKindCount] = {"時間", "日", "か月"};
const char* const kPeriodUnits[PeriodKindCount] = {"時間", "日", "週", "か月", "年"};

// A number for JSON with the column's decimals, without trailing zeros: 123.40 gives 123.4, 100.00 gives 100.
QByteArray jsonNumber(double value, int decimals) {
    QByteArray text = QByteArray::number(value + 0.0, 'f', decimals); // + 0.0: no "-0"
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.')) text.chop(1);
    }
    return text == "-0" ? QByteArray("0") : text;
}

QByteArray jsonString(const QString& text) {
    QByteArray out = "\"";
    for (const QChar ch : text) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\\'))
            out += '\\' + QString(ch).toUtf8();
        else if (ch.unicode() < 0x20)
            out += QByteArray("\\u") + QByteArray::number(ch.unicode(), 16).rightJustified(4, '0');
        else
            out += QString(ch).toUtf8();
    }
    return out + '"';
}

// A column's value in a period: nothing for a period without records.
std::optional<double> cellValue(const HistoryPeriod& p, int column) {
    if (column == HistoryCostColumn) return p.cost;
    return p.hasRecords() ? std::optional(p.sums[size_t(column)]) : std::nullopt;
}

int columnDecimals(const HistoryPeriodList& list, int column) {
    return column == HistoryCostColumn ? 2 : list.decimals[size_t(column)];
}

// Columns a terminal gives the text: East Asian wide characters take two.
int displayWidth(const QString& text) {
    int width = 0;
    for (const QChar ch : text)
        width += ch.unicode() >= 0x1100 && !(ch.unicode() >= 0xFF61 && ch.unicode() <= 0xFF9F) ? 2 : 1;
    return width;
}

QString padLeft(const QString& text, int width) {
    return QString(std::max(0, width - displayWidth(text)), QLatin1Char(' ')) + text;
}

QString padRight(const QString& text, int width) {
    return text + QString(std::max(0, width - displayWidth(text)), QLatin1Char(' '));
}

} // namespace

QString historyCostColumnName() {
    return QStringLiteral("料金の目安[円]");
}

QString historyColumnName(int column) {
    if (column == HistoryCostColumn) return historyCostColumnName();
    static const QStringList names = HistorySeries().columnNames(); // the same for every kind
    return names.value(column);
}

QString periodStartIso(PeriodKind kind, const QDateTime& start) {
    if (!start.isValid()) return {};
    return start.toString(kind == PeriodKind::Hour ? QStringLiteral("yyyy-MM-ddTHH:mm")
                                                   : QStringLiteral("yyyy-MM-dd"));
}

QString periodLabel(PeriodKind kind, const QDateTime& start) {
    if (!start.isValid()) return QStringLiteral("（前年に同じ日はありません）");
    const QDate d = start.date();
    switch (kind) {
    case PeriodKind::Hour:
        return QStringLiteral("%1年%2月%3日 %4時")
            .arg(d.year())
            .arg(d.month())
            .arg(d.day())
            .arg(start.time().hour());
    case PeriodKind::Day:
        return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
    case PeriodKind::Week:
        return QStringLiteral("%1年%2月%3日の週").arg(d.year()).arg(d.month()).arg(d.day());
    case PeriodKind::Month:
        return QStringLiteral("%1年%2月").arg(d.year()).arg(d.month());
    case PeriodKind::Year:
        return QStringLiteral("%1年").arg(d.year());
    }
    return {};
}

QString periodCompletenessText(PeriodKind kind, const HistoryPeriod& period) {
    if (!period.exists()) return {};
    return QStringLiteral("記録 %1/%2%3%4")
        .arg(period.records)
        .arg(period.expected)
        .arg(QString::fromUtf8(kRecordUnits[periodSource(kind)]),
             period.partial ? QStringLiteral("（途中）") : QString());
}

QString periodValueText(const HistoryPeriodList& list, int column, double value) {
    return QString::number(value + 0.0, 'f', columnDecimals(list, column));
}

QByteArray historyPeriodsJson(const HistoryPeriodList& list) {
    // The keys are made once: ten years of hours are 88,000 periods.
    std::array<QByteArray, HistoryValueColumns> keys;
    for (int c = 0; c < HistoryValueColumns; ++c)
        keys[size_t(c)] = jsonString(historyColumnName(c)) + ": ";
    QByteArray out = "{\"by\": " + jsonString(periodKindWord(list.kind));
    if (list.tariff)
        out += ", \"tariff\": {\"buy\": " + jsonNumber(list.tariff->buy, 6) +
               ", \"sell\": " + jsonNumber(list.tariff->sell, 6) +
               ", \"basic\": " + jsonNumber(list.tariff->basic, 6) + "}";
    out += ", \"periods\": [";
    out.reserve(out.size() + list.periods.size() * 300);
    for (qsizetype i = 0; i < list.periods.size(); ++i) {
        const HistoryPeriod& p = list.periods[i];
        out.append(i == 0 ? "\n  {\"start\": \"" : ",\n  {\"start\": \"");
        out.append(periodStartIso(list.kind, p.start).toLatin1());
        out.append("\", \"values\": {");
        for (int c = 0; c < HistoryValueColumns; ++c) {
            if (c > 0) out.append(", ");
            out.append(keys[size_t(c)]);
            const std::optional<double> value = cellValue(p, c);
            out.append(value ? jsonNumber(*value, columnDecimals(list, c)) : QByteArray("null"));
        }
        out.append("}, \"records\": ").append(QByteArray::number(p.records));
        out.append(", \"expected\": ").append(QByteArray::number(p.expected));
        out.append(", \"partial\": ").append(p.partial ? "true" : "false");
        if (list.tariff) {
            const std::optional<double> cost = cellValue(p, HistoryCostColumn);
            out.append(", \"cost\": ").append(cost ? jsonNumber(*cost, 2) : QByteArray("null"));
        }
        out.append('}');
    }
    out += list.periods.isEmpty() ? "]" : "\n]";
    if (!list.skipped.isEmpty()) {
        out += ", \"skipped\": [";
        for (qsizetype i = 0; i < list.skipped.size(); ++i) {
            const HistorySkippedRun& r = list.skipped[i];
            out += (i == 0 ? "\n  {\"from\": \"" : ",\n  {\"from\": \"") +
                   periodStartIso(list.kind, r.first).toLatin1() + "\", \"to\": \"" +
                   periodStartIso(list.kind, r.last).toLatin1() +
                   "\", \"count\": " + QByteArray::number(r.count) + '}';
        }
        out += "\n]";
    }
    return out + "}\n";
}

QString historyPeriodsText(const HistoryPeriodList& list) {
    if (list.periods.isEmpty()) return {};
    QList<int> columns;
    for (int c = 0; c < HistoryValueColumns; ++c)
        columns.append(c);
    if (list.tariff) columns.append(HistoryCostColumn);
    const HistoryPeriodTotals totals = historyPeriodTotals(list);

    // Rows of cells: the header, one per period, the total and the average; then each column as wide as its
    // widest cell.
    QList<QStringList> rows;
    QStringList header{QStringLiteral("期間")};
    for (int c : columns)
        header.append(historyColumnName(c));
    header.append(QStringLiteral("記録"));
    rows.append(header);
    // A run left out is one line across the table, where it lies.
    QList<std::pair<qsizetype, QString>> runLines;
    const QString unit = QString::fromUtf8(kPeriodUnits[int(list.kind)]);
    qsizetype run = 0;
    for (qsizetype i = 0; i < list.periods.size(); ++i) {
        for (; run < list.skipped.size() && list.skipped[run].before == i; ++run) {
            const HistorySkippedRun& r = list.skipped[run];
            runLines.append(
                {rows.size(), QStringLiteral("（%1 ～ %2 の %3%4は記録なし）")
                                  .arg(periodStartIso(list.kind, r.first), periodStartIso(list.kind, r.last))
                                  .arg(r.count)
                                  .arg(unit)});
        }
        const HistoryPeriod& p = list.periods[i];
        QStringList row{periodStartIso(list.kind, p.start)};
        for (int c : columns) {
            const std::optional<double> value = cellValue(p, c);
            row.append(value ? periodValueText(list, c, *value) : QStringLiteral("-"));
        }
        row.append(QStringLiteral("%1/%2%3")
                       .arg(p.records)
                       .arg(p.expected)
                       .arg(p.partial ? QStringLiteral(" 途中") : QString()));
        rows.append(row);
    }
    const auto summaryRow = [&](const QString& title, const std::array<double, HistoryValueColumns>& values,
                                const std::optional<double>& cost, const QString& records) {
        QStringList row{title};
        for (int c : columns)
            row.append(c == HistoryCostColumn ? (cost ? periodValueText(list, c, *cost) : QStringLiteral("-"))
                       : totals.periodsWithRecords == 0 ? QStringLiteral("-") // not 0.00
                                                        : periodValueText(list, c, values[size_t(c)]));
        row.append(records);
        rows.append(row);
    };
    const qsizetype periodRows = rows.size();
    summaryRow(QStringLiteral("合計"), totals.sums, totals.cost,
               QStringLiteral("%1/%2").arg(totals.records).arg(totals.expected));
    summaryRow(QStringLiteral("平均"), totals.averages, totals.averageCost,
               QStringLiteral("%1%2の平均")
                   .arg(totals.periodsWithRecords)
                   .arg(QString::fromUtf8(kPeriodUnits[int(list.kind)])));

    QList<int> widths(header.size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], displayWidth(row[i]));
    QString text;
    qsizetype runLine = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (; runLine < runLines.size() && runLines[runLine].first == r; ++runLine)
            text += runLines[runLine].second + QLatin1Char('\n');
        const QStringList& row = rows[r];
        QStringList cells;
        for (qsizetype i = 0; i < row.size(); ++i)
            cells.append(i == 0 || i == row.size() - 1 ? padRight(row[i], widths[i])
                                                       : padLeft(row[i], widths[i]));
        text += cells.join(QStringLiteral("  ")).trimmed() + QLatin1Char('\n');
        if (r + 1 == periodRows && totals.partial > 0)
            text += QStringLiteral(
                "途中: 取得の時点でまだ数えられていた期間（その後の取得がないため揃っていません）\n");
    }
    return text;
}

QByteArray historyPeriodsCsv(const HistoryPeriodList& list, const QList<int>& columns, bool withCost,
                             PeriodCsvEncoding encoding, const HistoryPeriodList* earlier) {
    QList<int> shown = columns;
    if (withCost && list.tariff) shown.append(HistoryCostColumn);
    QString text = QStringLiteral("期間,系列,値,記録\r\n");
    const auto line = [&](const QString& start, const QString& name, const HistoryPeriod& p, int c) {
        const std::optional<double> value = cellValue(p, c);
        const QString records =
            p.exists() ? QStringLiteral("%1/%2").arg(p.records).arg(p.expected) : QString();
        text += QStringList{start, name, value ? periodValueText(list, c, *value) : QString(), records}.join(
                    QLatin1Char(',')) +
                QStringLiteral("\r\n");
    };
    for (qsizetype i = 0; i < list.periods.size(); ++i) {
        const HistoryPeriod& p = list.periods[i];
        const QString start = periodStartIso(list.kind, p.start);
        for (int c : shown) {
            line(start, historyColumnName(c), p, c);
            if (earlier && i < earlier->periods.size())
                line(start, QStringLiteral("前年同期 ") + historyColumnName(c), earlier->periods[i], c);
        }
    }
    if (encoding == PeriodCsvEncoding::Utf8Bom) return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    return toCp932(text).value_or(QByteArray());
}
