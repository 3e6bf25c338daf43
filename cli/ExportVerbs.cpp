// export SOURCE... --format ha-statistics|ha-statistics-tsv|openmetrics|influx: the history as hourly rows
// for Home Assistant, Prometheus and InfluxDB (records/EnergyExport.h); with --influx-url the line protocol
// goes to the server over HTTP. Needs no unit.
#include "EnergyExport.h"
#include "FileCommit.h"
#include "InfluxWrite.h"
#include "ServerConfig.h"
#include "Verbs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

enum class ExportFormat { HaStatistics, HaStatisticsTsv, OpenMetrics, Influx };

struct ExportOptions {
    QStringList sources;
    std::optional<ExportFormat> format;
    QDate from, to;
    QString out;
    QString influxUrl, influxTokenFile;
    QString error;
};

std::optional<ExportFormat> formatFromWord(const QString& word) {
    if (word == QLatin1String("ha-statistics")) return ExportFormat::HaStatistics;
    if (word == QLatin1String("ha-statistics-tsv")) return ExportFormat::HaStatisticsTsv;
    if (word == QLatin1String("openmetrics")) return ExportFormat::OpenMetrics;
    if (word == QLatin1String("influx")) return ExportFormat::Influx;
    return std::nullopt;
}

ExportOptions parseExportOptions(const QStringList& args) {
    ExportOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            o.sources.append(arg);
            continue;
        }
        static const QStringList valued = {"--format", "--from",       "--to",
                                           "--out",    "--influx-url", "--influx-token-file"};
        const std::optional<QString> given = optionValue(args, i, valued, &o.error);
        if (!given) return o;
        const QString& value = *given;
        if (arg == QLatin1String("--format")) {
            o.format = formatFromWord(value);
            if (!o.format)
                o.error = QStringLiteral("--format は ha-statistics、ha-statistics-tsv、openmetrics、influx "
                                         "のどれかです");
        } else if (arg == QLatin1String("--from") || arg == QLatin1String("--to")) {
            const QDate date = parseReportDate(value, arg == QLatin1String("--to"));
            (arg == QLatin1String("--from") ? o.from : o.to) = date;
            if (!date.isValid())
                o.error = QStringLiteral("%1 には日付を YYYY-MM-DD、YYYY-MM、YYYY で指定します").arg(arg);
        } else if (arg == QLatin1String("--out")) {
            o.out = value;
        } else if (arg == QLatin1String("--influx-url")) {
            o.influxUrl = value;
        } else {
            o.influxTokenFile = value;
        }
        if (!o.error.isEmpty()) return o;
    }
    if (o.sources.isEmpty())
        o.error =
            QStringLiteral("export にはアーカイブのフォルダ、書き出しのフォルダか履歴ファイルを指定します");
    else if (!o.format)
        o.error = QStringLiteral(
            "export には --format ha-statistics|ha-statistics-tsv|openmetrics|influx が要ります");
    else if (o.from.isValid() && o.to.isValid() && o.to < o.from)
        o.error = QStringLiteral("--to の日付が --from より前です");
    else if (!o.influxUrl.isEmpty() && *o.format != ExportFormat::Influx)
        o.error = QStringLiteral("--influx-url は --format influx と使います");
    else if (!o.influxUrl.isEmpty() && !o.out.isEmpty())
        o.error = QStringLiteral("--influx-url と --out は一緒に使えません");
    return o;
}

// The file replaced as a whole: a reader never sees half an export.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
    // The one writer of a file in a user's folder: a link planted at path is replaced, never followed.
    FileFailure failure;
    if (replaceFile(path, bytes, &failure)) return true;
    *error = failure.text();
    return false;
}

} // namespace

int verbExport(CliSession& session, const QStringList& args) {
    const ExportOptions o = parseExportOptions(args);
    if (!o.error.isEmpty()) {
        session.message(o.error);
        return ExitUsage;
    }
    HistoryData data;
    QString error;
    if (const int loaded = loadHistorySources(session, o.sources, &data); loaded != ExitDone) return loaded;
    const EnergyRows rows = energyRows(
        data,
        *o.format == ExportFormat::Influx || *o.format == ExportFormat::OpenMetrics ? EnergyReconcile::Day
                                                                                    : EnergyReconcile::Month,
        o.from, o.to);
    if (rows.rows.isEmpty()) session.message(QStringLiteral("書き出す記録がありません"));

    if (!o.influxUrl.isEmpty()) {
        QString tokenFile = o.influxTokenFile;
        if (tokenFile.isEmpty()) {
            ServerConfig servers;
            if (!readServerConfig(&servers, &error)) {
                session.message(error);
                return ExitUsage;
            }
            tokenFile = servers.influxTokenFile;
        }
        InfluxTarget target;
        if (!influxTarget(o.influxUrl, tokenFile, &target, &error)) {
            session.message(error);
            return ExitUsage;
        }
        qint64 written = 0;
        if (!writeInfluxLines(target, energyInfluxLines(rows), &written, &error)) {
            session.message(error);
            return ExitDevice;
        }
        session.print(QStringLiteral("%1 点を書き込みました").arg(written));
        return ExitDone;
    }

    QByteArray bytes;
    switch (*o.format) {
    case ExportFormat::HaStatistics:
        bytes = energyHaStatisticsJson(rows);
        break;
    case ExportFormat::HaStatisticsTsv:
        bytes = energyHaStatisticsTsv(rows);
        break;
    case ExportFormat::OpenMetrics:
        bytes = energyOpenMetrics(rows);
        break;
    case ExportFormat::Influx: {
        const QList<QByteArray> lines = energyInfluxLines(rows);
        for (const QByteArray& line : lines)
            bytes += line + '\n';
        break;
    }
    }
    if (o.out.isEmpty()) {
        if (!bytes.isEmpty()) session.print(QString::fromUtf8(bytes.chopped(1)));
        return ExitDone;
    }
    if (!writeWhole(o.out, bytes, &error)) {
        session.message(error);
        return ExitFile;
    }
    return ExitDone;
}
