// The export at the archive's full size: ten years of hourly records (87,648 hours, with their days and
// months) read from export files and written as each of the formats, from loading the files to the bytes
// (what `kestrova-cli export SOURCE --format F --out FILE` does, in-process). Best of N runs; prints
// Markdown table rows:
// | measure | Kestrova | floor | ratio | CPU of wall |
//   bench_export [--runs N]
#include "EnergyExport.h"
#include "HistoryFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

QByteArray values(double solar) {
    return ',' + QByteArray::number(solar, 'f', 2) + ",0.45,0.10,0.30,0.00,0.0,0.0";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 5;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf("--runs"); i > 0 && i + 1 < args.size())
        runs = std::max(1, args[i + 1].toInt());

    const QDate first(2016, 1, 1), end(2026, 1, 1);
    QList<QByteArray> hourly, daily, monthly;
    for (QDate d = first; d < end; d = d.addDays(1)) {
        const QByteArray date = QByteArray::number(d.year()) + ',' + QByteArray::number(d.month()) + ',' +
                                QByteArray::number(d.day());
        double day = 0;
        for (int h = 0; h < 24; ++h) {
            const double solar = (h > 6 && h < 18) ? 0.1 * (h - 6) : 0.0;
            day += solar;
            hourly.append(date + ',' + QByteArray::number(h) + values(solar));
        }
        daily.append(date + values(day));
        if (d.day() == 1)
            monthly.append(QByteArray::number(d.year()) + ',' + QByteArray::number(d.month()) +
                           values(day * d.daysInMonth()));
    }
    QTemporaryDir dir;
    if (!writeHistoryFiles(dir.path(), "bench",
                           {{HistoryHourly, hourly}, {HistoryDaily, daily}, {HistoryMonthly, monthly}}))
        return 1;

    struct Format {
        const char* name;
        EnergyReconcile reconcile;
        QByteArray (*write)(const EnergyRows&);
    };
    const Format formats[] = {
        {"ha-statistics", EnergyReconcile::Month, energyHaStatisticsJson},
        {"ha-statistics-tsv", EnergyReconcile::Month, energyHaStatisticsTsv},
        {"openmetrics", EnergyReconcile::Day, energyOpenMetrics},
        {"influx", EnergyReconcile::Day,
         [](const EnergyRows& rows) {
             QByteArray out;
             for (const QByteArray& line : energyInfluxLines(rows))
                 out += line + '\n';
             return out;
         }},
    };
    for (const Format& f : formats) {
        double best = 1e9, cpu = 0;
        qsizetype bytes = 0;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer wall;
            const std::clock_t c0 = std::clock();
            wall.start();
            HistoryData data;
            QString error;
            if (!data.load({dir.path()}, &error)) return 2;
            const EnergyRows rows = energyRows(data, f.reconcile);
            const QByteArray out = f.write(rows);
            const double ms = double(wall.nsecsElapsed()) / 1e6;
            if (ms < best)
                best = ms, cpu = double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC, bytes = out.size();
        }
        std::printf(
            "| export: ten years of hours (87,648 with their days and months) from the files to %s, %.0f MB "
            "[`bench_export`, %d runs, best] | %.0f ms | 1000 ms (target) | %.2f | %.0f %% |\n",
            f.name, double(bytes) / 1e6, runs, best, best / 1000.0, 100.0 * cpu / best);
    }
    return 0;
}
