// Comma-text splitting: the rules the occupancy reply and the history lines are read by.
#include "CommaText.h"

#include <QTest>

using Items = QList<QByteArray>;

class TestCommaText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void split_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Items>("items");

        // Occupancy replies.
        QTest::newRow("five items") << QByteArray("1,0,0,1,5") << Items{"1", "0", "0", "1", "5"};
        QTest::newRow("four items") << QByteArray("1,0,0,1") << Items{"1", "0", "0", "1"};
        QTest::newRow("quoted items")
            << QByteArray("\"1\",\"0\",0,\"1\",\"5\"") << Items{"1", "0", "0", "1", "5"};
        QTest::newRow("blanks and controls around") << QByteArray(" \t1 ,\x01"
                                                                  "0,  0\t,1 ,5\x1f ")
                                                    << Items{"1", "0", "0", "1", "5"};
        QTest::newRow("blank inside ends the item")
            << QByteArray("1,0 0,1,5") << Items{"1", "0", "0", "1", "5"};
        QTest::newRow("empty items") << QByteArray("1,,0,,5") << Items{"1", "", "0", "", "5"};
        QTest::newRow("leading comma") << QByteArray(",1") << Items{"", "1"};
        QTest::newRow("trailing comma") << QByteArray("1,0,0,1,") << Items{"1", "0", "0", "1", ""};
        QTest::newRow("trailing comma then blank") << QByteArray("1,0,0,1, ") << Items{"1", "0", "0", "1"};
        QTest::newRow("comma alone") << QByteArray(",") << Items{"", ""};
        QTest::newRow("empty text") << QByteArray() << Items{};
        QTest::newRow("blanks only") << QByteArray(" \t\r\n") << Items{};
        QTest::newRow("text ends at NUL") << QByteArray("1,2\0,3", 6) << Items{"1", "2"};

        // Quoting.
        QTest::newRow("quoted comma and blank") << QByteArray("\"a, b\",c") << Items{"a, b", "c"};
        QTest::newRow("doubled quote") << QByteArray("\"a \"\"b\"\"\",c") << Items{"a \"b\"", "c"};
        QTest::newRow("empty quoted") << QByteArray("\"\",x") << Items{"", "x"};
        QTest::newRow("text after closing quote") << QByteArray("\"ab\"cd,e") << Items{"ab", "cd", "e"};
        QTest::newRow("unterminated quote keeps all") << QByteArray("x,\"abc") << Items{"x", "abc"};
        QTest::newRow("quote inside unquoted item") << QByteArray("a\"b,c") << Items{"a\"b", "c"};

        // History lines: the unit's CSV records; CP932 bytes pass unchanged.
        QTest::newRow("hourly record")
            << QByteArray("2024,1,5,23,1.25,0.50,0.75,0.00,0.00,1.0,2.0")
            << Items{"2024", "1", "5", "23", "1.25", "0.50", "0.75", "0.00", "0.00", "1.0", "2.0"};
        QTest::newRow("monthly record, blanks")
            << QByteArray("2023, 12 ,100.5") << Items{"2023", "12", "100.5"};
        QTest::newRow("INVALID") << QByteArray("INVALID") << Items{"INVALID"};
        QTest::newRow("CP932 bytes") << QByteArray("\x82\xa0,\x95\\\x81\x40")
                                     << Items{"\x82\xa0", "\x95\\\x81\x40"};
        QTest::newRow("high bytes are not blanks") << QByteArray("\xff\x80,1") << Items{"\xff\x80", "1"};
    }

    void split() {
        QFETCH(QByteArray, text);
        QFETCH(Items, items);
        QCOMPARE(splitCommaText(text), items);
    }
};

QTEST_GUILESS_MAIN(TestCommaText)
#include "tst_commatext.moc"
