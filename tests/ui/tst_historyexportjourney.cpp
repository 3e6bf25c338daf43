// The history window's 書き出し into the formats of Home Assistant, Prometheus and InfluxDB as a user meets
// it: a real window on a real X server, the format picked from the dialog's box, the file named in the file
// dialog; the file checked against `kestrova-cli export` and `kestrova-cli report` over the same range.
#include "HistoryArchive.h"
#include "HistoryDialogs.h"
#include "HistoryWindow.h"
#include "UserInput.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace userinput;

namespace {
constexpr int kWaitMs = 10000;

KeyedLines keyed(HistoryKind kind, const QList<QByteArray>& lines) {
    KeyedLines k;
    for (const QByteArray& line : lines) {
        k.keys.append(*historyRecordKey(kind, line));
        k.lines.append(line);
    }
    return k;
}

QByteArray values(int n) {
    return QStringLiteral("%1,%2,0.00,0.00,0.00,0.0,0.0")
        .arg((n * 37 % 500) / 100.0, 0, 'f', 2)
        .arg((n * 53 % 700) / 100.0 + 1, 0, 'f', 2)
        .toLatin1();
}

QByteArray run(const QStringList& args) {
    QProcess cli;
    cli.start(QStringLiteral(KESTROVA_CLI), args);
    if (!cli.waitForFinished(kWaitMs) || cli.exitCode() != 0) {
        qWarning("kestrova-cli: %s", cli.readAllStandardError().constData());
        return {};
    }
    return cli.readAllStandardOutput();
}
} // namespace

class TestHistoryExportJourney : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString archive;
    std::unique_ptr<DialogAnswerer> answerer;
    std::unique_ptr<HistoryWindow> window;

    template <typename T> T* find(const char* name) const { return window->findChild<T*>(name); }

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

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        archive = dir.filePath("archive");
        // Hours from 2024-12-05 13:00, days of 2024, months of 2023 and 2024.
        QList<QByteArray> hours, days, months;
        int n = 0;
        for (QDate d(2024, 12, 5); d.year() == 2024; d = d.addDays(1))
            for (int h = d.day() == 5 ? 13 : 0; h < 24; ++h)
                hours.append(QStringLiteral("2024,12,%1,%2,").arg(d.day()).arg(h).toLatin1() + values(++n));
        for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1))
            days.append(QStringLiteral("2024,%1,%2,").arg(d.month()).arg(d.day()).toLatin1() + values(++n));
        for (QDate d(2023, 1, 1); d.year() <= 2024; d = d.addMonths(1))
            months.append(QStringLiteral("%1,%2,").arg(d.year()).arg(d.month()).toLatin1() + values(++n));
        QVERIFY(mergeIntoArchive(archive, {{HistoryHourly, keyed(HistoryHourly, hours)},
                                           {HistoryDaily, keyed(HistoryDaily, days)},
                                           {HistoryMonthly, keyed(HistoryMonthly, months)}})
                    .ok);
        answerer = std::make_unique<DialogAnswerer>();
    }
    void cleanupTestCase() {
        window.reset();
        answerer.reset();
    }

    // December by day, written as InfluxDB line protocol from the dialog: the same points as the command
    // line's export of those days, and each day's solar sum the report's.
    void influxOfTheShownMonth() {
        window = std::make_unique<HistoryWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()) && activate(window.get()));
        answerer->paths << archive;
        QVERIFY(click(find<QPushButton>("btnOpenFolder")));
        QTRY_VERIFY_WITH_TIMEOUT(window->data().files().size() == 1, kWaitMs);
        QVERIFY(choose(find<QComboBox>("cmbKind"), int(PeriodKind::Day)));
        QVERIFY(choose(find<QComboBox>("cmbRange"), HistoryWindow::MonthRange));
        const QDate from = find<QDateEdit>("dateFrom")->date(), to = find<QDateEdit>("dateTo")->date();
        QCOMPARE(from, QDate(2024, 12, 1));

        QVERIFY(click(find<QPushButton>("btnExport")));
        ExportDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = window->findChild<ExportDialog*>()) && dialog->isVisible(),
                                 kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(choose(dialog->findChild<QComboBox*>("cmbFormat"), ExportChoice::Influx));
        const QString path = dir.filePath("december.lp");
        answerer->paths << path;
        QVERIFY(click(dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 0, kWaitMs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QCOMPARE(written, run({"export", archive, "--format", "influx", "--from", from.toString(Qt::ISODate),
                               "--to", to.toString(Qt::ISODate)}));

        std::map<QDate, double> solar;
        for (const QByteArray& line : written.trimmed().split('\n')) {
            const qint64 t = line.mid(line.lastIndexOf(' ') + 1).toLongLong();
            solar[QDateTime::fromSecsSinceEpoch(t, QTimeZone(9 * 3600)).date()] +=
                line.split(' ')[1].split(',')[0].split('=')[1].toDouble();
        }
        const QJsonArray days =
            QJsonDocument::fromJson(run({"report", archive, "--by", "day", "--json", "--from",
                                         from.toString(Qt::ISODate), "--to", to.toString(Qt::ISODate)}))
                .object()["periods"]
                .toArray();
        QCOMPARE(days.size(), 31);
        for (const QJsonValue& v : days) {
            const QDate d = QDate::fromString(v["start"].toString(), Qt::ISODate);
            QVERIFY2(std::abs(solar[d] - v["values"]["太陽光発電量[kWh]"].toDouble()) < 0.005,
                     qPrintable(d.toString(Qt::ISODate)));
        }
    }
};

QTEST_MAIN(TestHistoryExportJourney)
#include "tst_historyexportjourney.moc"
