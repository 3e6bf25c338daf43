// report SOURCE... --by KIND: the periods of archives or export files, summed as the history window sums
// them, with completeness and, given a tariff, the cost estimate. Needs no unit.
#include "HistoryPeriods.h"
#include "Verbs.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>

namespace {

struct ReportOptions {
    QStringList sources;
    std::optional<PeriodKind> by;
    QDate from, to;
    bool json = false;
    std::optional<HistoryTariff> tariff;
    QString error; ///< a usage error; empty when the options are right
};

} // namespace

// DATE as 2026-11-05 or 2026/11/05; a month (2026-11) or a year (2026) stands for its first day, or with
// last its last day, so that --from 2026-01 --to 2026-03 takes three whole months.
QDate parseReportDate(const QString& text, bool last) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})(?:[-/](\\d{1,2})(?:[-/](\\d{1,2}))?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return {};
    const int year = m.captured(1).toInt();
    if (m.captured(2).isEmpty()) return last ? QDate(year, 12, 31) : QDate(year, 1, 1);
    const int month = m.captured(2).toInt();
    if (m.captured(3).isEmpty()) {
        const QDate first(year, month, 1);
        return last && first.isValid() ? first.addMonths(1).addDays(-1) : first;
    }
    return QDate(year, month, m.captured(3).toInt());
}

namespace {

ReportOptions parseReportOptions(const QStringList& args) {
    ReportOptions o;
    HistoryTariff tariff;
    bool tariffGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--json")) {
            o.json = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            o.sources.append(arg);
            continue;
        }
        static const QStringList valued = {"--by",         "--from",        "--to",
                                           "--tariff-buy", "--tariff-sell", "--basic"};
        const std::optional<QString> given = optionValue(args, i, valued, &o.error);
        if (!given) return o;
        const QString& value = *given;
        if (arg == QLatin1String("--by")) {
            o.by = periodKindFromWord(value);
            if (!o.by)
                o.error = QStringLiteral("--by には hour、day、week、month、year のどれかを指定してください");
        } else if (arg == QLatin1String("--from") || arg == QLatin1String("--to")) {
            const QDate date = parseReportDate(value, arg == QLatin1String("--to"));
            (arg == QLatin1String("--from") ? o.from : o.to) = date;
            if (!date.isValid())
                o.error =
                    QStringLiteral("%1 には日付を指定してください（YYYY-MM-DD、YYYY-MM、YYYY）").arg(arg);
        } else {
            bool ok = false;
            const double price = value.toDouble(&ok);
            if (!ok || !std::isfinite(price) || price < 0) {
                o.error = QStringLiteral("%1 には 0 以上の料金を指定してください").arg(arg);
                return o;
            }
            tariffGiven = true;
            (arg == QLatin1String("--tariff-buy")    ? tariff.buy
             : arg == QLatin1String("--tariff-sell") ? tariff.sell
                                                     : tariff.basic) = price;
        }
        if (!o.error.isEmpty()) return o;
    }
    if (tariffGiven) o.tariff = tariff;
    if (o.sources.isEmpty())
        o.error = QStringLiteral(
            "report にはアーカイブのフォルダ、書き出したフォルダか計測データのファイルを指定してください");
    else if (!o.by)
        o.error = QStringLiteral("report には --by hour|day|week|month|year を指定してください");
    else if (o.from.isValid() && o.to.isValid() && o.to < o.from)
        o.error = QStringLiteral("--to の日付が --from より前です");
    return o;
}

} // namespace

int loadHistorySources(CliSession& session, const QStringList& sources, HistoryData* data) {
    QString error;
    if (data->load(sources, &error)) return ExitDone;
    session.message(error);
    // A refusal naming a line is a fault in the records (malformed, out of order); a missing or foreign file
    // is a wrong argument.
    return error.contains(QStringLiteral("行目")) ? ExitRefused : ExitUsage;
}

int verbReport(CliSession& session, const QStringList& args) {
    const ReportOptions o = parseReportOptions(args);
    if (!o.error.isEmpty()) {
        session.message(o.error);
        return ExitUsage;
    }
    HistoryData data;
    if (const int loaded = loadHistorySources(session, o.sources, &data); loaded != ExitDone) return loaded;
    const HistoryPeriodList list = historyPeriods(data, *o.by, o.from, o.to, o.tariff);
    const bool anyRecord = std::any_of(list.periods.begin(), list.periods.end(),
                                       [](const HistoryPeriod& p) { return p.hasRecords(); });
    if (!anyRecord) {
        // Said on standard error, so that the JSON stays what scripts parse.
        static const char* const kinds[HistoryKindCount] = {"時間単位", "日間単位", "月間単位"};
        const QString kind = QString::fromUtf8(kinds[periodSource(*o.by)]);
        const HistoryDateRange held = recordedDates(data, *o.by);
        session.message(
            held.isValid() ? QStringLiteral("この期間の記録はありません（%1の記録は %2 から %3 まで）")
                                 .arg(kind, held.first.toString(Qt::ISODate), held.last.toString(Qt::ISODate))
                           : QStringLiteral("%1の記録はありません").arg(kind));
    }
    const QString out = o.json ? QString::fromUtf8(historyPeriodsJson(list)) : historyPeriodsText(list);
    if (!out.isEmpty()) session.print(out.endsWith(QLatin1Char('\n')) ? out.chopped(1) : out);
    return ExitDone;
}
