// The history window on an archive folder made by the test: ranges and units, totals, the chart's bars and
// their window, tooltips, the axes, the report, a refused file, the export, the cost and the year before, and
// what it remembers.
#include "ChartReading.h"
#include "HistoryChart.h"
#include "HistoryWindow.h"
#include "HistoryWriting.h"

#include "Cp932.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QtCharts/QLegendMarker>

namespace {

// Hours of 2024-01-01 .. 2024-03-31 except 2024-02-10 05:00 .. 07:00; days of 2024; months 2022-01 .. 2024-12
// except 2023-06. Solar 1.00 kWh an hour (2.00 a day, 3.00 a month), consumption 0.50.
constexpr int kMissingHours = 3;
// 31 + 29 + 31 = 91 days in the leap year 2024, or 2184 hours. The expected counts of the hour
// rows are built on this.
const QDate kFirstHour(2024, 1, 1), kLastHour(2024, 3, 31);

// Hours 5, 6 and 7 are all missing, since both bounds are included. Changing them changes the
// counts in ranges_data and the text in report.
bool inHourGap(const QDate& d, int h) {
    return d == QDate(2024, 2, 10) && h >= 5 && h <= 7;
}

// Builds the rows of the three kinds in memory and writes one file for each. The kinds carry
// different solar values (1.00, 2.00 and 3.00), so a total shows which kind it was summed from. A
// QVERIFY that fails here ends the helper and marks initTestCase as failed, which keeps the tests
// from running.
void writeArchive(const QString& folder) {
    QList<QByteArray> hours, days, months;
    for (QDate d = kFirstHour; d <= kLastHour; d = d.addDays(1))
        for (int h = 0; h < 24; ++h)
            if (!inHourGap(d, h))
                hours.append(QStringLiteral("%1,%2,%3,%4,1.00,0.50,0.50,0.00,0.00,0.0,0.0")
                                 .arg(d.year())
                                 .arg(d.month())
                                 .arg(d.day())
                                 .arg(h)
                                 .toLatin1());
    // Only the daily rows have 1.5 in the sixth value. The heat tests therefore get 549 from days
    // and 0.0 from months.
    for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1))
        days.append(QStringLiteral("%1,%2,%3,2.00,0.50,0.50,0.00,0.00,1.5,0.0")
                        .arg(d.year())
                        .arg(d.month())
                        .arg(d.day())
                        .toLatin1());
    // Stepping from 1 January by whole months keeps d on the first of the month, so one comparison
    // is enough to drop June 2023 and leave 35 of 36 rows.
    for (QDate d(2022, 1, 1); d.year() <= 2024; d = d.addMonths(1))
        if (d != QDate(2023, 6, 1))
            months.append(QStringLiteral("%1,%2,3.00,0.50,0.50,0.00,0.00,0.0,0.0")
                              .arg(d.year())
                              .arg(d.month())
                              .toLatin1());
    QVERIFY(writeHistoryFile(folder, "x", HistoryHourly, hours));
    QVERIFY(writeHistoryFile(folder, "x", HistoryDaily, days));
    QVERIFY(writeHistoryFile(folder, "x", HistoryMonthly, months));
}

// The sum of a series' bars over every period the chart holds (not only those in view).
double barTotal(HistoryChart* chart, int series) {
    const ChartData& d = chart->data();
    if (series >= d.series.size()) return -1;
    double sum = 0;
    for (int i = 0; i < d.count; ++i)
        sum += d.series[series].value(i).value_or(0);
    return sum;
}

} // namespace

class TestHistoryViewer : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Ownership passes to the caller, which holds the window in a unique_ptr. After a failure the
    // window comes back without the archive's data, so the tests' own checks have to notice.
    HistoryWindow* openWindow() {
        auto* w = new HistoryWindow;
        w->resize(1100, 760);
        w->show();
        if (!QTest::qWaitForWindowExposed(w)) return w;
        if (!w->openPaths({dir.path()})) qWarning("%s", qPrintable(w->lastError()));
        return w;
    }
    // A cell without an item is returned as "(none)", so a comparison fails with a readable text
    // instead of following a null pointer.
    static QString cell(HistoryWindow* w, int row, int column) {
        const QTableWidgetItem* item = w->findChild<QTableWidget*>("tblTotals")->item(row, column);
        return item ? item->text() : QStringLiteral("(none)");
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Never the user's settings: a folder of the test's own.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        // The settings folder lies inside the archive folder, so the path given to the window may
        // also contain that subfolder.
        writeArchive(dir.path());
    }
    // Runs before each test and before each data row, so a unit, a tick or a tariff saved by an
    // earlier window isn't restored in the next. Only the subfolder goes; the archive stays. A
    // folder that doesn't exist yet counts as removed.
    void init() { QVERIFY(QDir(dir.filePath("settings")).removeRecursively()); }

    void ranges_data() {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("records");
        QTest::addColumn<double>("solar");
        QTest::addColumn<int>("periods");
        QTest::addColumn<int>("steps"); // presses of the next (positive) or previous button
        using W = HistoryWindow;
        const int hour = int(PeriodKind::Hour), day = int(PeriodKind::Day), week = int(PeriodKind::Week),
                  month = int(PeriodKind::Month), year = int(PeriodKind::Year);
        QTest::newRow("hours, whole")
            << hour << int(W::WholeRange) << QDate() << QDate() << "2024-01-01 00:00"
            << "2024-03-31 23:00"
            << "2181/2184" << 2181.0 << 91 * 24 << 0;
        QTest::newRow("hours, a month with the gap")
            << hour << int(W::MonthRange) << QDate(2024, 2, 17) << QDate() << "2024-02-01 00:00"
            << "2024-02-29 23:00"
            << "693/696" << 693.0 << 29 * 24 << 0;
        QTest::newRow("hours, a month: the newest first")
            << hour << int(W::MonthRange) << QDate() << QDate() << "2024-03-01 00:00"
            << "2024-03-31 23:00"
            << "744/744" << 744.0 << 31 * 24 << 0;
        QTest::newRow("hours, next month")
            << hour << int(W::MonthRange) << QDate(2024, 2, 17) << QDate() << "2024-03-01 00:00"
            << "2024-03-31 23:00"
            << "744/744" << 744.0 << 31 * 24 << 1;
        QTest::newRow("hours, free, past the end")
            << hour << int(W::FreeRange) << QDate(2024, 3, 30) << QDate(2024, 4, 2) << "2024-03-30 00:00"
            << "2024-03-31 23:00"
            << "48/48" << 48.0 << 48 << 0;
        QTest::newRow("days, a year")
            << day << int(W::YearRange) << QDate(2024, 7, 4) << QDate() << "2024-01-01"
            << "2024-12-31"
            << "366/366 途中" << 732.0 << 366 << 0;
        QTest::newRow("days, free, a start after the end takes the end along")
            << day << int(W::FreeRange) << QDate(2024, 1, 19) << QDate(2024, 1, 10) << "2024-01-19"
            << "2024-01-19"
            << "1/1" << 2.0 << 1 << 0;
        QTest::newRow("days, free, a day back")
            << day << int(W::FreeRange) << QDate(2024, 1, 20) << QDate(2024, 1, 29) << "2024-01-19"
            << "2024-01-28"
            << "10/10" << 20.0 << 10 << -1;
        QTest::newRow("weeks, free, from a Wednesday to a Friday")
            << week << int(W::FreeRange) << QDate(2024, 1, 10) << QDate(2024, 1, 19) << "2024-01-08"
            << "2024-01-21"
            << "14/14" << 28.0 << 2 << 0;
        QTest::newRow("weeks, across the year end")
            << week << int(W::FreeRange) << QDate(2024, 12, 31) << QDate(2024, 12, 31) << "2024-12-30"
            << "2025-01-05"
            << "2/7" << 4.0 << 1 << 0;
        QTest::newRow("weeks, a week later")
            << week << int(W::FreeRange) << QDate(2024, 1, 10) << QDate(2024, 1, 10) << "2024-01-15"
            << "2024-01-21"
            << "7/7" << 14.0 << 1 << 1;
        QTest::newRow("months, whole") << month << int(W::WholeRange) << QDate() << QDate() << "2022-01"
                                       << "2024-12"
                                       << "35/36 途中" << 105.0 << 36 << 0;
        QTest::newRow("months, the year with the gap")
            << month << int(W::YearRange) << QDate(2023, 2, 1) << QDate() << "2023-01"
            << "2023-12"
            << "11/12" << 33.0 << 12 << 0;
        QTest::newRow("months, previous year")
            << month << int(W::YearRange) << QDate(2023, 2, 1) << QDate() << "2022-01"
            << "2022-12"
            << "12/12" << 36.0 << 12 << -1;
        QTest::newRow("years, whole") << year << int(W::WholeRange) << QDate() << QDate() << "2022-01"
                                      << "2024-12"
                                      << "35/36 途中" << 105.0 << 3 << 0;
    }
    void ranges() {
        QFETCH(int, unit);
        QFETCH(int, mode);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, records);
        QFETCH(double, solar);
        QFETCH(int, periods);
        QFETCH(int, steps);
        std::unique_ptr<HistoryWindow> w(openWindow());
        QVERIFY2(!w->data().files().isEmpty(), qPrintable(w->lastError()));
        auto* unitBox = w->findChild<QComboBox*>("cmbKind");
        auto* rangeBox = w->findChild<QComboBox*>("cmbRange");
        auto* fromEdit = w->findChild<QDateEdit*>("dateFrom");
        auto* toEdit = w->findChild<QDateEdit*>("dateTo");
        unitBox->setCurrentIndex(unit);
        rangeBox->setCurrentIndex(mode);
        if (to.isValid()) toEdit->setDate(to);
        if (from.isValid()) fromEdit->setDate(from);
        QCOMPARE(fromEdit->isEnabled(), mode != HistoryWindow::WholeRange);
        QCOMPARE(toEdit->isEnabled(), mode == HistoryWindow::FreeRange);
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::mouseClick(w->findChild<QToolButton*>(steps > 0 ? "btnNext" : "btnPrevious"),
                              Qt::LeftButton);

        const HistoryKind source = periodSource(PeriodKind(unit));
        QCOMPARE(historyKeyText(source, w->rangeFirst()), first);
        QCOMPARE(historyKeyText(source, w->rangeLast()), last);
        QCOMPARE(cell(w.get(), 0, 0), records);
        QCOMPARE(cell(w.get(), 1, 0), QString::number(solar, 'f', 2));
        QCOMPARE(w->findChild<QTableWidget*>("tblTotals")->verticalHeaderItem(1)->text(),
                 QStringLiteral("太陽光発電量[kWh]"));
        // One bar a period, none merged; they add up to the totals; the newest that fit are in view.
        HistoryChart* chart = w->chart();
        QCOMPARE(chart->data().count, periods);
        QCOMPARE(barTotal(chart, 0), solar);
        QCOMPARE(barTotal(chart, 1), solar / (source == HistoryHourly ? 2 : source == HistoryDaily ? 4 : 6));
        QCOMPARE(chart->count(), std::min(periods, chart->maxVisible()));
        QCOMPARE(chart->first() + chart->count(), periods);
    }

    // More periods than fit: the wheel zooms around the pointer, a drag pans, Home shows the newest again.
    void zoomAndPan() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Hour));
        HistoryChart* chart = w->chart();
        const int n = int(chart->data().count), shown = chart->count();
        QVERIFY2(shown < n && shown > 20, qPrintable(QString::number(shown)));
        QWidget* view = chart->viewport();
        const QRectF plot = chart->chart()->plotArea();
        // The wheel over the plot's middle: fewer bars, the middle one stays in the middle.
        const int middle = chart->first() + shown / 2;
        const QPointF at(plot.center().x(), plot.center().y());
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        QVERIFY(chart->count() < shown);
        QVERIFY(std::abs(chart->first() + chart->count() / 2 - middle) <= 1);
        const int zoomedFirst = chart->first(), zoomed = chart->count();
        // A drag to the right brings earlier periods into view.
        const QPoint from = plot.center().toPoint(), to = from + QPoint(int(plot.width() / 2), 0);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(chart->count(), zoomed);
        QVERIFY(std::abs(chart->first() - (zoomedFirst - zoomed / 2)) <= 1);
        // Out as far as the width allows, never past the first period.
        for (int i = 0; i < 30; ++i)
            chart->zoomAt(1.25, 0);
        QCOMPARE(chart->count(), shown);
        QVERIFY(chart->first() >= 0);
        chart->panBy(-n);
        QCOMPARE(chart->first(), 0);
        chart->setFocus();
        QTest::keyClick(chart, Qt::Key_Home);
        QCOMPARE(chart->first() + chart->count(), n);
        // The title says how many of the periods are in view.
        QVERIFY2(chart->chart()->title().contains(QStringLiteral("%1本中 %2本を表示").arg(n).arg(shown)),
                 qPrintable(chart->chart()->title()));
    }

    // A bar's tooltip: the period, the series, the value with its unit, how complete the period is.
    void toolTips_data() {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("text");
        QTest::newRow("a month with its record")
            << int(PeriodKind::Month) << 0 << "2022年1月\n太陽光発電量: 3.00 kWh\n記録 1/1か月";
        // Twelve months of 2022 and five of 2023 come before June 2023, hence 17. A missing record
        // is said in words and not shown as 0.00.
        QTest::newRow("the missing month")
            << int(PeriodKind::Month) << 17 << "2023年6月\n太陽光発電量: 記録なし\n記録 0/1か月";
        // 1 January 2024 is a Monday, so the first week is complete: 7 × 2.00 = 14.00. The week
        // unit adds a line on where a week begins.
        QTest::newRow("a week, from Monday")
            << int(PeriodKind::Week) << 0
            << "2024年1月1日の週\n太陽光発電量: 14.00 kWh\n記録 7/7日\n週は月曜日から日曜日まで";
        // Index 1 is 2023: 11 recorded months × 3.00 = 33.00, with the completeness counted in
        // months.
        QTest::newRow("a year with a missing month")
            << int(PeriodKind::Year) << 1 << "2023年\n太陽光発電量: 33.00 kWh\n記録 11/12か月";
    }
    void toolTips() {
        QFETCH(int, unit);
        QFETCH(int, period);
        QFETCH(QString, text);
        std::unique_ptr<HistoryWindow> w(openWindow());
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(unit);
        // The text is asked for directly by series and period, so no pointer has to hover over a
        // bar. Series 0 is solar.
        QCOMPARE(w->chart()->toolTipText(0, period), text);
    }

    // kWh on the left axis, MJ on the right, each named; the legend says which axis a series uses.
    void axesPerUnit() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        // Attached before the three changes, each of which has to cause at least one redraw.
        QSignalSpy redrawn(w.get(), &HistoryWindow::redrawn);
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Day));
        w->findChild<QCheckBox*>("chkColumn1")->setChecked(false);
        w->findChild<QCheckBox*>("chkColumn5")->setChecked(true);
        QVERIFY(redrawn.size() >= 3);
        QChart* chart = w->chart()->chart();
        QCOMPARE(fixture::axisTitles(chart, true), QStringList{"kWh"});
        QCOMPARE(fixture::axisTitles(chart, false), QStringList{"MJ"});
        // A lambda, so that QTRY_COMPARE reads the legend afresh on each try until it matches or
        // the time runs out.
        const auto legend = [chart] { return fixture::legendLabels(chart); };
        QTRY_COMPARE(legend(), QStringList({"太陽光発電量（kWh・左軸）", "売電量（kWh・左軸）",
                                            "買電量（kWh・左軸）", "消費熱量(拡張機器1)（MJ・右軸）"}));
        // Column 5 is the fourth series after column 1 is unticked. 366 days × 1.5 MJ = 549.
        QCOMPARE(barTotal(w->chart(), 3), 366 * 1.5);
        // Each series is measured against its own axis: the MJ bars stand on the MJ axis.
        for (QAbstractSeries* series : chart->series()) {
            const auto axes = series->attachedAxes();
            // One axis for the periods and one for the values. A third would mean the series is
            // tied to both kWh and MJ.
            QCOMPARE(axes.size(), 2);
        }
    }

    // A range without records of the unit says so, with the dates that do hold them.
    void noData() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Hour));
        w->findChild<QComboBox*>("cmbRange")->setCurrentIndex(HistoryWindow::FreeRange);
        // July lies after the last hourly record of 31 March. The end is set first so that the
        // start doesn't have to pull it along.
        w->findChild<QDateEdit*>("dateTo")->setDate(QDate(2024, 7, 31));
        w->findChild<QDateEdit*>("dateFrom")->setDate(QDate(2024, 7, 1));
        auto* line = w->findChild<QLabel*>("lblNoData");
        QVERIFY(line->isVisible());
        // The line takes the chart's place, so the two are never expected to be visible together.
        QVERIFY(!w->chart()->isVisible());
        QCOMPARE(line->text(),
                 QStringLiteral(
                     "この期間の記録はありません（時間単位の記録があるのは 2024/01/01 ～ 2024/03/31）"));
        // The dates stay as they are. The daily records cover July, so changing the unit alone has
        // to bring the chart back.
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Day));
        QVERIFY(!line->isVisible());
        QVERIFY(w->chart()->isVisible());
    }

    // A transfer's running periods say 途中, in the table and the tooltip; 前年同期 compares only the months
    // complete in both years (not April 2024, still running at the transfer, nor June, missing in 2023).
    void partialAndYearEarlier() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Month));
        w->findChild<QComboBox*>("cmbRange")->setCurrentIndex(HistoryWindow::YearRange);
        w->findChild<QDateEdit*>("dateFrom")->setDate(QDate(2024, 5, 1));
        w->findChild<QCheckBox*>("chkLastYear")->setChecked(true);
        auto* table = w->findChild<QTableWidget*>("tblTotals");
        QCOMPARE(cell(w.get(), 0, 0), QStringLiteral("12/12 途中"));
        QVERIFY2(table->item(0, 0)->toolTip().startsWith(QStringLiteral("途中: 1か月は")),
                 qPrintable(table->item(0, 0)->toolTip()));
        QCOMPARE(cell(w.get(), 1, 0), QStringLiteral("36.00"));
        QCOMPARE(cell(w.get(), 1, 2), QStringLiteral("30.00")); // 10 months of 3.00
        QCOMPARE(cell(w.get(), 1, 3), QStringLiteral("+0.0%"));
        QCOMPARE(table->item(1, 3)->toolTip(),
                 QStringLiteral("両年とも記録の揃った 10か月を比べています（12か月中）"));
        QVERIFY(table->item(1, 2)->toolTip().endsWith(QStringLiteral("この範囲の同じ期間: 30.00")));
        QCOMPARE(w->chart()->toolTipText(0, 3),
                 QStringLiteral("2024年4月\n太陽光発電量: 3.00 kWh\n記録 1/1か月（途中）\n"
                                "前年同期比: —（この期間は取得の時点でまだ途中でした）"));
        QCOMPARE(w->chart()->toolTipText(0, 5),
                 QStringLiteral("2024年6月\n太陽光発電量: 3.00 kWh\n記録 1/1か月\n前年同期比: "
                                "—（前年同期の記録はありません）"));
        // Days of 2024 against 2023, which holds none: nothing to compare, said, never −100 %.
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Day));
        w->findChild<QDateEdit*>("dateFrom")->setDate(QDate(2024, 5, 1));
        for (int row = 1; row <= HistoryValueColumns; ++row) {
            QCOMPARE(cell(w.get(), row, 2), QStringLiteral("—"));
            QCOMPARE(cell(w.get(), row, 3), QStringLiteral("—"));
        }
        QCOMPARE(table->item(1, 3)->toolTip(), QStringLiteral("前年同期の記録はありません"));
    }

    // One hourly record dated long before the others (still a date a transfer may hold): the hours between
    // are not made; the bar after them says so.
    void farRecord() {
        QTemporaryDir far;
        QList<QByteArray> hours{"2000,1,1,5,2.00,0.50,0.50,0.00,0.00,0.0,0.0"};
        for (int h = 0; h < 24; ++h)
            hours.append(QStringLiteral("2026,1,1,%1,1.00,0.50,0.50,0.00,0.00,0.0,0.0").arg(h).toLatin1());
        QVERIFY(writeHistoryFile(far.path(), "x", HistoryHourly, hours));
        auto w = std::make_unique<HistoryWindow>();
        w->resize(1100, 760);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY2(w->openPaths({far.path()}), qPrintable(w->lastError()));
        QCOMPARE(w->periodKind(), PeriodKind::Hour);
        QCOMPARE(w->chart()->data().count, 25);
        const qint64 between =
            QDate(2026, 1, 1).toJulianDay() * 24 - (QDate(2000, 1, 1).toJulianDay() * 24 + 5) - 1;
        QVERIFY(w->chart()->data().label(1).startsWith(QStringLiteral("… ")));
        QVERIFY(!w->chart()->data().label(2).startsWith(QStringLiteral("… ")));
        QVERIFY2(w->chart()->toolTipText(0, 1).contains(QStringLiteral("の %1時間は記録なし").arg(between)),
                 qPrintable(w->chart()->toolTipText(0, 1)));
        QCOMPARE(cell(w.get(), 0, 0), QStringLiteral("25/25"));
    }

    // The value axes step by round numbers, zero a labelled tick on each, as many ticks on both sides.
    void axisTicks() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Day));
        w->findChild<QCheckBox*>("chkColumn1")->setChecked(true);
        w->findChild<QCheckBox*>("chkColumn5")->setChecked(true);
        QChart* chart = w->chart()->chart();
        // Solar 2.00 a day is the highest kWh bar, heat 1.5 MJ: steps of 0.5 on both, four above zero.
        const QStringList halves{"0", "0.5", "1.0", "1.5", "2.0"};
        QCOMPARE(fixture::axisLabels(chart, true), halves);
        QCOMPARE(fixture::axisLabels(chart, false), halves);
        // A year's months: 36.00 kWh and 0 MJ.
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Year));
        QCOMPARE(fixture::axisLabels(chart, true), QStringList({"0", "10", "20", "30", "40"}));
        QCOMPARE(fixture::axisLabels(chart, false), QStringList({"0", "1", "2", "3", "4"}));
    }

    void ticks_data() {
        QTest::addColumn<QList<double>>("range"); // low and high of kWh, MJ, 円; NaN: not used
        QTest::addColumn<QList<double>>("steps");
        QTest::addColumn<int>("below");
        QTest::addColumn<int>("above");
        const double none = std::nan("");
        QTest::newRow("852 kWh") << QList<double>{0, 852, none, none, none, none} << QList<double>{200, 1, 1}
                                 << 0 << 5;
        QTest::newRow("kWh and a cost below zero")
            << QList<double>{0, 10, none, none, -1.5, 30} << QList<double>{2, 1, 10} << 1 << 5;
        QTest::newRow("nothing but zero")
            << QList<double>{0, 0, none, none, none, none} << QList<double>{1, 1, 1} << 0 << 1;
        QTest::newRow("small MJ") << QList<double>{0, 0.07, 0, 0.9, none, none} << QList<double>{0.02, 0.2, 1}
                                  << 0 << 5;
    }
    void ticks() {
        QFETCH(QList<double>, range);
        QFETCH(QList<double>, steps);
        QFETCH(int, below);
        QFETCH(int, above);
        std::array<double, 3> low{}, high{};
        std::array<bool, 3> used{};
        for (size_t a = 0; a < 3; ++a) {
            used[a] = !std::isnan(range[qsizetype(2 * a)]);
            if (used[a]) low[a] = range[qsizetype(2 * a)], high[a] = range[qsizetype(2 * a + 1)];
        }
        const ChartTicks t = chartTicks(low, high, used);
        for (size_t a = 0; a < 3; ++a)
            if (used[a]) QCOMPARE(t.step[a], steps[qsizetype(a)]);
        QCOMPARE(t.below, below);
        QCOMPARE(t.above, above);
        QCOMPARE(tickText(1e-17, 0.5), QStringLiteral("0"));
        QCOMPARE(tickText(-1e-17, 0.5), QStringLiteral("0"));
        QCOMPARE(tickText(-0.5, 0.5), QStringLiteral("-0.5"));
        QCOMPARE(tickText(3 * 0.1, 0.1), QStringLiteral("0.3"));
        QCOMPARE(tickText(1000, 200), QStringLiteral("1000"));
    }

    // A date typed in full, year included, is the date taken; a start typed after the end takes the end
    // along.
    void typedDate() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Day));
        w->findChild<QComboBox*>("cmbRange")->setCurrentIndex(HistoryWindow::FreeRange);
        auto* from = w->findChild<QDateEdit*>("dateFrom");
        auto* to = w->findChild<QDateEdit*>("dateTo");
        to->setDate(QDate(2024, 3, 31));
        from->setDate(QDate(2024, 3, 1));
        from->setFocus();
        QTest::keyClick(from, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(from, "2025/12/10");
        QCOMPARE(from->date(), QDate(2024, 3, 1)); // not before the date is complete
        QTest::keyClick(from, Qt::Key_Return);
        QCOMPARE(from->date(), QDate(2025, 12, 10));
        QCOMPARE(to->date(), QDate(2025, 12, 10));
        // After the last record: no period is made, and the table says nothing rather than 0.00.
        QVERIFY(w->periods().periods.isEmpty());
        QCOMPARE(cell(w.get(), 1, 0), QStringLiteral("—"));
    }

    void report() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        // The report is read without choosing a unit, and it has to cover all three record kinds.
        const QString text = w->findChild<QPlainTextEdit*>("txtReport")->toPlainText();
        QVERIFY2(text.contains("時間単位: 2181件  2024-01-01 00:00 ～ 2024-03-31 23:00  欠測 3時間"),
                 qPrintable(text));
        // Hours missing in a row are joined into one span, whose length has to match the count in
        // the line above.
        QVERIFY2(text.contains("欠測 2024-02-10 05:00 ～ 2024-02-10 07:00（3時間）"), qPrintable(text));
        QVERIFY2(text.contains("日単位: 366件  2024-01-01 ～ 2024-12-31  欠測 0日"), qPrintable(text));
        QVERIFY2(text.contains("月単位: 35件  2022-01 ～ 2024-12  欠測 1か月"), qPrintable(text));
        // Matching up to the line break makes sure that a gap of one month is written as one key
        // and not as a span.
        QVERIFY2(text.contains("欠測 2023-06\n"), qPrintable(text));
    }

    // A file with a line whose date cannot be read is refused with its name and line; the window keeps what
    // it showed.
    void refusedFile() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        QTemporaryDir bad;
        QVERIFY(writeHistoryFile(bad.path(), "y", HistoryDaily,
                                 {"2024,1,1,1.00,0,0,0,0,0,0", "2024,2,30,1.00,0,0,0,0,0,0"}));
        const QString path = QDir(bad.path()).filePath(historyFileName(HistoryDaily, "y"));
        QVERIFY(!w->openPaths({path}));
        QVERIFY2(w->lastError().contains(path) && w->lastError().contains("4行目"),
                 qPrintable(w->lastError()));
        // Still the three archive files: a refusal must not leave part of the new file or drop
        // what was loaded.
        QCOMPARE(w->data().files().size(), 3);
        // A path that doesn't exist is refused in the same way, by returning false.
        QVERIFY(!w->openPaths({QDir(bad.path()).filePath("none")}));
    }

    // PNG at the chosen size and pixel ratio, SVG, and a write that cannot be done is said.
    void exportPictures() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        QTemporaryDir out;
        QVERIFY(w->findChild<QPushButton*>("btnExport")->isEnabled());
        const ExportChoice png; // 1920 x 1080 at a pixel ratio of 2 unless chosen otherwise
        QVERIFY2(w->exportTo(out.filePath("chart.png"), png), qPrintable(w->lastError()));
        const QImage image(out.filePath("chart.png"), "PNG");
        QCOMPARE(image.size(), QSize(3840, 2160));
        int solarPixels = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                solarPixels += image.pixel(x, y) == qRgb(0xF2, 0xA9, 0x00);
        QVERIFY2(solarPixels > 1000, qPrintable(QString::number(solarPixels)));
        ExportChoice svg;
        svg.format = ExportChoice::Svg;
        svg.size = QSize(1200, 600);
        QVERIFY2(w->exportTo(out.filePath("chart.svg"), svg), qPrintable(w->lastError()));
        QFile file(out.filePath("chart.svg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("<svg") && text.contains("viewBox=\"0 0 1200 600\""));
        QVERIFY(text.contains("#f2a900")); // the solar bars
        // A title: the range, the bar's period and the series.
        const QString title = QString::fromUtf8(text);
        QVERIFY2(title.contains(QStringLiteral("（棒1本 = ")) &&
                     title.contains(QStringLiteral("太陽光発電量・消費量・売電量・買電量")),
                 qPrintable(title.left(2000)));
        QVERIFY(!w->exportTo(out.filePath("no/such/folder/chart.png"), png));
        QVERIFY2(w->lastError().contains("no/such/folder"), qPrintable(w->lastError()));
    }

    // The CSV holds exactly the shown series of the periods in the range, in the chosen encoding.
    void exportCsv() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        QTemporaryDir out;
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Year));
        for (int c = 1; c < HistoryValueColumns; ++c)
            w->findChild<QCheckBox*>(QStringLiteral("chkColumn%1").arg(c))->setChecked(c == 5);
        ExportChoice csv;
        csv.format = ExportChoice::Csv;
        for (bool cp932 : {false, true}) {
            csv.cp932 = cp932;
            QVERIFY2(w->exportTo(out.filePath("periods.csv"), csv), qPrintable(w->lastError()));
            QFile file(out.filePath("periods.csv"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), !cp932);
            const QString text = cp932 ? fromCp932(bytes) : QString::fromUtf8(bytes.mid(3));
            QCOMPARE(text, QStringLiteral("期間,系列,値,記録\r\n"
                                          "2022-01-01,太陽光発電量[kWh],36.00,12/12\r\n"
                                          "2022-01-01,消費熱量(拡張機器1)[MJ],0.0,12/12\r\n"
                                          "2023-01-01,太陽光発電量[kWh],33.00,11/12\r\n"
                                          "2023-01-01,消費熱量(拡張機器1)[MJ],0.0,11/12\r\n"
                                          "2024-01-01,太陽光発電量[kWh],36.00,12/12\r\n"
                                          "2024-01-01,消費熱量(拡張機器1)[MJ],0.0,12/12\r\n"));
        }
        // With 前年同期, every series the chart shows: each followed by its year-earlier one.
        w->findChild<QCheckBox*>("chkLastYear")->setChecked(true);
        csv.cp932 = false;
        QVERIFY2(w->exportTo(out.filePath("periods.csv"), csv), qPrintable(w->lastError()));
        QFile file(out.filePath("periods.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split("\r\n");
        QCOMPARE(lines.size(), 1 + 3 * 4 + 1);
        QCOMPARE(lines[1], QStringLiteral("2022-01-01,太陽光発電量[kWh],36.00,12/12"));
        QCOMPARE(lines[2], QStringLiteral("2022-01-01,前年同期 太陽光発電量[kWh],,0/12"));
        QCOMPARE(lines[4], QStringLiteral("2022-01-01,前年同期 消費熱量(拡張機器1)[MJ],,0/12"));
        QCOMPARE(lines[10], QStringLiteral("2024-01-01,前年同期 太陽光発電量[kWh],33.00,11/12"));
        QCOMPARE(int(w->chart()->data().series.size()), 4);
    }

    // The tariff adds 料金の目安 to the table and as a series on an axis of its own; 前年同期 puts the year
    // before beside each bar and the change in percent into the table.
    void costAndLastYear() {
        TariffSetting tariff;
        tariff.buy = 30;
        tariff.sell = 16;
        tariff.basic = 1000;
        saveTariff(tariff);
        std::unique_ptr<HistoryWindow> w(openWindow());
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Month));
        w->findChild<QComboBox*>("cmbRange")->setCurrentIndex(HistoryWindow::YearRange);
        w->findChild<QDateEdit*>("dateFrom")->setDate(QDate(2023, 5, 1));
        w->findChild<QCheckBox*>("chkCost")->setChecked(true);
        w->findChild<QCheckBox*>("chkLastYear")->setChecked(true);
        // 2023: 11 months sold 0.50 kWh each, bought none: 11 × (1000 − 8) = 10912. The year before is
        // compared over the same 11 months only (June 2023 has no record): 11 × 992, the same.
        QCOMPARE(cell(w.get(), 8, 0), QStringLiteral("10912.00"));
        QCOMPARE(cell(w.get(), 8, 2), QStringLiteral("10912.00"));
        QCOMPARE(cell(w.get(), 8, 3), QStringLiteral("+0.0%"));
        QCOMPARE(cell(w.get(), 1, 0), QStringLiteral("33.00"));
        QCOMPARE(cell(w.get(), 1, 2), QStringLiteral("33.00"));
        QCOMPARE(cell(w.get(), 1, 3), QStringLiteral("+0.0%"));
        QCOMPARE(w->findChild<QTableWidget*>("tblTotals")->item(1, 3)->toolTip(),
                 QStringLiteral("両年とも記録の揃った 11か月を比べています（12か月中）"));
        const ChartData& d = w->chart()->data();
        QStringList names;
        for (const ChartSeries& s : d.series)
            names.append(QStringLiteral("%1%2").arg(s.lastYear ? "前年 " : "", s.name));
        QCOMPARE(names,
                 QStringList({"太陽光発電量", "前年 太陽光発電量", "消費量", "前年 消費量", "売電量",
                              "前年 売電量", "買電量", "前年 買電量", "料金の目安", "前年 料金の目安"}));
        QCOMPARE(d.series[8].axis, ChartAxis::Yen);
        QCOMPARE(w->chart()->toolTipText(1, 5),
                 QStringLiteral("2022年6月\n前年同期 太陽光発電量: 3.00 kWh\n記録 1/1か月"));
        QCOMPARE(w->chart()->toolTipText(0, 5),
                 QStringLiteral("2023年6月\n太陽光発電量: 記録なし\n記録 0/1か月\n"
                                "前年同期比: —（この期間の記録はありません）"));
        QCOMPARE(w->chart()->toolTipText(8, 0),
                 QStringLiteral("2023年1月\n料金の目安: 992.00 円\n記録 1/1か月\n前年同期比: +0.0%"));
        QStringList right;
        for (QAbstractAxis* axis : w->chart()->chart()->axes(Qt::Vertical))
            if (axis->alignment() == Qt::AlignRight) right.append(axis->titleText());
        QCOMPARE(right, QStringList{"円"});
    }

    // The unit, the series and the geometry come back in the next window; a window larger than the screen
    // opens within it.
    void remembered() {
        {
            // The inner block destroys this window before the next is built, so the choices can't
            // pass from one to the other through a live object.
            std::unique_ptr<HistoryWindow> w(openWindow());
            w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Week));
            w->findChild<QCheckBox*>("chkColumn1")->setChecked(false);
            w->findChild<QCheckBox*>("chkLastYear")->setChecked(true);
        }
        // Built directly, without openWindow(): the choices have to be restored by the
        // constructor, before anything is opened or shown.
        auto w = std::make_unique<HistoryWindow>();
        QCOMPARE(w->findChild<QComboBox*>("cmbKind")->currentIndex(), int(PeriodKind::Week));
        QVERIFY(!w->findChild<QCheckBox*>("chkColumn1")->isChecked());
        // Column 0 was never touched, so restoring must not untick it along with column 1.
        QVERIFY(w->findChild<QCheckBox*>("chkColumn0")->isChecked());
        QVERIFY(w->findChild<QCheckBox*>("chkLastYear")->isChecked());
        const QRect area = w->screen()->availableGeometry();
        // 400 pixels too large in each direction, whatever screen the test runs on. The size is
        // set before show(), and the window has to be brought within the screen when it opens.
        w->resize(area.size() + QSize(400, 400));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // frameGeometry() includes the title bar and borders, so the whole frame has to fit and
        // not just the contents.
        QVERIFY2(area.contains(w->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(w->frameGeometry().x())
                                                                   .arg(w->frameGeometry().y())
                                                                   .arg(w->frameGeometry().width())
                                                                   .arg(w->frameGeometry().height())));
    }
};

// The QApplication made here is needed by the widgets and by the events sent through it. The moc
// output follows because the test class is declared in this source file.
QTEST_MAIN(TestHistoryViewer)
#include "tst_historywindow.moc"
