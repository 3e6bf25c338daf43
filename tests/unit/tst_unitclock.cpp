// The virtual unit's history follows its clock: the newest hour, day and month are the clock's, nothing lies
// after it, and the same clock gives the same records.
#include "CommaText.h"
#include "HistoryArchive.h"
#include "Protocol.h"
#include "UnitHistory.h"

#include <QTest>

namespace {

QList<qint64> keysOf(const UnitHistory& h, HistoryKind kind, int first, int count) {
    QList<qint64> keys;
    for (int s = first; s < first + count; ++s)
        if (h.record(s) != proto::InvalidRecord)
            keys.append(historyRecordKey(kind, h.record(s)).value_or(-1));
    return keys;
}

double consumption(const QByteArray& line, int dateFields) {
    return splitCommaText(line).value(dateFields + 1).toDouble();
}

} // namespace

class TestUnitClock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsClock_data() {
        QTest::addColumn<QDateTime>("clock");
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month");
        const auto row = [](const char* name, QDateTime clock, const char* h, const char* d, const char* m) {
            QTest::newRow(name) << clock << h << d << m;
        };
        row("afternoon", QDateTime(QDate(2024, 6, 10), QTime(14, 30)), "2024-06-10 14:00", "2024-06-10",
            "2024-06");
        row("midnight", QDateTime(QDate(2024, 3, 1), QTime(0, 0)), "2024-03-01 00:00", "2024-03-01",
            "2024-03");
        row("leap day's last minute", QDateTime(QDate(2024, 2, 29), QTime(23, 59)), "2024-02-29 23:00",
            "2024-02-29", "2024-02");
        row("new year", QDateTime(QDate(2025, 1, 1), QTime(0, 5)), "2025-01-01 00:00", "2025-01-01",
            "2025-01");
    }
    void followsClock() {
        QFETCH(QDateTime, clock);
        QFETCH(QString, hour);
        QFETCH(QString, day);
        QFETCH(QString, month);
        const UnitHistory h(clock);
        struct Kind {
            HistoryKind kind;
            int first, count, invalid;
            QString newest;
        };
        for (const Kind& k : {Kind{HistoryHourly, proto::HistoryHourlyFirst, proto::HistoryHourlyCount,
                                   UnitHistory::InvalidHourly, hour},
                              Kind{HistoryDaily, proto::HistoryDailyFirst, proto::HistoryDailyCount,
                                   UnitHistory::InvalidDaily, day},
                              Kind{HistoryMonthly, proto::HistoryMonthlyFirst, proto::HistoryMonthlyCount,
                                   UnitHistory::InvalidMonthly, month}}) {
            const QList<qint64> keys = keysOf(h, k.kind, k.first, k.count);
            // Every slot after the empty ones holds a record, one per period, none missing, the newest the
            // clock's.
            QCOMPARE(keys.size(), k.count - k.invalid);
            QVERIFY(!keys.contains(-1));
            for (qsizetype i = 1; i < keys.size(); ++i)
                QCOMPARE(keys[i], keys[i - 1] + 1);
            QCOMPARE(historyKeyText(k.kind, keys.last()), k.newest);
        }
        // The same clock, the same records.
        const UnitHistory again(clock.addSecs(0));
        for (int s = 0; s < proto::HistorySlots; ++s)
            QCOMPARE(again.record(s), h.record(s));
    }

    // A later clock: the hours both hold are the same, except the one that was still counting, which has
    // grown.
    void laterClock() {
        const UnitHistory early(QDateTime(QDate(2024, 6, 10), QTime(14, 20)));
        const UnitHistory late(QDateTime(QDate(2024, 6, 10), QTime(16, 45)));
        const QByteArray counting = early.record(proto::HistoryHourlyFirst + proto::HistoryHourlyCount - 1);
        const QByteArray finished = late.record(proto::HistoryHourlyFirst + proto::HistoryHourlyCount - 3);
        QVERIFY(counting.startsWith("2024,6,10,14,") && finished.startsWith("2024,6,10,14,"));
        QVERIFY(counting != finished);
        QVERIFY(consumption(counting, 4) < consumption(finished, 4));
        QCOMPARE(early.record(proto::HistoryHourlyFirst + proto::HistoryHourlyCount - 2),
                 late.record(proto::HistoryHourlyFirst + proto::HistoryHourlyCount - 4));
        const QByteArray today = early.record(proto::HistoryDailyFirst + proto::HistoryDailyCount - 1);
        const QByteArray laterToday = late.record(proto::HistoryDailyFirst + proto::HistoryDailyCount - 1);
        QVERIFY(consumption(today, 3) < consumption(laterToday, 3));
    }
};

QTEST_GUILESS_MAIN(TestUnitClock)
#include "tst_unitclock.moc"
