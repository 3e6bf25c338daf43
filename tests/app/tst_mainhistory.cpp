// The measurement history transfer from the main window against the virtual unit.
#include "Flags.h"
#include "LinkSettings.h"
#include "MainFixture.h"
#include "SimLinkPace.h"
#include "VirtualUnit.h"

#include <QDate>
#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kDone = QStringLiteral("計測データ転送が完了しました");
const QString kStopped = QStringLiteral("計測データ転送を中断しました");
const QString kSetTransfer = QStringLiteral("本体画面を「計測データ転送」に設定してください");
const QString kDemo = QStringLiteral("本体がデモモード状態であるため計測データ転送を中断しました");
const QString kError = QStringLiteral("本体がエラー状態であるため計測データ転送を中断しました");
const QString kUsbError =
    QStringLiteral("USB通信にエラーが発生しました。表示ユニットの電源およびUSBケーブルの接続を確認した"
                   "後、ソフトウェアを再起動してください");
const QString kNotHere = QStringLiteral("この場所は選択できません");
} // namespace

class TestHistoryWindow : public QObject {
    Q_OBJECT
    MainFixture f;

    static QStringList csvFiles(const QString& dir) {
        return QDir(dir).entryList({"*.csv"}, QDir::Files, QDir::Name);
    }

private Q_SLOTS:
    void initTestCase() { MainFixture::setUpProgram(); }
    // The wait comes first, so that no transfer is still running when its window is destroyed.
    // Boxes and unused answers are dropped because the fixture is shared by all rows.
    void cleanup() {
        MainFixture::waitTransferEnd();
        f.window.reset();
        f.dialogs.boxes.clear();
        f.dialogs.answers.clear();
    }

    void transfer_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("param");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QStringList>("kinds"); // files written: 日間 hourly, 月間 daily, 年間 monthly
        QTest::addColumn<QList<QByteArray>>("tail"); // the commands after the last record request
        const QStringList all{"年間", "日間", "月間"};
        using L = QList<QByteArray>;
        const L closed{"A0", "DM"}, none;
        QTest::newRow("complete") << "" << 0 << QStringList{kDone} << true << all << closed;
        QTest::newRow("X at the first hourly slot")
            << "X" << 0 << QStringList{kSetTransfer} << true << QStringList() << none;
        QTest::newRow("X after some hourly data")
            << "X" << 700 << QStringList{kSetTransfer} << true << QStringList{"日間"} << none;
        QTest::newRow("X in the daily stage")
            << "X" << 800 << QStringList{kUsbError} << false << QStringList() << none;
        QTest::newRow("error state") << "E" << 10 << QStringList{kError} << true << QStringList() << closed;
        QTest::newRow("demo mode") << "S" << 10 << QStringList{kDemo} << false << QStringList() << none;
        // The window's end of a list out of order: offline, the unit left as it is (no "A0", no "DM").
        QTest::newRow("daily record out of order")
            << "order" << 900 << QStringList{kUsbError} << false << QStringList{"日間"} << none;
        QTest::newRow("stop in the daily stage")
            << "stop" << 0 << QStringList{kStopped} << true << QStringList{"日間", "月間"} << L{"X", "DM"};
    }
    void transfer() {
        QFETCH(QString, fault);
        QFETCH(int, param);
        QFETCH(QStringList, boxes);
        QFETCH(bool, online);
        QFETCH(QStringList, kinds);
        QFETCH(QList<QByteArray>, tail);
        QTemporaryDir dir;
        TfrmMain* w = f.start("sim", false);
        VirtualUnit& unit = MainFixture::unit();
        unit.setMode(ScreenMode::DataTransfer);
        // Every slot holds a record, so each stage has data.
        unit.setHistoryLastDay(QDate::currentDate());
        if (fault == "X") unit.injectFault(UnitFault::HistoryX, param);
        if (fault == "E") unit.injectFault(UnitFault::HistoryE, param);
        if (fault == "S") unit.injectFault(UnitFault::HistoryS, param);
        if (fault == "order") unit.injectFault(UnitFault::HistoryOutOfOrder, param);
        if (fault == "stop") {
            // The caption moves on at slot 903, in the daily stage: press stop there.
            connect(w, &QWidget::windowTitleChanged, w, [w](const QString& t) {
                if (t.startsWith(QStringLiteral("70 "))) w->spdBtnStopClick();
            });
        }
        unit.clearReceivedLines();
        f.dialogs.folders = {dir.path()};
        w->spdBtnUploadClick();
        QVERIFY(MainFixture::waitTransferEnd(30000));
        QCOMPARE(f.dialogs.texts(), boxes);
        QCOMPARE(f.dialogs.lastFolderTitle, QStringLiteral("フォルダを指定してください"));
        QCOMPARE(w->Online == 1, online);
        QStringList written;
        for (const QString& name : csvFiles(dir.path()))
            written << name.mid(8, 2);
        QStringList expected = kinds;
        std::sort(expected.begin(), expected.end());
        std::sort(written.begin(), written.end());
        QCOMPARE(written, expected);
        const auto afterRecords = [&unit] {
            QList<QByteArray> lines = unit.receivedLines();
            while (!lines.isEmpty() && !(lines.first().size() == 4 && lines.first().startsWith('N')))
                lines.removeFirst(); // the screen checks before the transfer
            qsizetype last = lines.size();
            while (last > 0 && !(lines[last - 1].size() == 4 && lines[last - 1].startsWith('N')))
                --last;
            return lines.mid(last);
        };
        QTRY_COMPARE(afterRecords(), tail);
        // No temporary file is left beside the CSV files.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), kinds.size());
        if (fault.isEmpty()) {
            // A real CSV reader takes the files: CP932 text, 11, 10 and 9 columns.
            QProcess py;
            py.start("python3", {QFINDTESTDATA("csvcheck.py"), dir.path()});
            QVERIFY(py.waitForFinished(30000));
            QCOMPARE(py.readAllStandardOutput().trimmed(), QByteArray("ok"));
        }
    }

    // The window closed while the records come in: the job stops with its "X", the completion says nothing,
    // and the close sends its own "X", the transfer's "DM" at once and "K".
    void closeDuringTransfer() {
        QTemporaryDir dir;
        // The slow link is set for the opening alone and put back right after start, so later
        // tests open a fast one.
        setSimLinkModel({1, 0}); // a link like the unit's: the transfer lasts long enough to close during it
        TfrmMain* w = f.start("sim", false);
        setSimLinkModel({});
        VirtualUnit& unit = MainFixture::unit();
        unit.setMode(ScreenMode::DataTransfer);
        unit.setHistoryLastDay(QDate::currentDate());
        unit.clearReceivedLines();
        f.dialogs.folders = {dir.path()};
        w->spdBtnUploadClick();
        // Progress above zero shows that the transfer is under way. Closing earlier could miss the
        // state under test.
        QVERIFY(QTest::qWaitFor([w] { return w->ProgressPercent > 0; }, 20000));
        QSignalSpy closed(w, &TfrmMain::closed);
        QVERIFY(w->close());
        QCOMPARE(closed.count(), 1);
        // Checked straight after close() without waiting: the close must not return while the job
        // still runs.
        QCOMPARE(TransferRunning.load(), uint8_t(0));
        QCOMPARE(f.dialogs.texts(), QStringList());
        // The virtual unit takes the last lines in after the link's latency.
        QTRY_COMPARE(f.lines().mid(f.lines().size() - 4), (QList<QByteArray>{"X", "X", "DM", "K"}));
        QVERIFY(f.lines().contains("N000") && !f.lines().contains("N50A")); // closed during it
    }

    void checksBeforeStarting_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("photo-frame screen") << "photo" << QStringList{kSetTransfer};
        QTest::newRow("folder browser cancelled") << "cancel" << QStringList();
        QTest::newRow("folder that does not exist") << "missing" << QStringList{kNotHere};
    }
    void checksBeforeStarting() {
        QFETCH(QString, setup);
        QFETCH(QStringList, boxes);
        TfrmMain* w = f.start("sim", false);
        MainFixture::unit().setMode(setup == "photo" ? ScreenMode::PhotoFrame : ScreenMode::DataTransfer);
        f.dialogs.folders = {setup == "missing" ? QStringLiteral("/nonexistent/kestrova") : QString()};
        w->spdBtnUploadClick();
        QCOMPARE(f.dialogs.texts(), boxes);
        QCOMPARE(TransferRunning.load(), uint8_t(0));
        QCOMPARE(w->Online, uint8_t(1));
        QCOMPARE(w->traceMemo()->toPlainText().split('\n').last(),
                 setup == "photo" ? QStringLiteral("0") : QStringLiteral("1"));
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_mainhistory.moc"
