// The main window against the virtual unit: start paths, activation, the photo slots, close.
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "MainFixture.h"
#include "MainWindowTesting.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"
#include "VirtualUnit.h"

#include "CloseGuard.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const QString kSetEither =
    QStringLiteral("本体画面を「フォトフレーム」または「計測データ転送」に設定してください");
const QString kSetPhoto = QStringLiteral("本体画面を「フォトフレーム」に設定してください");
const QString kBusy = QStringLiteral("本体がビジー状態です。30秒後に再度操作してください。");
const QString kTimeout = QStringLiteral("USB通信がタイムアウトしました。処理を中断します");
const QString kWrongId = QStringLiteral("本体のUSBIDが正しくないためソフトウェアを起動できません");
const QString kUsbError =
    QStringLiteral("USB通信にエラーが発生しました。表示ユニットの電源およびUSBケーブルの接続を確認した"
                   "後、ソフトウェアを再起動してください");
const QString kConnect = QStringLiteral("本体と接続してください");

// A plain picture of 640 by 360 in one colour. The tests here ask only whether a slot is occupied,
// so its content does not matter.
QImage photo(QColor c) {
    QImage img(640, 360, QImage::Format_RGB32);
    img.fill(c);
    return img;
}
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
    MainFixture f;

    // Reads the occupancy off the widgets: each slot has a picture for "photo" and one for "no
    // photo". isHidden is used because isVisible is false for every child while the window itself
    // is not shown.
    QList<bool> shownOccupancy() {
        QList<bool> r;
        for (int n = 0; n < 4; ++n) {
            const bool photo = !f.window->slotPicture(n, true)->isHidden();
            // Equal values mean that both pictures show or neither does. The empty list returned
            // then can't match an expected list of four, so the caller's comparison fails.
            if (photo == !f.window->slotPicture(n, false)->isHidden()) return {}; // exactly one may show
            r << photo;
        }
        return r;
    }

private Q_SLOTS:
    void initTestCase() { MainFixture::setUpProgram(); }
    // The window goes before the next test changes the unit. Boxes and leftover answers would
    // otherwise count in the next row.
    void cleanup() {
        f.window.reset();
        f.dialogs.boxes.clear();
        f.dialogs.answers.clear();
    }

    void startPaths_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("occupancyRead");
        QTest::newRow("photo frame") << "photo" << true << QStringList() << true;
        QTest::newRow("data transfer") << "data" << true << QStringList() << true;
        QTest::newRow("neither") << "neither" << true << QStringList{kSetEither} << false;
        QTest::newRow("busy") << "busy" << true << QStringList{kBusy} << false;
        QTest::newRow("time-out") << "stall" << true << QStringList{kTimeout} << false;
        QTest::newRow("no device") << "none" << false << QStringList() << false;
        QTest::newRow("wrong identity") << "wrongid" << false << QStringList{kWrongId} << false;
    }
    void startPaths() {
        QFETCH(QString, setup);
        QFETCH(bool, online);
        QFETCH(QStringList, boxes);
        QFETCH(bool, occupancyRead);
        // The unit's state is set before the window opens it.
        f.window.reset();
        MainFixture::unit().reset();
        MainFixture::unit().setSlotPhoto(1, photo(Qt::red));
        MainFixture::unit().setSlotPhoto(4, photo(Qt::blue));
        const QMap<QString, ScreenMode> modes = {{"photo", ScreenMode::PhotoFrame},
                                                 {"data", ScreenMode::DataTransfer},
                                                 {"neither", ScreenMode::Neither}};
        resetSharedFlags();
        linkSettings().deviceAddress = setup == "none" ? "tty:/nonexistent/ttyUSB9" : "sim";
        MainFixture::unit().setMode(modes.value(setup, ScreenMode::PhotoFrame));
        if (setup == "busy") MainFixture::unit().injectFault(UnitFault::Busy, 0);
        if (setup == "stall") MainFixture::unit().injectFault(UnitFault::Stall, 0);
        if (setup == "wrongid") MainFixture::unit().injectFault(UnitFault::WrongIdentity, 0);
        f.window = std::make_unique<TfrmMain>();
        if (setup == "wrongid") {
            QCOMPARE(OpenResult.load(), -1);
        } else {
            f.window->show();
        }
        QCOMPARE(f.window->Online == 1, online);
        QCOMPARE(f.dialogs.texts(), boxes);
        for (const RecordedBox& b : f.dialogs.boxes)
            QCOMPARE(b.caption, QStringLiteral("Kestrova"));
        QCOMPARE(f.lines().contains("E"), occupancyRead);
        QCOMPARE(f.window->testing().connectionState()->text(),
                 online ? QStringLiteral("オンライン") : QStringLiteral("オフライン"));
        if (occupancyRead) QCOMPARE(shownOccupancy(), (QList<bool>{true, false, false, true}));
        if (online) {
            // What the online state enabled stays enabled, whatever the first exchange said.
            QVERIFY(f.window->testing().openButton()->isEnabled());
            QVERIFY(f.window->testing().historyCopyButton()->isEnabled());
            QVERIFY(f.window->testing().toolMenu()->menuAction()->isVisible() == false);
        }
        QVERIFY(f.window->testing().forDemoBox()->isHidden());
    }

    void activationRetriesUntilCancel() {
        f.start("tty:/nonexistent/ttyUSB9");
        f.dialogs.answers = {MsgAnswer::Retry, MsgAnswer::Cancel};
        f.window->FormActivate();
        QCOMPARE(f.dialogs.texts(), (QStringList{kConnect, kConnect}));
        QCOMPARE(f.dialogs.boxes.first().buttons, MsgButtons::RetryCancel);
        QCOMPARE(f.window->Online, uint8_t(0));
        for (const QString& name : TfrmMain::ButtonNames)
            QVERIFY(!f.window->buttonByName(name)->isEnabled());
        // Offline, what needs the unit is off; the history and 終了 stay with the user.
        QVERIFY(!f.window->testing().openItem()->isEnabled());
        QVERIFY(f.window->testing().fileMenu()->menuAction()->isEnabled());
        QVERIFY(f.window->testing().historyItem()->isEnabled() &&
                f.window->testing().exitItem()->isEnabled());
        // The unit is plugged in: Retry brings the window online, without the first exchange.
        linkSettings().deviceAddress = "sim";
        f.dialogs.boxes.clear();
        f.window->FormActivate();
        QCOMPARE(f.window->Online, uint8_t(1));
        QVERIFY(f.dialogs.boxes.isEmpty());
        QVERIFY(!f.lines().contains("A0"));
        QVERIFY(f.window->testing().memoryInfoButton()->isEnabled());
    }

    // The rules for the reply to "E": the list needs five items, of which the first four are the
    // slots and the fifth changes nothing on screen. Quotes and blanks around an item are dropped,
    // and an empty item reads as a free slot. With a wrong number of items the slots stay as they
    // were and a box asks the user to wait.
    void occupancyList_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<bool>>("shown");
        QTest::addColumn<QStringList>("boxes");
        const QList<bool> none{false, false, false, false};
        QTest::newRow("five items") << QByteArray("1,0,0,1,5") << QList<bool>{true, false, false, true}
                                    << QStringList();
        QTest::newRow("four items") << QByteArray("1,0,0,1") << none
                                    << QStringList{QStringLiteral("通信が復帰するまでお待ちください")};
        QTest::newRow("quoted and blanks")
            << QByteArray("\"1\", 1 ,\t0,\"0\",4") << QList<bool>{true, true, false, false} << QStringList();
        QTest::newRow("empty item") << QByteArray("1,,1,0,2") << QList<bool>{true, false, true, false}
                                    << QStringList();
        // The comma at the end opens an empty fifth item, which is enough to make the list
        // complete.
        QTest::newRow("trailing comma")
            << QByteArray("0,1,0,1,") << QList<bool>{false, true, false, true} << QStringList();
        // The blank between the two ones separates them, so this reply has six items and is
        // refused like the one with four.
        QTest::newRow("blank splits an item")
            << QByteArray("1 1,0,0,1,5") << none
            << QStringList{QStringLiteral("通信が復帰するまでお待ちください")};
        QTest::newRow("refused") << QByteArray("X") << none << QStringList{kSetEither};
    }
    void occupancyList() {
        QFETCH(QByteArray, reply);
        QFETCH(QList<bool>, shown);
        QFETCH(QStringList, boxes);
        f.window.reset();
        resetSharedFlags();
        // A scripted driver replaces the virtual unit here, because the unit would build its own
        // well-formed reply and these rows need exact bytes.
        auto drv = std::make_unique<ScriptedDriver>();
        // Only a write ending in "E" and a carriage return is answered. The reply is captured by
        // value, so the handler doesn't depend on the row's variable.
        drv->onWrite = [reply](ScriptedDriver& d, const QByteArray& bytes) {
            if (bytes.endsWith("E\r")) d.feed(reply + "\r\n");
        };
        // The driver's handler is set before this line because the move leaves drv empty. The
        // window is built afterwards and finds the device already in place, so it starts online.
        UsbDevice = new TFtdiUSB(std::move(drv));
        f.window = std::make_unique<TfrmMain>();
        QCOMPARE(f.window->Online, uint8_t(1));
        // A refusal "X" still counts as success here, though it brings a box. A list with the
        // wrong number of items is what makes the call return false.
        QVERIFY(f.window->RefreshMemoryInfo() == (boxes.isEmpty() || reply == "X"));
        QCOMPARE(f.dialogs.texts(), boxes);
        QCOMPARE(shownOccupancy(), shown);
    }

    void selectSlotSendsView_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<bool>("deleteEnabled");
        QTest::newRow("slot 3 with a photo") << 2 << QByteArray("V2") << true;
        QTest::newRow("empty slot 1") << 0 << QByteArray("V9") << false;
    }
    void selectSlotSendsView() {
        QFETCH(int, slot);
        QFETCH(QByteArray, view);
        QFETCH(bool, deleteEnabled);
        TfrmMain* w = f.start("sim", false);
        MainFixture::unit().setSlotPhoto(3, photo(Qt::green));
        MainFixture::unit().clearReceivedLines();
        w->SelectSlot(slot);
        QCOMPARE(f.lines(), (QList<QByteArray>{"E", view}));
        QCOMPARE(w->SelectedSlot, slot);
        QCOMPARE(w->TargetSlot, slot + 1);
        QVERIFY(w->slotMark(slot)->isVisible() || !w->isVisible());
        QVERIFY(!w->slotMark(slot)->isHidden());
        QCOMPARE(w->testing().deleteButton()->isEnabled(), deleteEnabled);
        QCOMPARE(AwaitingReply.load(), uint8_t(0));
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    void slotFailures_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("online");
        QTest::newRow("view refused off the photo screen") << "neither" << QStringList{kSetPhoto} << true;
        QTest::newRow("unit stops answering after E") << "stall" << QStringList{kSetPhoto} << true;
        QTest::newRow("cable pulled") << "pull" << QStringList{kUsbError} << false;
        QTest::newRow("transfer running: nothing") << "running" << QStringList() << true;
    }
    void slotFailures() {
        QFETCH(QString, setup);
        QFETCH(QStringList, boxes);
        QFETCH(bool, online);
        TfrmMain* w = f.start("sim", false);
        MainFixture::unit().clearReceivedLines();
        if (setup == "neither") MainFixture::unit().setMode(ScreenMode::Neither);
        if (setup == "stall") MainFixture::unit().injectFault(UnitFault::Stall, 1);
        if (setup == "pull") MainFixture::unit().injectFault(UnitFault::PullCable, 0);
        if (setup == "running") TransferRunning = 1;
        w->SelectSlot(1);
        TransferRunning = 0;
        QCOMPARE(f.dialogs.texts(), boxes);
        QCOMPARE(w->Online == 1, online);
        QVERIFY(w->slotMark(1)->isHidden() || setup == "pull");
        if (setup == "running") QVERIFY(f.lines().isEmpty());
        if (!boxes.isEmpty() && boxes.first() == kSetPhoto)
            QVERIFY(!w->testing().deleteButton()->isEnabled());
    }

    void deleteFourthSlot() {
        TfrmMain* w = f.start("sim", false);
        MainFixture::unit().setSlotPhoto(4, photo(Qt::yellow));
        w->SelectSlot(3);
        MainFixture::unit().clearReceivedLines();
        f.dialogs.answers = {MsgAnswer::Yes};
        w->spdBtnDelClick();
        QCOMPARE(f.lines(), (QList<QByteArray>{"A1", "H4", "E"}));
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes.first().icon, MsgIcon::Question);
        QVERIFY(!MainFixture::unit().slotOccupied(4));
        QVERIFY(w->slotPicture(3, true)->isHidden());
        QVERIFY(!w->testing().deleteButton()->isEnabled());
    }

    // The rows follow the order of the checks: a slot must be selected, the user must say Yes, and
    // only then is the unit's screen asked with "A1". A refusal at one step means nothing later is
    // sent.
    void deleteRefusals_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::newRow("nothing selected")
            << "none" << QStringList{QStringLiteral("削除する画像を選択してください")} << QList<QByteArray>();
        QTest::newRow("answered No") << "no"
                                     << QStringList{QStringLiteral("この画像を削除してもよろしいですか")}
                                     << QList<QByteArray>();
        QTest::newRow("unit on the transfer screen")
            << "data" << QStringList{QStringLiteral("この画像を削除してもよろしいですか"), kSetPhoto}
            << QList<QByteArray>{"A1"};
    }
    void deleteRefusals() {
        QFETCH(QString, setup);
        QFETCH(QStringList, boxes);
        QFETCH(QList<QByteArray>, sent);
        TfrmMain* w = f.start("sim", false);
        MainFixture::unit().setSlotPhoto(2, photo(Qt::cyan));
        if (setup != "none") w->SelectSlot(1);
        MainFixture::unit().clearReceivedLines();
        // The screen changes after the slot has been selected, since selecting needs the photo
        // screen.
        if (setup == "data") MainFixture::unit().setMode(ScreenMode::DataTransfer);
        f.dialogs.answers = {setup == "no" ? MsgAnswer::No : MsgAnswer::Yes};
        w->spdBtnDelClick();
        QCOMPARE(f.dialogs.texts(), boxes);
        QCOMPARE(f.lines(), sent);
        QVERIFY(MainFixture::unit().slotOccupied(2));
    }

    void idleEnablesDeleteBySelectedSlot() {
        TfrmMain* w = f.start("sim", false);
        w->SelectedSlot = 2;
        w->slotPicture(2, true)->show();
        w->SetIdle(true);
        QVERIFY(w->testing().deleteButton()->isEnabled());
        QVERIFY(!w->testing().stopButton()->isEnabled());
        w->slotPicture(2, true)->hide();
        w->SetIdle(true);
        QVERIFY(!w->testing().deleteButton()->isEnabled());
        w->SetIdle(false);
        QCOMPARE(w->windowTitle(), QStringLiteral("0 %完了"));
        QVERIFY(w->testing().stopButton()->isEnabled());
    }

    // Once HistoryComplete is set, a press on stop must leave no trace, or a finished transfer
    // would be reported as stopped. With the flag at 0 the same press sets both stop flags.
    void stopIgnoredOnceHistoryIsComplete() {
        TfrmMain* w = f.start("sim", false);
        TransferRunning = 1;
        HistoryComplete = 1;
        w->spdBtnStopClick();
        QCOMPARE(StopRequested.load(), uint8_t(0));
        QCOMPARE(w->StopPressed.load(), uint8_t(0));
        HistoryComplete = 0;
        w->spdBtnStopClick();
        QCOMPARE(StopRequested.load(), uint8_t(1));
        QCOMPARE(w->StopPressed.load(), uint8_t(1));
        // Put back by hand, since no worker is there to clear it before the window is destroyed.
        TransferRunning = 0;
    }

    void closeSendsK() {
        TfrmMain* w = f.start();
        MainFixture::unit().clearReceivedLines();
        QSignalSpy closed(w, &TfrmMain::closed);
        QVERIFY(w->close());
        QCOMPARE(closed.count(), 1);
        // The comparison covers all lines since the clearing, so an idle close sends "K" and
        // nothing else. It is retried because the unit takes the line in a little later.
        QTRY_COMPARE(f.lines(), (QList<QByteArray>{"K"}));
    }

    void closeHeldWhileAJobRuns() {
        TfrmMain* w = f.start();
        QSignalSpy closed(w, &TfrmMain::closed);
        {
            // While the guard lives, close() is refused but remembered. When the block ends the
            // window closes by itself, without a second call, and the closed signal comes once.
            CloseGuard job;
            QVERIFY(!w->close());
            QCOMPARE(closed.count(), 0);
        }
        QTRY_COMPARE(closed.count(), 1);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
