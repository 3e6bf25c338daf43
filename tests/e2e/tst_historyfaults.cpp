// The history transfer end to end: kestrova-cli against kestrova-unit on a pseudo-terminal, once per fault
// of the unit. Every run ends by itself with its message and exit status; the folder then holds exactly the
// files the outcome allows, each complete (both header lines, every line ended by CR LF), and nothing else.
#include "UnitProcess.h"

#include "Cp932.h"
#include "HistoryFiles.h"

namespace {

const QString kDone = QStringLiteral("計測データ転送が完了しました");
const QString kUsbError = QStringLiteral("USB通信にエラーが発生しました");
const QString kBusy = QStringLiteral("本体がビジー状態です。30秒後に再度操作してください。");
const QString kWrongUnit = QStringLiteral("本体のUSBIDが正しくないためソフトウェアを起動できません");
const QString kSetTransfer = QStringLiteral("本体画面を「計測データ転送」に設定してください");
const QString kInError = QStringLiteral("本体がエラー状態であるため計測データ転送を中断しました");
const QString kInDemo = QStringLiteral("本体がデモモード状態であるため計測データ転送を中断しました");

// A whole file as writeHistoryFile leaves it: the kind's two header lines, then data lines, all CR LF.
bool complete(const QString& path, HistoryKind kind, QString* why) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return *why = QStringLiteral("cannot read"), false;
    const QByteArray data = f.readAll();
    QByteArray header;
    for (const QString& line : historyHeaderLines(kind))
        header += toCp932(line).value_or(QByteArray()) + "\r\n";
    if (!data.startsWith(header)) return *why = QStringLiteral("header"), false;
    if (data.size() == header.size()) return *why = QStringLiteral("no data line"), false;
    if (!data.endsWith("\r\n") || data.count('\n') != data.count("\r\n"))
        return *why = QStringLiteral("line ends"), false;
    return true;
}

} // namespace

class TestHistoryFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(e2e::unitProgram()), qPrintable(e2e::unitProgram()));
        QVERIFY2(QFileInfo::exists(e2e::cliProgram()), qPrintable(e2e::cliProgram()));
        registerLinkBackends();
    }

    void faults_data() {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<bool>("here"); ///< in-process with short waits: the unit falls silent
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("files");   ///< how many of the three files: the first n kinds
        QTest::addColumn<bool>("closed"); ///< the unit received "DM"

        QTest::newRow("no fault") << QStringList{} << false << 0 << kDone << 3 << true;
        QTest::newRow("cable pulled mid-transfer")
            << QStringList{"pull-cable=600"} << false << 3 << kUsbError << 0 << false;
        QTest::newRow("stall mid-transfer")
            << QStringList{"stall=600"} << true << 3 << kUsbError << 0 << false;
        // A record run on by 1,200 "#" is kept in its file as the unit sent it, and counted as malformed.
        QTest::newRow("over-long record") << QStringList{"long-reply=300"} << false << 1
                                          << QStringLiteral("件が正しくありません") << 3 << true;
        // The record cut at its NUL has no date: told as such (a data fault: 1), and the unit is taken out of
        // its transfer mode.
        QTest::newRow("NUL in a record")
            << QStringList{"nul-reply=300"} << false << 1
            << QStringLiteral("件目の記録「2」は日付を読み取れません") << 0 << true;
        QTest::newRow("wrong identity")
            << QStringList{"wrong-identity"} << false << 3 << kWrongUnit << 0 << false;
        QTest::newRow("busy") << QStringList{"busy=1"} << false << 1 << kBusy << 0 << false;
        // A script gets all the files or none.
        QTest::newRow("screen left mid-transfer")
            << QStringList{"history-x=700"} << false << 1 << kSetTransfer << 0 << false;
        QTest::newRow("error state") << QStringList{"history-e=800"} << false << 1 << kInError << 0 << true;
        QTest::newRow("demo mode") << QStringList{"history-s=800"} << false << 1 << kInDemo << 0 << false;
        // Told as what it is, a data fault, not as a USB error; the unit is taken out of its transfer mode.
        QTest::newRow("record out of order") << QStringList{"history-out-of-order=100"} << false << 1
                                             << QStringLiteral("件目の記録「") << 0 << true;
    }

    void faults() {
        QFETCH(QStringList, fault);
        QFETCH(bool, here);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(int, files);
        QFETCH(bool, closed);

        QStringList unitArgs{"--mode", "data"};
        for (const QString& f : fault)
            unitArgs << "--fault" << f;
        e2e::UnitProcess unit;
        QVERIFY(unit.start(unitArgs));
        QTemporaryDir folder;
        const QStringList args{"history", folder.path()};
        const e2e::CliRun run = here ? e2e::runHere(unit.address(), args, folder.path())
                                     : e2e::runProgram(unit.address(), args, folder.path());
        QVERIFY2(run.ended, qPrintable(QStringLiteral("hung; said: ") + run.err));
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // The unit may take the program's last lines in after the program has ended.
        if (closed)
            QTRY_VERIFY(unit.received("DM"));
        else
            QVERIFY(!unit.received("DM"));

        // Exactly the files the outcome allows, each whole; no temporary file is left behind.
        const QString stamp = historyDateStamp(QDate::currentDate());
        QStringList expected;
        for (int k = 0; k < files; ++k)
            expected << historyFileName(HistoryKind(k), stamp);
        expected.sort();
        QCOMPARE(e2e::filesIn(folder.path()), expected);
        for (int k = 0; k < files; ++k) {
            QString why;
            const QString path = QDir(folder.path()).filePath(historyFileName(HistoryKind(k), stamp));
            QVERIFY2(complete(path, HistoryKind(k), &why), qPrintable(path + ": " + why));
        }
    }
};

QTEST_GUILESS_MAIN(TestHistoryFaults)
#include "tst_historyfaults.moc"
