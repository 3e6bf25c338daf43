// History at the archive's full size: ten years of hourly records (87,600 lines) merged into an archive of
// the same size (half new, half overlapping, every tenth overlapping hour with other values), as kestrova-cli
// archive does it from reading the file to the renamed result; and the history window (offscreen) opening
// that archive (with the days and months of the same ten years), redrawing after a range change and after
// each change of 単位 with 前年同期 shown. The merge is the best of N runs, the window's times the median of
// N (what an owner waits for, usually); prints Markdown table rows: | measure | Kestrova | floor | ratio |
// CPU of wall |
//   bench_history [--runs N]
#include "HistoryArchive.h"
#include "HistoryChart.h"
#include "HistoryPeriods.h"
#include "HistoryWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kHours = 87600;

QList<QByteArray> hours(const QDate& first, int count, int changeEvery) {
    QList<QByteArray> lines;
    lines.reserve(count);
    QDate d = first;
    for (int i = 0; i < count; ++i) {
        const int h = i % 24;
        if (i > 0 && h == 0) d = d.addDays(1);
        const double solar = (h > 6 && h < 18) ? 0.1 * (h - 6) : 0.0;
        const double changed = changeEvery && i % changeEvery == 0 ? 0.01 : 0.0;
        lines.append(QByteArray::number(d.year()) + ',' + QByteArray::number(d.month()) + ',' +
                     QByteArray::number(d.day()) + ',' + QByteArray::number(h) + ',' +
                     QByteArray::number(solar + changed, 'f', 2) + ",0.45,0.10,0.30,0.00,0.0,0.0");
    }
    return lines;
}

double bestOf(int runs, const std::function<double()>& once) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, once());
    return best;
}

// What the event loop does once the program is idle: the events posted, and the objects given to deleteLater
// (the chart's old bars) deleted. Without a running loop processEvents leaves the latter, and they pile up.
void settle(QApplication& app) {
    app.processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double medianOf(int runs, const std::function<double()>& once) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(once());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void row(const char* measure, double ms, double target) {
    std::printf("| %s | %.0f ms | %.0f ms (target) | %.2f | |\n", measure, ms, target, ms / target);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf("--runs"); i > 0 && i + 1 < args.size())
        runs = std::max(1, args[i + 1].toInt());

    QTemporaryDir dir;
    // Ten years and a half from 2010: all of it before this machine's clock (a record after tomorrow is
    // malformed).
    const QDate start(2010, 1, 1);
    const QList<QByteArray> archived = hours(start, kHours, 0);
    // The new file starts half-way through the archive: 43,800 hours overlap, 43,800 are new.
    const QList<QByteArray> incoming = hours(start.addDays(kHours / 48), kHours, 10);
    const QString saved = dir.filePath("saved.csv");
    if (!writeHistoryFiles(dir.path(), "saved", {{HistoryHourly, incoming}})) return 1;
    const QString savedPath = QDir(dir.path()).filePath(historyFileName(HistoryHourly, "saved"));

    const double merge = bestOf(runs, [&] {
        QTemporaryDir adir;
        KeyedLines before;
        for (const QByteArray& line : archived) {
            before.keys.append(*historyRecordKey(HistoryHourly, line));
            before.lines.append(line);
        }
        if (!mergeIntoArchive(adir.path(), {{HistoryHourly, before, before.keys.last()}}).ok) return 1e9;
        QElapsedTimer t;
        t.start();
        HistoryFileData data;
        QString error;
        if (!readHistoryFile(savedPath, &data, &error)) return 1e9;
        const ArchiveResult r =
            mergeIntoArchive(adir.path(), {{data.kind, data.records, newestHourlyKey(data.records)}});
        const double ms = t.nsecsElapsed() / 1e6;
        if (!r.ok || r.kinds[0].lines.size() != kHours + kHours / 2) return 1e9;
        return ms;
    });
    row("archive merge: 87,600 hourly lines into an archive database of 87,600 (read, merge, one "
        "transaction, CSV view)",
        merge, 500);

    // The window on an archive of ten years of hours.
    QTemporaryDir archive;
    QFile f(QDir(archive.path()).filePath(archiveFileName(HistoryHourly)));
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(historyFileContent(HistoryHourly, archived, HistoryEncoding::Cp932));
    f.close();
    // And the days and months of the same ten years, as such an archive holds them.
    QList<QByteArray> dayLines, monthLines;
    for (QDate d = start; d < start.addDays(kHours / 24); d = d.addDays(1)) {
        dayLines.append(d.toString("yyyy,M,d").toLatin1() + ",5.40,10.80,2.40,7.20,0.00,0.0,0.0");
        if (d.day() == 1)
            monthLines.append(d.toString("yyyy,M").toLatin1() + ",162.00,324.00,72.00,216.00,0.00,0.0,0.0");
    }
    for (const auto& [kind, lines] :
         {std::pair{HistoryDaily, dayLines}, std::pair{HistoryMonthly, monthLines}}) {
        QFile other(QDir(archive.path()).filePath(archiveFileName(kind)));
        if (!other.open(QIODevice::WriteOnly)) return 1;
        other.write(historyFileContent(kind, lines, HistoryEncoding::Cp932));
    }
    HistoryWindow window;
    window.resize(1100, 760);
    window.findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Hour)); // bars of hours
    window.show();
    settle(app);
    const double open = medianOf(runs, [&] {
        QElapsedTimer t;
        t.start();
        if (!window.openPaths({archive.path()})) return 1e9;
        settle(app);
        window.chart()->grab(); // painted
        return t.nsecsElapsed() / 1e6;
    });
    row("history window: open ten years of hourly records and draw them", open, 100);

    auto* range = window.findChild<QComboBox*>("cmbRange");
    int step = 0;
    const double redraw = medianOf(runs, [&] {
        QElapsedTimer t;
        t.start();
        range->setCurrentIndex(step++ % 2 ? HistoryWindow::WholeRange : HistoryWindow::YearRange);
        settle(app);
        window.chart()->grab();
        return t.nsecsElapsed() / 1e6;
    });
    row("history window: redraw after a range change (ten years of hours <-> one year)", redraw, 100);

    // Every change of 単位 with 前年同期, over the whole range: the slowest of them.
    range->setCurrentIndex(HistoryWindow::WholeRange);
    window.findChild<QCheckBox*>("chkLastYear")->setChecked(true);
    auto* unit = window.findChild<QComboBox*>("cmbKind");
    static const char* const names[] = {"時間", "日", "週", "月", "年"};
    double slowest = 0;
    QByteArray which;
    for (int from = 0; from < 5; ++from)
        for (int to = 0; to < 5; ++to) {
            if (from == to) continue;
            const double ms = medianOf(runs, [&] {
                unit->setCurrentIndex(from);
                settle(app);
                QElapsedTimer t;
                t.start();
                unit->setCurrentIndex(to);
                settle(app);
                window.chart()->grab();
                return t.nsecsElapsed() / 1e6;
            });
            if (ms > slowest) {
                slowest = ms;
                which = QByteArray(names[from]) + " → " + names[to];
            }
        }
    const QByteArray measure =
        "history window: the slowest change of 単位 with 前年同期 (ten years of hours, "
        "whole range; " +
        which + ")";
    row(measure.constData(), slowest, 100);
    return 0;
}
