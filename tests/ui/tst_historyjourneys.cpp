// The history window as a user meets it (`kestrova --history`): a real window on a real X server, driven
// only by clicks, keys, the wheel, drags and the dialogs' own boxes. What it shows is checked against
// `kestrova-cli report --json` over the same archive.
#include "ChartReading.h"
#include "HistoryArchive.h"
#include "HistoryChart.h"
#include "HistoryDialogs.h"
#include "HistoryWindow.h"
#include "HistoryWriting.h"
#include "UserInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QtCharts/QLegendMarker>

using namespace userinput;

namespace {
constexpr int kWaitMs = 10000;
const QString kSolar = QStringLiteral("太陽光発電量[kWh]");

KeyedLines keyed(HistoryKind kind, const QList<QByteArray>& lines) {
    KeyedLines k;
    for (const QByteArray& line : lines) {
        k.keys.append(*historyRecordKey(kind, line));
        k.lines.append(line);
    }
    return k;
}

// Values that differ from record to record, as the unit writes them (kWh with two decimals, MJ with one).
QByteArray values(int n) {
    return QStringLiteral("%1,%2,%3,%4,0.00,%5,0.0")
        .arg((n * 37 % 500) / 100.0, 0, 'f', 2)
        .arg((n * 53 % 700) / 100.0 + 1, 0, 'f', 2)
        .arg((n * 11 % 300) / 100.0, 0, 'f', 2)
        .arg((n * 17 % 400) / 100.0, 0, 'f', 2)
        .arg((n * 7 % 90) / 10.0, 0, 'f', 1)
        .toLatin1();
}

// A table's column of numbers as the user reads them.
QString cellText(QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}
} // namespace

class TestHistoryJourneys : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString archive;
    std::unique_ptr<DialogAnswerer> answerer;
    std::unique_ptr<HistoryWindow> window;

    template <typename T> T* find(const char* name) const { return window->findChild<T*>(name); }

    // `kestrova-cli report ARCHIVE --json` with more arguments.
    QJsonArray report(const QStringList& arguments) {
        QProcess cli;
        cli.start(QStringLiteral(KESTROVA_CLI), QStringList{"report", archive, "--json"} + arguments);
        if (!cli.waitForFinished(kWaitMs) || cli.exitCode() != 0) {
            qWarning("report: %s", cli.readAllStandardError().constData());
            return {};
        }
        return QJsonDocument::fromJson(cli.readAllStandardOutput()).object().value("periods").toArray();
    }

    // The window as `kestrova --history` opens it, the archive chosen through its folder dialog.
    bool openArchive() {
        window = std::make_unique<HistoryWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()) || !activate(window.get())) return false;
        answerer->paths << archive;
        if (!click(find<QPushButton>("btnOpenFolder"))) return false;
        // The archive is one database.
        return QTest::qWaitFor([this] { return window->data().files().size() == 1; }, kWaitMs);
    }

    // Picks item `index` of a combo box from its popup, by the keyboard.
    bool choose(QComboBox* box, int index) {
        if (!click(box)) return false;
        if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, kWaitMs))
            return false;
        QWidget* list = QApplication::activePopupWidget()->focusWidget();
        if (!list) return false;
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        return QTest::qWaitFor([&] { return box->currentIndex() == index; }, kWaitMs);
    }

    // Types a date into a date field as a user does: all of it selected, the digits and slashes, Return.
    void typeDate(QDateEdit* edit, const QString& text) {
        QVERIFY(click(edit, QPoint(8, edit->height() / 2)));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        archive = dir.filePath("archive");
        // Hours of December 2024 but 12-10 05:00..07:00; days of 2023 and 2024 but 2024-03-05; months of
        // 2020-01 .. 2024-12 but 2022-07.
        QList<QByteArray> hours, days, months;
        int n = 0;
        for (QDate d(2024, 12, 1); d.year() == 2024; d = d.addDays(1))
            for (int h = 0; h < 24; ++h)
                if (!(d.day() == 10 && h >= 5 && h <= 7))
                    hours.append(QStringLiteral("2024,12,%1,%2,").arg(d.day()).arg(h).toLatin1() +
                                 values(++n));
        for (QDate d(2023, 1, 1); d.year() <= 2024; d = d.addDays(1))
            if (d != QDate(2024, 3, 5))
                days.append(QStringLiteral("%1,%2,%3,").arg(d.year()).arg(d.month()).arg(d.day()).toLatin1() +
                            values(++n));
        for (QDate d(2020, 1, 1); d.year() <= 2024; d = d.addMonths(1))
            if (d != QDate(2022, 7, 1))
                months.append(QStringLiteral("%1,%2,").arg(d.year()).arg(d.month()).toLatin1() + values(++n));
        QVERIFY(mergeIntoArchive(archive, {{HistoryHourly, keyed(HistoryHourly, hours)},
                                           {HistoryDaily, keyed(HistoryDaily, days)},
                                           {HistoryMonthly, keyed(HistoryMonthly, months)}})
                    .ok);
    }
    void init() {
        QVERIFY(QDir(dir.filePath("settings")).removeRecursively());
        answerer = std::make_unique<DialogAnswerer>();
    }
    void cleanup() {
        window.reset();
        answerer.reset();
    }

    // Months over the whole range: a bar's tooltip and the totals table read as the report gives them.
    void toolTipAndTotals() {
        QVERIFY(openArchive());
        QVERIFY(choose(find<QComboBox>("cmbKind"), int(PeriodKind::Month)));
        const QJsonArray periods = report({"--by", "month"});
        QCOMPARE(periods.size(), 60);
        HistoryChart* chart = window->chart();
        QCOMPARE(chart->data().count, 60);
        // The tallest solar bar in view (one a pointer can rest on), its period read from the report.
        int k = chart->first();
        for (int i = chart->first(); i < chart->first() + chart->count(); ++i)
            if (periods.at(i)["values"][kSolar].toDouble() > periods.at(k)["values"][kSolar].toDouble())
                k = i;
        QVERIFY(k >= chart->first() && k < chart->first() + chart->count());
        const QJsonObject p = periods.at(k).toObject();
        const QDate start = QDate::fromString(p.value("start").toString(), Qt::ISODate);
        // Tooltips show in the active window; without a window manager the popup's close leaves none active.
        QVERIFY(activate(window.get()));
        QVERIFY(hover(chart->viewport(), chart->barCentre(0, k)));
        const QString expected = QStringLiteral("%1年%2月\n太陽光発電量: %3 kWh\n記録 %4/%5か月")
                                     .arg(start.year())
                                     .arg(start.month())
                                     .arg(p.value("values")[kSolar].toDouble(), 0, 'f', 2)
                                     .arg(p.value("records").toInt())
                                     .arg(p.value("expected").toInt());
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), expected, kWaitMs);
        QVERIFY(QToolTip::isVisible());
        auto* table = find<QTableWidget>("tblTotals");
        const QStringList names = HistorySeries().columnNames();
        for (int c = 0; c < names.size(); ++c) {
            double sum = 0;
            int records = 0, expectedRecords = 0;
            for (const QJsonValue& v : periods) {
                sum += v.toObject().value("values")[names[c]].toDouble();
                records += v.toObject().value("records").toInt();
                expectedRecords += v.toObject().value("expected").toInt();
            }
            QCOMPARE(cellText(table, c + 1, 0), QString::number(sum, 'f', c >= 5 ? 1 : 2));
            QCOMPARE(cellText(table, 0, 0), QStringLiteral("%1/%2").arg(records).arg(expectedRecords));
        }
    }

    // A transfer made on 2024-06-17 (its newest hour 10:00), opened as export files from the folder dialog
    // at 1100 x 720: June reads 途中 in the table and in its bar's tooltip, 前年同期 compares January to May
    // only and says why June does not compare; the left axis steps by a round number from a labelled 0; the
    // legend names every series in full, inside the chart. Expected values come from the lines written here.
    void runningMonthAndYearEarlier() {
        QTemporaryDir exports;
        QList<QByteArray> hours, days, months;
        QMap<QDate, QList<double>> monthValues; // the kWh columns of each month's line
        int n = 0;
        for (int i = 0; i < 35; ++i) {
            const QDateTime t = QDateTime(QDate(2024, 6, 16), QTime(0, 0)).addSecs(3600 * i);
            hours.append(t.toString("yyyy,M,d,H,").toLatin1() + values(++n));
        }
        for (QDate d(2023, 1, 1); d <= QDate(2024, 6, 17); d = d.addDays(1))
            days.append(d.toString("yyyy,M,d,").toLatin1() + values(++n));
        for (QDate d(2023, 1, 1); d <= QDate(2024, 6, 1); d = d.addMonths(1)) {
            const QByteArray v = values(++n);
            months.append(d.toString("yyyy,M,").toLatin1() + v);
            QList<double> kwh;
            for (const QByteArray& f : v.split(',').mid(0, 4))
                kwh.append(f.toDouble());
            monthValues.insert(d, kwh);
        }
        QVERIFY(writeHistoryFile(exports.path(), "20240617", HistoryHourly, hours));
        QVERIFY(writeHistoryFile(exports.path(), "20240617", HistoryDaily, days));
        QVERIFY(writeHistoryFile(exports.path(), "20240617", HistoryMonthly, months));

        window = std::make_unique<HistoryWindow>();
        window->resize(1100, 720);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()) && activate(window.get()));
        answerer->paths << exports.path();
        QVERIFY(click(find<QPushButton>("btnOpenFolder")));
        QVERIFY(QTest::qWaitFor([this] { return window->data().files().size() == 3; }, kWaitMs));
        QVERIFY(choose(find<QComboBox>("cmbKind"), int(PeriodKind::Month)));
        QVERIFY(choose(find<QComboBox>("cmbRange"), HistoryWindow::YearRange));
        QVERIFY(click(find<QCheckBox>("chkLastYear")));
        QTRY_VERIFY_WITH_TIMEOUT(window->chart()->data().series.size() == 8, kWaitMs);

        auto* table = find<QTableWidget>("tblTotals");
        QCOMPARE(cellText(table, 0, 0), QStringLiteral("6/6 途中"));
        double now = 0, before = 0;
        for (int m = 1; m <= 5; ++m) {
            now += monthValues[QDate(2024, m, 1)][0];
            before += monthValues[QDate(2023, m, 1)][0];
        }
        QCOMPARE(cellText(table, 1, 2), QString::number(before, 'f', 2));
        const double percent = (now - before) / std::abs(before) * 100;
        QCOMPARE(cellText(table, 1, 3),
                 (percent >= 0 ? QStringLiteral("+") : QString()) + QString::number(percent, 'f', 1) + "%");

        // External generation is 0.00 in every line: no change in percent can be given, "—" and why.
        QCOMPARE(cellText(table, 5, 3), QStringLiteral("—"));
        QCOMPARE(table->item(5, 3)->toolTip(), QStringLiteral("前年同期の値が 0 です"));
        HistoryChart* chart = window->chart();
        QCOMPARE(chart->count(), 6);
        QVERIFY(activate(window.get()));
        QVERIFY(hover(chart->viewport(), chart->barCentre(0, 5)));
        QTRY_VERIFY_WITH_TIMEOUT(
            QToolTip::text().contains(QStringLiteral("記録 1/1か月（途中）\n前年同期比: —（この期間は"
                                                     "取得の時点でまだ途中でした）")),
            kWaitMs);

        // The left axis: 0, then steps of the smallest of 1, 2, 5 × 10ⁿ that divides the highest bar into
        // five or fewer, up to that bar.
        double highest = 0; // the bars in view: January to June of both years
        for (int m = 1; m <= 6; ++m)
            for (int year : {2023, 2024})
                for (double v : monthValues[QDate(year, m, 1)])
                    highest = std::max(highest, v);
        double step = 0;
        for (int e = -3; e < 7 && step == 0; ++e)
            for (double m : {1.0, 2.0, 5.0})
                if (step == 0 && m * std::pow(10.0, e) * 5 >= highest - 1e-9) step = m * std::pow(10.0, e);
        const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
        QStringList ticks{"0"};
        for (int k = 1; (k - 1) * step < highest - 1e-9; ++k)
            ticks.append(QString::number(k * step, 'f', decimals));
        QCOMPARE(fixture::axisLabels(chart->chart(), true), ticks);

        // The legend: every series by its full name, the legend within the chart.
        QStringList expected;
        for (const QString& name : HistorySeries().columnNames().mid(0, 4)) {
            const QString shown = name.section('[', 0, 0) + QStringLiteral("（kWh・左軸）");
            expected << shown << QStringLiteral("前年同期 ") + shown;
        }
        QTRY_COMPARE_WITH_TIMEOUT(fixture::legendLabels(chart->chart()), expected, kWaitMs);
        QVERIFY(chart->chart()->rect().contains(chart->chart()->legend()->geometry()));
    }

    // A date typed in full moves the range there, year included; ◀ moves it back by one period.
    void typedDate() {
        QVERIFY(openArchive());
        QVERIFY(choose(find<QComboBox>("cmbKind"), int(PeriodKind::Day)));
        QVERIFY(choose(find<QComboBox>("cmbRange"), HistoryWindow::FreeRange));
        auto* from = find<QDateEdit>("dateFrom");
        auto* to = find<QDateEdit>("dateTo");
        typeDate(to, "2024/12/20");
        QTRY_COMPARE_WITH_TIMEOUT(to->date(), QDate(2024, 12, 20), kWaitMs);
        typeDate(from, "2023/12/10");
        QTRY_COMPARE_WITH_TIMEOUT(from->date(), QDate(2023, 12, 10), kWaitMs);
        QCOMPARE(to->date(), QDate(2024, 12, 20));
        const QJsonArray periods = report({"--by", "day", "--from", "2023-12-10", "--to", "2024-12-20"});
        QCOMPARE(window->chart()->data().count, periods.size());
        double sum = 0;
        for (const QJsonValue& v : periods)
            sum += v.toObject().value("values")[kSolar].toDouble();
        QCOMPARE(cellText(find<QTableWidget>("tblTotals"), 1, 0), QString::number(sum, 'f', 2));
        QVERIFY(click(find<QToolButton>("btnPrevious")));
        QTRY_COMPARE_WITH_TIMEOUT(from->date(), QDate(2023, 12, 9), kWaitMs);
        QCOMPARE(to->date(), QDate(2024, 12, 19));
    }

    // Hours of a year that holds none: the line says so and names the dates that do hold hours.
    void noData() {
        QVERIFY(openArchive());
        QVERIFY(choose(find<QComboBox>("cmbKind"), int(PeriodKind::Hour)));
        QVERIFY(choose(find<QComboBox>("cmbRange"), HistoryWindow::YearRange));
        QVERIFY(window->chart()->isVisible());
        QVERIFY(click(find<QToolButton>("btnPrevious")));
        auto* line = find<QLabel>("lblNoData");
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), kWaitMs);
        QCOMPARE(line->text(),
                 QStringLiteral("この期間の記録はありません（時間単位の記録があるのは 2024/12/01 ～ "
                                "2024/12/31）"));
        QVERIFY(!window->chart()->isVisible());
    }

    // Both kinds checked: kWh on the left axis, MJ on the right, the legend naming each; the wheel zooms,
    // a drag pans, Home shows the newest again.
    void twoAxesZoomAndPan() {
        QVERIFY(openArchive());
        QVERIFY(choose(find<QComboBox>("cmbKind"), int(PeriodKind::Day)));
        QVERIFY(click(find<QCheckBox>("chkColumn5")));
        QTRY_VERIFY_WITH_TIMEOUT(find<QCheckBox>("chkColumn5")->isChecked(), kWaitMs);
        QChart* chart = window->chart()->chart();
        QCOMPARE(fixture::axisTitles(chart, true), QStringList{"kWh"});
        QCOMPARE(fixture::axisTitles(chart, false), QStringList{"MJ"});
        const auto legend = [chart] { return fixture::legendLabels(chart); };
        QTRY_COMPARE_WITH_TIMEOUT(
            legend(),
            QStringList({"太陽光発電量（kWh・左軸）", "消費量（kWh・左軸）", "売電量（kWh・左軸）",
                         "買電量（kWh・左軸）", "消費熱量(拡張機器1)（MJ・右軸）"}),
            kWaitMs);

        HistoryChart* view = window->chart();
        const int n = int(view->data().count), shown = view->count();
        QVERIFY2(shown < n, qPrintable(QStringLiteral("%1 of %2").arg(shown).arg(n)));
        const QPoint middle = chart->plotArea().center().toPoint();
        QVERIFY(wheel(view->viewport(), middle, 2));
        QTRY_VERIFY_WITH_TIMEOUT(view->count() < shown, kWaitMs);
        const int first = view->first();
        QVERIFY(drag(view->viewport(), middle, middle + QPoint(int(chart->plotArea().width() / 3), 0)));
        QTRY_VERIFY_WITH_TIMEOUT(view->first() < first, kWaitMs);
        key(window.get(), Qt::Key_Home);
        QTRY_COMPARE_WITH_TIMEOUT(view->first() + view->count(), n, kWaitMs);
        QCOMPARE(view->count(), std::min(n, view->maxVisible()));
    }

    // The CSV written through the export dialog holds the shown series with the report's numbers.
    void exportCsv() {
        QVERIFY(openArchive());
        QVERIFY(choose(find<QComboBox>("cmbKind"), int(PeriodKind::Week)));
        QVERIFY(choose(find<QComboBox>("cmbRange"), HistoryWindow::YearRange));
        QVERIFY(click(find<QCheckBox>("chkColumn1"))); // consumption off
        QTRY_VERIFY_WITH_TIMEOUT(!find<QCheckBox>("chkColumn1")->isChecked(), kWaitMs);
        QVERIFY(click(find<QPushButton>("btnExport")));
        ExportDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = window->findChild<ExportDialog*>()) && dialog->isVisible(),
                                 kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(choose(dialog->findChild<QComboBox*>("cmbFormat"), ExportChoice::Csv));
        const QString path = dir.filePath("weeks.csv");
        answerer->paths << path;
        QVERIFY(click(dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 0, kWaitMs);
        QCOMPARE(answerer->dialogTitles.last(), QStringLiteral("書き出し"));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.takeFirst(), QStringLiteral("期間,系列,値,記録"));
        const QJsonArray periods =
            report({"--by", "week", "--from",
                    window->findChild<QDateEdit*>("dateFrom")->date().toString(Qt::ISODate), "--to",
                    window->findChild<QDateEdit*>("dateTo")->date().toString(Qt::ISODate)});
        const QStringList names = HistorySeries().columnNames();
        const QList<int> shown{0, 2, 3};
        QCOMPARE(lines.size(), periods.size() * shown.size());
        for (int i = 0; i < lines.size(); ++i) {
            const QJsonObject p = periods.at(i / shown.size()).toObject();
            const int c = shown[i % shown.size()];
            const QJsonValue v = p.value("values")[names[c]];
            QCOMPARE(lines[i], QStringLiteral("%1,%2,%3,%4/%5")
                                   .arg(p.value("start").toString(), names[c],
                                        v.isNull() ? QString() : QString::number(v.toDouble(), 'f', 2))
                                   .arg(p.value("records").toInt())
                                   .arg(p.value("expected").toInt()));
        }
        QVERIFY(answerer->boxes.isEmpty());
    }

    // The unit and the series come back in the next window, which opens within the screen's available area.
    void remembered() {
        QVERIFY(openArchive());
        QVERIFY(choose(find<QComboBox>("cmbKind"), int(PeriodKind::Year)));
        QVERIFY(click(find<QCheckBox>("chkColumn3")));
        QTRY_VERIFY_WITH_TIMEOUT(!find<QCheckBox>("chkColumn3")->isChecked(), kWaitMs);
        window->resize(window->screen()->availableGeometry().size() + QSize(300, 300));
        window->close();
        QVERIFY(openArchive());
        // The folder dialog opened in the home folder the first time, where the archive was chosen the next.
        QCOMPARE(answerer->dialogFolders, QStringList({QDir::homePath(), archive}));
        QCOMPARE(find<QComboBox>("cmbKind")->currentIndex(), int(PeriodKind::Year));
        QVERIFY(!find<QCheckBox>("chkColumn3")->isChecked());
        QVERIFY(find<QCheckBox>("chkColumn0")->isChecked());
        const QRect area = window->screen()->availableGeometry();
        QTRY_VERIFY_WITH_TIMEOUT(area.contains(window->frameGeometry()), kWaitMs);
    }
};

QTEST_MAIN(TestHistoryJourneys)
#include "tst_historyjourneys.moc"
