// The checks and read-outs against a scripted unit: the three ways of reading an answer, the commands built
// from the lists, and the buffer dump file read back.
#include "Diagnostics.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray framed(const QByteArray& text) {
    return QByteArray(CommandPreamble) + text + '\r';
}

QByteArray dumpBlock(const QByteArray& head) {
    QByteArray b(8192, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((i * 7) & 0xFF);
    return b.replace(0, head.size(), head);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestDiagnostics : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;
    QTemporaryDir dir;

    /// Answers command text t with answers[t] (CR LF added to each line).
    void unitAnswers(QMap<QByteArray, QList<QByteArray>> answers, QMap<QByteArray, QByteArray> raw = {}) {
        drv->onWrite = [answers, raw](ScriptedDriver& d, const QByteArray& bytes) {
            const QByteArray t = bytes.mid(CommandPreambleLength).chopped(1);
            d.feed(raw.value(t));
            for (const QByteArray& line : answers.value(t))
                d.feed(line + "\r\n");
        };
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 80;
        usb = openScriptedUsb(&drv);
        QVERIFY(usb);
    }

    void commands_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("read part 0") << partReadCommand(0) << QByteArray("PR00");
        QTest::newRow("read part 32") << partReadCommand(32) << QByteArray("PR20");
        QTest::newRow("error 2") << errorScreenCommand(2) << QByteArray("R02");
        QTest::newRow("error 24") << errorScreenCommand(24) << QByteArray("R18");
        QTest::newRow("photo test 3") << photoTestCommand(3) << QByteArray("B3");
        QTest::newRow("photo delete 3") << photoDeleteCommand(3) << QByteArray("H3");
    }

    void commands() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, expected);
        QCOMPARE(command, expected);
    }

    void errorCodes() {
        QVERIFY(!errorCodeAllowed(0));
        QVERIFY(!errorCodeAllowed(1));
        QVERIFY(errorCodeAllowed(2));
        QVERIFY(errorCodeAllowed(24));
        QCOMPARE(storedCountText(QStringLiteral("2")), QStringLiteral("格納枚数：2枚"));
    }

    void readings_data() {
        QTest::addColumn<int>("reading");
        QTest::addColumn<QList<QByteArray>>("answer"); // to "T"
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("between");
        using L = QList<QByteArray>;
        const QString silent = noAnswerText(TFtdiUSB::WaitEnd::Timeout);
        const int line = int(TFtdiUSB::WaitEnd::Line), timeout = int(TFtdiUSB::WaitEnd::Timeout);
        QTest::newRow("single") << int(DiagReading::Single) << L{"ON", "more"} << QStringList{"ON"} << line
                                << 0;
        QTest::newRow("single, silent")
            << int(DiagReading::Single) << L{} << QStringList{silent} << timeout << 0;
        QTest::newRow("list") << int(DiagReading::List) << L{"a", "b", "?"} << QStringList{"a", "b", "?"}
                              << line << 3;
        QTest::newRow("list of only ?") << int(DiagReading::List) << L{"?"} << QStringList{"?"} << line << 1;
        QTest::newRow("list cut") << int(DiagReading::List) << L{"a"} << QStringList{"a", silent} << timeout
                                  << 1;
        QTest::newRow("version") << int(DiagReading::ListWithoutEnd) << L{"V1.00", "?"}
                                 << QStringList{"V1.00"} << line << 2;
        QTest::newRow("version of only ?")
            << int(DiagReading::ListWithoutEnd) << L{"?"} << QStringList{} << line << 1;
        QTest::newRow("no reply") << int(DiagReading::None) << L{"ignored"} << QStringList{} << line << 0;
    }

    void readings() {
        QFETCH(int, reading);
        QFETCH(QList<QByteArray>, answer);
        QFETCH(QStringList, shown);
        QFETCH(int, end);
        QFETCH(int, between);
        unitAnswers({{"T", answer}});
        QStringList got;
        int betweenCalls = 0;
        QElapsedTimer t;
        t.start();
        const TFtdiUSB::WaitEnd e = runDiagnostic(
            *usb, "T", DiagReading(reading), [&](const QString& l) { got << l; }, [&] { ++betweenCalls; });
        QCOMPARE(int(e), end);
        QCOMPARE(got, shown);
        QCOMPARE(betweenCalls, between);
        QCOMPARE(drv->writes(), QList<QByteArray>{framed("T")});
        QVERIFY(t.elapsed() < 2000);
        if (DiagReading(reading) == DiagReading::None) QCOMPARE(int(AwaitingReply), 0);
    }

    void dumpFileNames() {
        QCOMPARE(dumpFileName(QDateTime(QDate(2024, 1, 31), QTime(15, 30, 45))),
                 QStringLiteral("20240131153045.csv"));
        QCOMPARE(dumpFileName(QDateTime(QDate(2009, 2, 3), QTime(4, 5, 6))),
                 QStringLiteral("20090203040506.csv"));
    }

    void dump() {
        unitAnswers({{"XA", {"XA 1", "RX 0A FF", "?"}}}, {{"XB", dumpBlock(QByteArray("\x0A\xFF", 2))}});
        QStringList shown;
        const QDateTime at(QDate(2024, 1, 31), QTime(15, 30, 45));
        const DumpResult r = dumpBuffer(
            *usb, dir.path(), [&](const QString& l) { shown << l; }, at);
        QCOMPARE(int(r.end), int(DumpEnd::Done));
        QCOMPARE(r.fileName, dir.filePath(QStringLiteral("20240131153045.csv")));
        QCOMPARE(shown, (QStringList{"XA 1", "RX 0A FF", "?"}));
        QCOMPARE(drv->writes(), (QList<QByteArray>{framed("XB"), framed("XA")}));

        const QByteArray file = readAll(r.fileName);
        QVERIFY(!file.startsWith("\xEF\xBB\xBF"));
        QVERIFY(file.endsWith("?\r\n"));
        const QList<QByteArray> lines = file.chopped(1).split('\n');
        QCOMPARE(lines.size(), 8192 + 3);
        for (const QByteArray& l : lines)
            QVERIFY(l.endsWith('\r'));
        QCOMPARE(lines[0], QByteArray("0x0A\r"));
        QCOMPARE(lines[1], QByteArray("0xFF\r"));
        const QByteArray block = dumpBlock(QByteArray("\x0A\xFF", 2));
        for (int i = 2; i < 8192; ++i)
            QCOMPARE(lines[i],
                     "0x" + QByteArray::number(uint8_t(block[i]), 16).toUpper().rightJustified(2, '0') +
                         "\r");
        QCOMPARE(lines.mid(8192), (QList<QByteArray>{"XA 1\r", "RX 0A FF\r", "?\r"}));
    }

    // Two dumps in the same second: the second replaces the first.
    void dumpReplaces() {
        const QDateTime at(QDate(2024, 5, 6), QTime(7, 8, 9));
        unitAnswers({{"XA", {"first", "?"}}}, {{"XB", dumpBlock("A")}});
        QCOMPARE(int(dumpBuffer(*usb, dir.path(), {}, at).end), int(DumpEnd::Done));
        unitAnswers({{"XA", {"second", "?"}}}, {{"XB", dumpBlock("B")}});
        const DumpResult r = dumpBuffer(*usb, dir.path(), {}, at);
        QCOMPARE(int(r.end), int(DumpEnd::Done));
        const QByteArray file = readAll(r.fileName);
        QVERIFY(file.startsWith("0x42\r\n"));
        QVERIFY(file.endsWith("\r\nsecond\r\n?\r\n"));
        QVERIFY(!file.contains("first"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("20240506070809")).size(), 1);
    }

    // A failed dump leaves no file (and an older one of the same name as it was).
    void dumpFailures_data() {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<bool>("badFolder");
        QTest::addColumn<int>("end");
        using L = QList<QByteArray>;
        QTest::newRow("no block") << QByteArray() << L{"?"} << false << int(DumpEnd::NoBlock);
        QTest::newRow("short block") << QByteArray(8191, 'x') << L{"?"} << false << int(DumpEnd::NoBlock);
        QTest::newRow("list cut") << dumpBlock("") << L{"XA 1"} << false << int(DumpEnd::ListCut);
        QTest::newRow("folder missing") << dumpBlock("") << L{"?"} << true << int(DumpEnd::WriteFailed);
    }

    void dumpFailures() {
        QFETCH(QByteArray, block);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(bool, badFolder);
        QFETCH(int, end);
        QTemporaryDir own;
        const QString folder = badFolder ? own.filePath(QStringLiteral("none")) : own.path();
        unitAnswers({{"XA", lines}}, {{"XB", block}});
        QElapsedTimer t;
        t.start();
        const DumpResult r = dumpBuffer(*usb, folder, {}, QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        QCOMPARE(int(r.end), end);
        QVERIFY(!r.message.isEmpty());
        QVERIFY(t.elapsed() < 2000);
        QVERIFY(QDir(own.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
