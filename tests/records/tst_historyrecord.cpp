// One history line read once: its date, key, problem and values, each kind and the malformed forms, held
// against the order check's own reading of the date (ParseMesaDate over the comma-text split).
#include "CommaText.h"
#include "HistoryRecord.h"

#include <QTest>

namespace {

// The clock the rows are written against: a day after it is 2024-06-11 12:00.
QDateTime rowClock() {
    return QDateTime(QDate(2024, 6, 10), QTime(12, 0));
}

qint64 hourKey(int y, int m, int d, int h) {
    return QDate(y, m, d).toJulianDay() * 24 + h;
}

} // namespace

class TestHistoryRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { setHistoryClock(rowClock); }
    void cleanup() { setHistoryClock({}); }

    void read_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QDate>("date"); // invalid: the date is not read
        QTest::addColumn<int>("hour");
        QTest::addColumn<qint64>("key"); // -1: none
        QTest::addColumn<QString>("problem");

        const QByteArray values = ",1.25,-2.0,0,3.5,0.00,1,2";
        QTest::newRow("hourly") << 0 << "2024,1,5,23" + values << QDate(2024, 1, 5) << 23
                                << hourKey(2024, 1, 5, 23) << QString();
        QTest::newRow("hourly, hour 0")
            << 0 << "2024,1,6,0" + values << QDate(2024, 1, 6) << 0 << hourKey(2024, 1, 6, 0) << QString();
        QTest::newRow("daily, leading zeros") << 1 << "2024,02,09" + values << QDate(2024, 2, 9) << 0
                                              << QDate(2024, 2, 9).toJulianDay() << QString();
        QTest::newRow("monthly") << 2 << "2023,12" + values << QDate(2023, 12, 1) << 0
                                 << qint64(2023 * 12 + 11) << QString();
        // The order check reads the date by the comma-text rules; the unit's form is checked by its fields.
        QTest::newRow("blanks around the date") << 1 << " 2024 ,1, 5" + values << QDate(2024, 1, 5) << 0
                                                << QDate(2024, 1, 5).toJulianDay() << QString();
        QTest::newRow("quoted year") << 2 << "\"2024\",3" + values << QDate(2024, 3, 1) << 0
                                     << qint64(2024 * 12 + 2) << QString();
        QTest::newRow("hour 24: a date for the order check, no key")
            << 0 << "2024,1,5,24" + values << QDate(2024, 1, 5) << 24 << qint64(-1)
            << QString("日付を読み取れません");
        QTest::newRow("too few fields")
            << 1 << QByteArray("2024,1,5,1,2") << QDate(2024, 1, 5) << 0 << QDate(2024, 1, 5).toJulianDay()
            << QString("項目の数が5です（10のはずです）");
        QTest::newRow("one field too many")
            << 2 << "2024,1" + values + ",9" << QDate(2024, 1, 1) << 0 << qint64(2024 * 12)
            << QString("項目の数が10です（9のはずです）");
        QTest::newRow("INVALID") << 0 << QByteArray("INVALID") << QDate() << 0 << qint64(-1)
                                 << QString("項目の数が1です（11のはずです）");
        QTest::newRow("a value that is no number")
            << 1 << QByteArray("2024,1,5,1.0,2.0,x1,4,5,6,7") << QDate(2024, 1, 5) << 0
            << QDate(2024, 1, 5).toJulianDay() << QString("6項目目が数値ではありません: x1");
        QTest::newRow("a value with a point and no digits")
            << 2 << QByteArray("2024,1,1,2,3,4,5,6,7.") << QDate(2024, 1, 1) << 0 << qint64(2024 * 12)
            << QString("9項目目が数値ではありません: 7.");
        QTest::newRow("an empty value") << 2 << QByteArray("2024,1,1,2,,4,5,6,7") << QDate(2024, 1, 1) << 0
                                        << qint64(2024 * 12) << QString("5項目目が数値ではありません: ");
        QTest::newRow("30 February") << 1 << "2024,2,30" + values << QDate() << 0 << qint64(-1)
                                     << QString("日付を読み取れません");
        QTest::newRow("year 0") << 2 << "0,1" + values << QDate() << 0 << qint64(-1)
                                << QString("日付を読み取れません");
        QTest::newRow("month 13") << 2 << "2024,13" + values << QDate() << 0 << qint64(-1)
                                  << QString("日付を読み取れません");
        QTest::newRow("over 65535") << 0 << "2024,1,5,65536" + values << QDate() << 0 << qint64(-1)
                                    << QString("日付を読み取れません");
        QTest::newRow("six digits") << 1 << "002024,1,5" + values << QDate() << 0 << qint64(-1)
                                    << QString("日付を読み取れません");
        QTest::newRow("signed year") << 1 << "+2024,1,5" + values << QDate() << 0 << qint64(-1)
                                     << QString("日付を読み取れません");
        QTest::newRow("hex year") << 2 << "$7E8,1" + values << QDate() << 0 << qint64(-1)
                                  << QString("日付を読み取れません");
        QTest::newRow("1999-12-31") << 1 << "1999,12,31" + values << QDate(1999, 12, 31) << 0
                                    << QDate(1999, 12, 31).toJulianDay() << QString("2000年より前の日付です");
        QTest::newRow("2000-01-01 00:00")
            << 0 << "2000,1,1,0" + values << QDate(2000, 1, 1) << 0 << hourKey(2000, 1, 1, 0) << QString();
        QTest::newRow("a day after the clock") << 0 << "2024,6,11,12" + values << QDate(2024, 6, 11) << 12
                                               << hourKey(2024, 6, 11, 12) << QString();
        QTest::newRow("an hour past a day after the clock")
            << 0 << "2024,6,11,13" + values << QDate(2024, 6, 11) << 13 << hourKey(2024, 6, 11, 13)
            << QString("この機械の時計より1日以上先の日付です");
        QTest::newRow("the day after tomorrow")
            << 1 << "2024,6,12" + values << QDate(2024, 6, 12) << 0 << QDate(2024, 6, 12).toJulianDay()
            << QString("この機械の時計より1日以上先の日付です");
        QTest::newRow("next month") << 2 << "2024,7" + values << QDate(2024, 7, 1) << 0
                                    << qint64(2024 * 12 + 6)
                                    << QString("この機械の時計より1日以上先の日付です");
    }

    void read() {
        QFETCH(int, kind);
        QFETCH(QByteArray, line);
        QFETCH(QDate, date);
        QFETCH(int, hour);
        QFETCH(qint64, key);
        QFETCH(QString, problem);
        const HistoryRecord r = readHistoryRecord(HistoryKind(kind), line);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.line, line);
        QCOMPARE(r.dateRead, date.isValid());
        QCOMPARE(r.date, date);
        if (r.dateRead) {
            QCOMPARE(int(r.year), date.year());
            QCOMPARE(int(r.month), date.month());
            QCOMPARE(int(r.day), date.day());
            QCOMPARE(int(r.hour), hour);
        }
        QCOMPARE(r.key.value_or(-1), key);
        QCOMPARE(r.problem, problem);
        QCOMPARE(r.sound(), problem.isEmpty());
        // The single-purpose readers say the same.
        QCOMPARE(historyRecordKey(HistoryKind(kind), line).value_or(-1), key);
        QCOMPARE(historyRecordProblem(HistoryKind(kind), line), problem);
        // The order check's own reading of the date agrees, whichever way the record took.
        TMesaDateInfo info;
        QCOMPARE(ParseMesaDate(HistoryKind(kind), info, splitCommaText(line)), r.dateRead);
        if (r.dateRead) {
            QCOMPARE(info.Date, r.date);
            QCOMPARE(int(info.Hour), int(r.hour));
        }
    }

    // The values as the series sums them: the unit's form read in place, other forms by the comma-text rules;
    // a field that is no number counts as nothing.
    void values_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<int>>("decimals");
        QTest::newRow("hourly") << 0 << QByteArray("2024,1,5,3,1.25,-2.0,0,3.5,0.00,1,2")
                                << QList<double>{1.25, -2.0, 0, 3.5, 0, 1, 2}
                                << QList<int>{2, 1, 0, 1, 2, 0, 0};
        QTest::newRow("monthly") << 2 << QByteArray("2024,1,9.5,8,7,6,5,4,3.125")
                                 << QList<double>{9.5, 8, 7, 6, 5, 4, 3.125}
                                 << QList<int>{1, 0, 0, 0, 0, 0, 3};
        QTest::newRow("no number, short line")
            << 1 << QByteArray("2024,1,5,x,2.5") << QList<double>{0, 2.5, 0, 0, 0, 0, 0}
            << QList<int>{0, 1, 0, 0, 0, 0, 0};
        QTest::newRow("quoted and blank")
            << 1 << QByteArray("2024,1,5,\"1.5\", 2,3,4,5,6,7.25") << QList<double>{1.5, 2, 3, 4, 5, 6, 7.25}
            << QList<int>{1, 0, 0, 0, 0, 0, 2};
    }

    void values() {
        QFETCH(int, kind);
        QFETCH(QByteArray, line);
        QFETCH(QList<double>, values);
        QFETCH(QList<int>, decimals);
        const HistoryValues v = readHistoryRecord(HistoryKind(kind), line).values();
        for (int c = 0; c < HistoryValueColumns; ++c) {
            QCOMPARE(v.values[size_t(c)], values[c]);
            QCOMPARE(v.decimals[size_t(c)], decimals[c]);
        }
    }

    // The order check over read records is the order check over the lines; a reader made before the clock
    // moves keeps its bounds for the lines it reads (one transfer, one file).
    void readerKeepsItsBounds() {
        const HistoryRecordReader reader(HistoryDaily);
        setHistoryClock([] { return QDateTime(QDate(2024, 6, 20), QTime(12, 0)); });
        const QByteArray line = "2024,6,15,1,2,3,4,5,6,7";
        QCOMPARE(reader.read(line).problem, QString("この機械の時計より1日以上先の日付です"));
        QVERIFY(readHistoryRecord(HistoryDaily, line).sound());
    }

    void orderOverRecords_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("failedAt");
        QTest::newRow("hourly in order") << 0 << QList<QByteArray>{"2024,1,5,23,1", "2024,1,6,0,1"} << 0 << 1;
        QTest::newRow("hourly 0 within a date")
            << 0 << QList<QByteArray>{"2024,1,5,3,1", "2024,1,5,0,1"} << -2 << 1;
        QTest::newRow("daily repeat at the third")
            << 1 << QList<QByteArray>{"2024,1,4,1", "2024,1,5,1", "2024,1,5,1"} << -1 << 2;
        QTest::newRow("no date in the first") << 2 << QList<QByteArray>{"x,1", "2024,1,1"} << -2 << 0;
        QTest::newRow("no date in the second") << 2 << QList<QByteArray>{"2024,1,1", "2024,x"} << -2 << 1;
        QTest::newRow("none") << 2 << QList<QByteArray>{} << -3 << 0;
    }

    void orderOverRecords() {
        QFETCH(int, kind);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(int, result);
        QFETCH(int, failedAt);
        QList<HistoryRecord> records;
        for (const QByteArray& line : lines)
            records.append(readHistoryRecord(HistoryKind(kind), line));
        qsizetype at = -1;
        QCOMPARE(CheckHistoryOrder(records, &at), result);
        if (result != OrderNoData) QCOMPARE(int(at), failedAt);
        qsizetype atLines = -1;
        QCOMPARE(CheckHistoryOrder(lines, HistoryKind(kind), &atLines), result);
        QCOMPARE(atLines, at);
    }
};

QTEST_GUILESS_MAIN(TestHistoryRecord)
#include "tst_historyrecord.moc"
