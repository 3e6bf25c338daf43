// The history window's 書き出し into the formats of Home Assistant, Prometheus and InfluxDB: the shown
// range's records only, the sums continuing those before it, the dialog's choices for them.
#include "HistoryDialogs.h"
#include "HistoryFiles.h"
#include "HistoryWindow.h"
#include "HistoryWriting.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// Months 2023-01 .. 2024-01 of 72.00 kWh solar, days of February and March 2024 of 2.40, hours from
// 2024-03-10 of 0.10; February's and March's monthly lines are the sums of their days.
void writeArchive(const QString& folder) {
    QList<QByteArray> hours, days, months;
    for (QDate d(2024, 3, 10); d.month() == 3; d = d.addDays(1))
        for (int h = 0; h < 24; ++h)
            hours.append(QStringLiteral("2024,3,%1,%2,0.10,0.05,0.00,0.00,0.00,0.0,0.0")
                             .arg(d.day())
                             .arg(h)
                             .toLatin1());
    for (QDate d(2024, 2, 1); d.month() <= 3; d = d.addDays(1))
        days.append(QStringLiteral("2024,%1,%2,2.40,1.20,0.00,0.00,0.00,0.0,0.0")
                        .arg(d.month())
                        .arg(d.day())
                        .toLatin1());
    for (QDate d(2023, 1, 1); d <= QDate(2024, 1, 1); d = d.addMonths(1))
        months.append(QStringLiteral("%1,%2,72.00,36.00,0.00,0.00,0.00,0.0,0.0")
                          .arg(d.year())
                          .arg(d.month())
                          .toLatin1());
    months.append("2024,2,69.60,34.80,0.00,0.00,0.00,0.0,0.0");
    months.append("2024,3,74.40,37.20,0.00,0.00,0.00,0.0,0.0");
    QVERIFY(writeHistoryFile(folder, "x", HistoryHourly, hours));
    QVERIFY(writeHistoryFile(folder, "x", HistoryDaily, days));
    QVERIFY(writeHistoryFile(folder, "x", HistoryMonthly, months));
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHistoryExportFormats : public QObject {
    Q_OBJECT
    QTemporaryDir dir, out;
    std::unique_ptr<HistoryWindow> w;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid() && out.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        writeArchive(dir.path());
        w = std::make_unique<HistoryWindow>();
        w->resize(1100, 760);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY2(w->openPaths({dir.path()}), qPrintable(w->lastError()));
        // March 2024 by day.
        w->findChild<QComboBox*>("cmbKind")->setCurrentIndex(int(PeriodKind::Day));
        w->findChild<QComboBox*>("cmbRange")->setCurrentIndex(HistoryWindow::MonthRange);
        w->findChild<QDateEdit*>("dateFrom")->setDate(QDate(2024, 3, 1));
        QCOMPARE(w->periods().periods.size(), 31);
    }

    // InfluxDB: the month's points only, nine days as one row at midnight and 22 days of hours, summing to
    // the month.
    void influx() {
        ExportChoice choice;
        choice.format = ExportChoice::Influx;
        const QString path = out.filePath("march.lp");
        QVERIFY2(w->exportTo(path, choice), qPrintable(w->lastError()));
        const QList<QByteArray> lines = readAll(path).trimmed().split('\n');
        QCOMPARE(lines.size(), 9 + 22 * 24);
        const qint64 first =
            QDateTime(QDate(2024, 3, 1), QTime(0, 0), QTimeZone(9 * 3600)).toSecsSinceEpoch();
        const qint64 end = QDateTime(QDate(2024, 4, 1), QTime(0, 0), QTimeZone(9 * 3600)).toSecsSinceEpoch();
        double solar = 0;
        for (const QByteArray& line : lines) {
            const qint64 t = line.mid(line.lastIndexOf(' ') + 1).toLongLong();
            QVERIFY(t >= first && t < end);
            const QByteArray fields = line.split(' ')[1];
            solar += fields.split(',')[0].split('=')[1].toDouble();
        }
        QCOMPARE(QString::number(solar, 'f', 2), QStringLiteral("74.40"));
    }

    // Home Assistant: the rows start at the range's first midnight and the sum goes on from every record
    // before it (13 months of 72.00 and February's 69.60).
    void haStatistics() {
        ExportChoice choice;
        choice.format = ExportChoice::HaStatistics;
        const QString path = out.filePath("march.json");
        QVERIFY2(w->exportTo(path, choice), qPrintable(w->lastError()));
        const QJsonArray series = QJsonDocument::fromJson(readAll(path)).array();
        QCOMPARE(series.size(), 7);
        const QJsonArray stats = series[0].toObject()["stats"].toArray();
        QCOMPARE(stats.first().toObject()["start"].toString(), QStringLiteral("2024-03-01T00:00:00+09:00"));
        QCOMPARE(stats.first().toObject()["sum"].toDouble(), 13 * 72.00 + 69.60 + 2.40);
        QCOMPARE(stats.last().toObject()["start"].toString(), QStringLiteral("2024-03-31T23:00:00+09:00"));
        QCOMPARE(QString::number(stats.last().toObject()["sum"].toDouble(), 'f', 2),
                 QString::number(13 * 72.00 + 69.60 + 74.40, 'f', 2));
    }

    // Prometheus: one counter and one gauge family per series, ended as promtool wants it.
    void openMetrics() {
        ExportChoice choice;
        choice.format = ExportChoice::OpenMetrics;
        const QString path = out.filePath("march.om");
        QVERIFY2(w->exportTo(path, choice), qPrintable(w->lastError()));
        const QByteArray text = readAll(path);
        QVERIFY(text.endsWith("# EOF\n"));
        QCOMPARE(text.count("# TYPE "), 14);
        QCOMPARE(text.count("\nkestrova_solar_generation_hourly_kwh "), 9 + 22 * 24);
    }

    // A range without records: a message, no file.
    void emptyRange() {
        w->findChild<QDateEdit*>("dateFrom")->setDate(QDate(2020, 3, 1));
        ExportChoice choice;
        choice.format = ExportChoice::Influx;
        QVERIFY(!w->exportTo(out.filePath("none.lp"), choice));
        QVERIFY(!w->lastError().isEmpty());
        QVERIFY(!QFile::exists(out.filePath("none.lp")));
        w->findChild<QDateEdit*>("dateFrom")->setDate(QDate(2024, 3, 1));
    }

    // The dialog offers the three formats; the picture's size is theirs alone.
    void dialog() {
        ExportDialog d(ExportChoice{}, w.get());
        auto* format = d.findChild<QComboBox*>("cmbFormat");
        QCOMPARE(format->count(), 6);
        for (int f :
             {int(ExportChoice::HaStatistics), int(ExportChoice::OpenMetrics), int(ExportChoice::Influx)}) {
            format->setCurrentIndex(f);
            QVERIFY(!d.findChild<QSpinBox*>("spnWidth")->isEnabled());
            QCOMPARE(d.choice().format, f);
        }
        format->setCurrentIndex(ExportChoice::Png);
        QVERIFY(d.findChild<QSpinBox*>("spnWidth")->isEnabled());
    }

    void cleanupTestCase() { w.reset(); }
};

QTEST_MAIN(TestHistoryExportFormats)
#include "tst_historyexportformats.moc"
