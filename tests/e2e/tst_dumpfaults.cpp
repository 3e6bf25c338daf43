// The buffer dump end to end: the dump procedure on the tty backend against kestrova-unit on a
// pseudo-terminal, once per fault of the unit. Every run ends by itself; the dump file exists only when the
// block and the whole list came, and then holds one line per byte of the block and the list after it.
#include "SharedFlags.h"
#include "UnitProcess.h"

#include "Diagnostics.h"
#include "FtdiUSB.h"
#include "OpenSequence.h"

Q_DECLARE_METATYPE(DumpEnd)

class TestDumpFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(e2e::unitProgram()), qPrintable(e2e::unitProgram()));
        registerLinkBackends();
    }
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = e2e::kShortWaitMs;
    }
    void cleanup() { linkSettings() = LinkSettings(); }

    void faults_data() {
        QTest::addColumn<QStringList>("unitArgs");
        QTest::addColumn<DumpEnd>("end");
        // "XB" is the first command line, "XA" the second.
        QTest::newRow("no fault") << QStringList{} << DumpEnd::Done;
        QTest::newRow("cable pulled before the list")
            << QStringList{"--fault", "pull-cable=1"} << DumpEnd::ListCut;
        QTest::newRow("stall before the block") << QStringList{"--fault", "stall=0"} << DumpEnd::NoBlock;
        QTest::newRow("stall before the list") << QStringList{"--fault", "stall=1"} << DumpEnd::ListCut;
        QTest::newRow("over-long list line") << QStringList{"--fault", "long-reply=0"} << DumpEnd::Done;
        QTest::newRow("NUL in a list line") << QStringList{"--fault", "nul-reply=0"} << DumpEnd::Done;
    }

    void faults() {
        QFETCH(QStringList, unitArgs);
        QFETCH(DumpEnd, end);
        e2e::UnitProcess unit;
        QVERIFY(unit.start(unitArgs));
        linkSettings().deviceAddress = unit.address().toStdString();
        QTemporaryDir folder;
        QStringList shown;
        DumpResult r;
        {
            TFtdiUSB usb;
            QCOMPARE(openUnitDevice(usb), OpenOutcome::Accepted);
            QElapsedTimer t;
            t.start();
            r = dumpBuffer(usb, folder.path(), [&shown](const QString& line) { shown << line; });
            QVERIFY2(t.elapsed() < 30000, "the dump did not end in time");
        }
        QCOMPARE(r.end, end);
        if (end != DumpEnd::Done) {
            QVERIFY(!r.message.isEmpty());
            QCOMPARE(e2e::filesIn(folder.path()), QStringList());
            return;
        }
        QCOMPARE(e2e::filesIn(folder.path()), QStringList{QFileInfo(r.fileName).fileName()});
        QFile f(QDir(folder.path()).filePath(QFileInfo(r.fileName).fileName()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        QVERIFY(data.endsWith("\r\n") && data.count('\n') == data.count("\r\n"));
        const QList<QByteArray> lines = data.chopped(2).split('\n');
        QVERIFY(lines.size() > 8192);
        for (int i = 0; i < 8192; ++i)
            QVERIFY2(lines[i].size() == 5 && lines[i].startsWith("0x"), lines[i].constData());
        QVERIFY(lines.last().startsWith("?"));
        for (const QByteArray& line : lines)
            QVERIFY(line.size() <= ReplyLineMax + 1);
    }
};

QTEST_GUILESS_MAIN(TestDumpFaults)
#include "tst_dumpfaults.moc"
