// The history window on an archive folder made by the test: ranges, totals, the chart's bars, the report,
// a refused file and the PNG.
#include "HistoryChart.h"
#include "HistoryWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>

namespace {

// Hours of 2024-01-01 .. 2024-03-31 except 2024-02-10 05:00 .. 07:00; days of 2024; months 2022-01 .. 2024-12
// except 2023-06. Solar 1.00 kWh an hour (2.00 a day, 3.00 a month), consumption 0.50.
constexpr int kMissingHours = 3;
// January to March of a leap year is 31 + 29 + 31 = 91 days, so 91 × 24 = 2184 hours. The test
// rows below rely on that count.
const QDate kFirstHour(2024, 1, 1), kLastHour(2024, 3, 31);

// Both ends are inclusive, so 5, 6 and 7 give three hours. The result has to agree with
// kMissingHours and with the gap the report test expects.
bool inHourGap(const QDate& d, int h) {
    return d == QDate(2024, 2, 10) && h >= 5 && h <= 7;
}

// Writes one file for each record kind. A row starts with its date fields (four for hours, three
// for days, two for months), followed by seven values. A failed QVERIFY here leaves this helper,
// and the failure counts against initTestCase, so no test runs on a partial archive.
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
    // The sixth value is 1.5 here and 0.0 in the other two kinds, so a sum of column 5 shows that
    // daily records were used.
    for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1))
        days.append(QStringLiteral("%1,%2,%3,2.00,0.50,0.50,0.00,0.00,1.5,0.0")
                        .arg(d.year())
                        .arg(d.month())
                        .arg(d.day())
                        .toLatin1());
    // Each d is the first of a month, which is why the gap can be tested by comparing with
    // 2023-06-01. Three years less one month leave 35 rows.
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

// Adds up one bar set. It returns -1 when there is no such set, a value the positive totals of the
// archive can't match, so a missing series fails the comparison.
double barTotal(HistoryChart* chart, int set) {
    const auto series = chart->chart()->series();
    if (series.isEmpty()) return -1;
    const auto* bars = qobject_cast<QBarSeries*>(series.first());
    if (!bars || set >= bars->count()) return -1;
    double sum = 0;
    const QBarSet* s = bars->barSets().at(set);
    for (int i = 0; i < s->count(); ++i)
        sum += s->at(i);
    return sum;
}

} // namespace

// The archive is written once and then only read. Each test opens a window of its own on it, so a
// choice made in one window isn't carried over in a shared object.
class TestHistoryViewer : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // The caller owns the window and wraps it in a unique_ptr. A window is returned even when
    // exposing or opening fails, so a test has to check its contents.
    HistoryWindow* openWindow() {
        auto* w = new HistoryWindow;
        w->resize(1100, 760);
        w->show();
        if (!QTest::qWaitForWindowExposed(w)) return w;
        if (!w->openPaths({dir.path()})) qWarning("%s", qPrintable(w->lastError()));
        return w;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        writeArchive(dir.path());
    }

    // An invalid QDate() means the test leaves that date edit alone. The kind number serves both
    // as the index in the combo box and as the HistoryKind value.
    void ranges_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("records");
        QTest::addColumn<double>("solar");
        QTest::addColumn<int>("steps"); // presses of the next (positive) or previous button
        using W = HistoryWindow;
        // 2184 hours less the gap give 2181 records. At 1.00 kWh each, the solar total is the same
        // number.
        QTest::newRow("hours, whole")
            << 0 << int(W::WholeRange) << QDate() << QDate() << "2024-01-01 00:00"
            << "2024-03-31 23:00" << 91 * 24 - kMissingHours << 91 * 24.0 - kMissingHours << 0;
        // The 17th only picks the month: the range has to grow to all of February, 29 × 24 − 3 =
        // 693 records.
        QTest::newRow("hours, a month with the gap")
            << 0 << int(W::MonthRange) << QDate(2024, 2, 17) << QDate() << "2024-02-01 00:00"
            << "2024-02-29 23:00" << 29 * 24 - 3 << 29 * 24.0 - 3 << 0;
        QTest::newRow("hours, a month: the newest first")
            << 0 << int(W::MonthRange) << QDate() << QDate() << "2024-03-01 00:00"
            << "2024-03-31 23:00" << 31 * 24 << 31 * 24.0 << 0;
        QTest::newRow("hours, next month")
            << 0 << int(W::MonthRange) << QDate(2024, 2, 17) << QDate() << "2024-03-01 00:00"
            << "2024-03-31 23:00" << 31 * 24 << 31 * 24.0 << 1;
        // The range keeps its chosen end in April, while records exist for 30 and 31 March alone:
        // 2 × 24 = 48.
        QTest::newRow("hours, free, past the end")
            << 0 << int(W::FreeRange) << QDate(2024, 3, 30) << QDate(2024, 4, 2) << "2024-03-30 00:00"
            << "2024-04-02 23:00" << 48 << 48.0 << 0;
        QTest::newRow("days, a year")
            << 1 << int(W::YearRange) << QDate(2024, 7, 4) << QDate() << "2024-01-01"
            << "2024-12-31" << 366 << 732.0 << 0;
        // The start lies after the end, and the range still has to run from the earlier date to
        // the later: 10 days × 2.00 = 20.00.
        QTest::newRow("days, free, reversed")
            << 1 << int(W::FreeRange) << QDate(2024, 1, 19) << QDate(2024, 1, 10) << "2024-01-10"
            << "2024-01-19" << 10 << 20.0 << 0;
        // A free range moves by its own length: 20 to 29 January is ten days, so one step back
        // gives 10 to 19.
        QTest::newRow("days, free, previous")
            << 1 << int(W::FreeRange) << QDate(2024, 1, 20) << QDate(2024, 1, 29) << "2024-01-10"
            << "2024-01-19" << 10 << 20.0 << -1;
        QTest::newRow("months, whole") << 2 << int(W::WholeRange) << QDate() << QDate() << "2022-01"
                                       << "2024-12" << 35 << 105.0 << 0;
        // June is missing, so 11 months × 3.00 = 33.00, although the range still spans January to
        // December.
        QTest::newRow("months, the year with the gap")
            << 2 << int(W::YearRange) << QDate(2023, 2, 1) << QDate() << "2023-01"
            << "2023-12" << 11 << 33.0 << 0;
        QTest::newRow("months, previous year")
            << 2 << int(W::YearRange) << QDate(2023, 2, 1) << QDate() << "2022-01"
            << "2022-12" << 12 << 36.0 << -1;
    }
    void ranges() {
        QFETCH(int, kind);
        QFETCH(int, mode);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(int, records);
        QFETCH(double, solar);
        QFETCH(int, steps);
        std::unique_ptr<HistoryWindow> w(openWindow());
        // Stops here if the archive didn't open; the lookups below would otherwise fail with less
        // telling messages.
        QVERIFY2(!w->data().files().isEmpty(), qPrintable(w->lastError()));
        auto* kindBox = w->findChild<QComboBox*>("cmbKind");
        auto* rangeBox = w->findChild<QComboBox*>("cmbRange");
        auto* fromEdit = w->findChild<QDateEdit*>("dateFrom");
        auto* toEdit = w->findChild<QDateEdit*>("dateTo");
        kindBox->setCurrentIndex(kind);
        rangeBox->setCurrentIndex(mode);
        if (to.isValid()) toEdit->setDate(to);
        if (from.isValid()) fromEdit->setDate(from);
        // The whole range takes no date, a month or year takes the start alone, and a free range
        // takes both.
        QCOMPARE(fromEdit->isEnabled(), mode != HistoryWindow::WholeRange);
        QCOMPARE(toEdit->isEnabled(), mode == HistoryWindow::FreeRange);
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::mouseClick(w->findChild<QToolButton*>(steps > 0 ? "btnNext" : "btnPrevious"),
                              Qt::LeftButton);

        // The range ends are keys in the unit of the chosen kind, so they are compared as text:
        // with the hour for hours, without the day for months.
        QCOMPARE(historyKeyText(HistoryKind(kind), w->rangeFirst()), first);
        QCOMPARE(historyKeyText(HistoryKind(kind), w->rangeLast()), last);
        auto* totals = w->findChild<QTableWidget*>("tblTotals");
        QCOMPARE(totals->item(0, 0)->text(), QString::number(records));
        QCOMPARE(totals->item(1, 0)->text(), QString::number(solar, 'f', 2));
        QCOMPARE(totals->verticalHeaderItem(1)->text(), QStringLiteral("太陽光発電量[kWh]"));
        // The bars add up to the totals, whatever periods they were grouped into, and fit the chart.
        QCOMPARE(barTotal(w->chart(), 0), solar);
        // Every record of every kind carries 0.50 of consumption, so this sum follows from the
        // number of records.
        QCOMPARE(barTotal(w->chart(), 1), records * 0.5);
        const HistoryBuckets& b = w->chart()->buckets();
        QVERIFY(b.starts.size() <= w->chart()->maxBuckets(4));
        QCOMPARE(b.starts.first(), w->rangeFirst());
        // The last group has to begin inside the range and reach beyond its last key. Ten keys in
        // groups of three start at offsets 0, 3, 6 and 9: 9 is inside, and 9 + 3 passes the end.
        QVERIFY(b.starts.last() <= w->rangeLast() && b.starts.last() + b.width > w->rangeLast());
    }

    void columnsChosen() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        // The spy is attached before the three changes below so that it counts the redraw of each.
        // The check is for at least three, as one change may redraw more than once.
        QSignalSpy redrawn(w.get(), &HistoryWindow::redrawn);
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(HistoryDaily);
        w->findChild<QCheckBox*>("chkColumn1")->setChecked(false);
        w->findChild<QCheckBox*>("chkColumn5")->setChecked(true);
        QVERIFY(redrawn.size() >= 3);
        const auto* bars = qobject_cast<QBarSeries*>(w->chart()->chart()->series().first());
        QStringList labels;
        for (const QBarSet* set : bars->barSets())
            labels.append(set->label());
        QCOMPARE(labels,
                 QStringList({"太陽光発電量[kWh]", "売電量[kWh]", "買電量[kWh]", "消費熱量(拡張機器1)[MJ]"}));
        // The heat column is the fourth set shown, hence index 3. 366 days × 1.5 MJ = 549.
        QCOMPARE(barTotal(w->chart(), 3), 366 * 1.5);
    }

    void report() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        const QString text = w->findChild<QPlainTextEdit*>("txtReport")->toPlainText();
        QVERIFY2(text.contains("時間単位: 2181件  2024-01-01 00:00 ～ 2024-03-31 23:00  欠測 3時間"),
                 qPrintable(text));
        // Three missing hours in a row are reported as one span with its length, not as three
        // lines.
        QVERIFY2(text.contains("欠測 2024-02-10 05:00 ～ 2024-02-10 07:00（3時間）"), qPrintable(text));
        QVERIFY2(text.contains("日単位: 366件  2024-01-01 ～ 2024-12-31  欠測 0日"), qPrintable(text));
        QVERIFY2(text.contains("月単位: 35件  2022-01 ～ 2024-12  欠測 1か月"), qPrintable(text));
        // The line break is part of the match: a gap of one month is written as a single key,
        // without a span after it.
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
        // The three files of the archive are still loaded after the refusal, so the good first row
        // of the bad file didn't replace them.
        QCOMPARE(w->data().files().size(), 3);
        QVERIFY(!w->openPaths({QDir(bad.path()).filePath("none")}));
    }

    void savePng() {
        std::unique_ptr<HistoryWindow> w(openWindow());
        QTemporaryDir out;
        const QString path = out.filePath("chart.png");
        QVERIFY(w->findChild<QPushButton*>("btnSavePng")->isEnabled());
        QVERIFY2(w->savePng(path), qPrintable(w->lastError()));
        QImage image(path, "PNG");
        QVERIFY(!image.isNull());
        // The picture is in device pixels: on a screen with ratio 2 it is twice the widget's width
        // and height.
        QCOMPARE(image.size(), w->chart()->size() * w->chart()->devicePixelRatioF());
        // Bars in the solar colour are on it.
        int solarPixels = 0;
        // Every second pixel in both directions is enough. PNG is lossless, so the colour can be
        // compared exactly; blended edge pixels simply don't count.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                solarPixels += image.pixel(x, y) == qRgb(0xF2, 0xA9, 0x00);
        QVERIFY2(solarPixels > 100, qPrintable(QString::number(solarPixels)));
        // A folder that doesn't exist has to make the save return false.
        QVERIFY(!w->savePng(out.filePath("no/such/folder/chart.png")));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestHistoryViewer)
#include "tst_historyviewer.moc"
