// The photo download from the main window against the virtual unit, and the close during it.
#include "BoxFilter.h"
#include "Flags.h"
#include "LinkSettings.h"
#include "MainFixture.h"
#include "MainWindowTesting.h"
#include "PixelStream.h"
#include "SimLinkPace.h"
#include "ThDL.h"
#include "UnitColours.h"
#include "VirtualUnit.h"
#include "WireBytes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kAsk = QStringLiteral("ダウンロードを開始してもよろしいですか");
const QString kDone = QStringLiteral("ダウンロードが完了しました");
const QString kFailed = QStringLiteral("ダウンロードに失敗しました。本体の処理が復帰するまでお待ちください");
const QString kStopped = QStringLiteral("ダウンロードを中断しました");
const QString kSetPhoto = QStringLiteral("本体画面を「フォトフレーム」に設定してください");
const QString kBusy = QStringLiteral("本体がビジー状態です。30秒後に再度操作してください。");
const QString kNotConfirmed = QStringLiteral("本体に画像が保存されたことを確認できませんでした。表示ユニット"
                                             "の電源およびUSBケーブルの接続を確認してください");
const QString kNotKept = QStringLiteral(
    "本体に画像が保存されませんでした。本体の処理が復帰してから、もう一度ダウンロードしてください");
const QString kUsbError =
    QStringLiteral("USB通信にエラーが発生しました。表示ユニットの電源およびUSBケーブルの接続を確認した"
                   "後、ソフトウェアを再起動してください");

// A photo whose every region differs, so a wrong crop or fit shows.
QImage testPhoto(int w, int h) {
    // Red grows with x, green with y, and blue mixes both. In the 1280 by 720 photo the pixel
    // (640, 360) is (127, 127, 232): 640 * 255 / 1280 = 127, 360 * 255 / 720 = 127, and 640 ^ 360
    // = 1000, whose low byte is 232.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x ^ y) & 0xFF));
    return img;
}
} // namespace

class TestPhotoDownload : public QObject {
    Q_OBJECT
    MainFixture f;
    // One folder and one photo serve all tests; initTestCase writes the file once and ready()
    // loads it into each new window.
    QTemporaryDir dir;
    QImage source;

    // Opens the window, loads the photo and selects slot 3, then drops the lines and boxes this
    // caused, so a test sees just its own. A photo that can't be loaded gives a null pointer for
    // the caller to check, because QVERIFY can't be used in a method that returns a value.
    TfrmMain* ready(SimLinkModel link = {}) {
        // The link model counts for the opening in start and is put back at once, so a slow link
        // stays with this window.
        setSimLinkModel(link);
        TfrmMain* w = f.start("sim", false);
        setSimLinkModel({});
        if (!w->LoadPhotoFile(dir.filePath("photo.bmp"))) return nullptr;
        w->SelectSlot(2);
        MainFixture::unit().clearReceivedLines();
        f.dialogs.boxes.clear();
        return w;
    }

    // The worker on its own, as the button starts it, for the answers the button's checks keep away.
    static void runWorker(TfrmMain* w) {
        // These are set before the thread starts, so the worker finds a photo job and no stop from
        // an earlier run. Without the button there is no "A1" and no question: the boxes then hold
        // the outcome alone.
        HistoryJob = 0;
        w->StopPressed = 0;
        w->SetIdle(false);
        (new TThDL(w))->start();
    }

private Q_SLOTS:
    void initTestCase() {
        MainFixture::setUpProgram();
        source = testPhoto(1280, 720);
        // BMP stores the pixels without loss, so the photo the window loads equals source exactly.
        QVERIFY(source.save(dir.filePath("photo.bmp"), "BMP"));
    }
    void cleanup() {
        MainFixture::waitTransferEnd();
        f.window.reset();
        f.dialogs.boxes.clear();
        f.dialogs.answers.clear();
    }

    void downloadStoresThePicture_data() {
        QTest::addColumn<bool>("framed");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QPoint>("frame");
        QTest::addColumn<bool>("dither");
        QTest::addColumn<bool>("smooth"); // なめらかに縮小
        QTest::newRow("frame hidden: fitted") << false << 1 << QPoint() << false << true;
        QTest::newRow("frame shown: the part under it") << true << 1 << QPoint(100, 50) << false << true;
        QTest::newRow("frame at 200 %") << true << 2 << QPoint(1333, 777) << false << true;
        QTest::newRow("frame at 50 %: averaged") << true << 0 << QPoint(0, 0) << false << true;
        QTest::newRow("frame at 50 %, dropped") << true << 0 << QPoint(0, 0) << false << false;
        QTest::newRow("frame hidden, dithered") << false << 1 << QPoint() << true << true;
        QTest::newRow("frame at 200 %, dithered") << true << 2 << QPoint(641, 361) << true << true;
        QTest::newRow("frame at 200 %, dropped") << true << 2 << QPoint(641, 361) << false << false;
    }
    void downloadStoresThePicture() {
        QFETCH(bool, framed);
        QFETCH(int, zoom);
        QFETCH(QPoint, frame);
        QFETCH(bool, dither);
        QFETCH(bool, smooth);
        TfrmMain* w = ready();
        QVERIFY(w);
        w->testing().smoothItem()->setChecked(smooth);
        QImage expected = FitPicture(source);
        if (framed) {
            w->ToggleFrame();
            if (zoom != 1) {
                QAction* item = zoom == 2 ? w->testing().zoomItem(200) : w->testing().zoomItem(50);
                item->setChecked(true);
                w->chgScale(item);
                QCOMPARE(w->ZoomCode, zoom);
            }
            w->setFramePos(frame);
            // Reduced and smooth: each pixel the average of the photo pixels under it. Otherwise what the
            // view was built as before: the whole photo stretched, nearest pixel.
            const QSize view = zoom == 2 ? source.size() * 2 : zoom == 0 ? source.size() / 2 : source.size();
            const QRect area(frame, QSize(640, 360));
            expected = zoom == 0 && smooth
                           ? boxFiltered(source, view, area)
                           : source.scaled(view, Qt::IgnoreAspectRatio, Qt::FastTransformation).copy(area);
        }
        w->testing().ditherItem()->setChecked(dither);
        if (dither) expected = ditherToUnitColours(expected);
        f.dialogs.answers = {MsgAnswer::Yes};
        w->spdBtnDLClick();
        QVERIFY(MainFixture::waitTransferEnd());
        QCOMPARE(f.dialogs.texts(), (QStringList{kAsk, kDone}));
        QCOMPARE(f.dialogs.boxes.last().icon, MsgIcon::Information);
        const QList<QByteArray> lines = f.lines();
        QCOMPARE(lines.mid(0, 3), (QList<QByteArray>{"A1", "A1", "D3"}));
        QCOMPARE(lines.mid(3), (QList<QByteArray>{"A0", "DN", "E"}));
        QCOMPARE(MainFixture::unit().slotPhoto(3), wireBytes(expected));
        QCOMPARE(w->Online, uint8_t(1));
        QCOMPARE(w->windowTitle(), QStringLiteral("Kestrova"));
        QVERIFY(!w->slotPicture(2, true)->isHidden());
        QCOMPARE(TransferRunning.load(), uint8_t(0));
        QCOMPARE(SkipRxPurge.load(), uint8_t(0));
    }

    void workerOutcomes_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("stored");
        QTest::newRow("N to D3") << "data" << QStringList{kSetPhoto} << true << false;
        QTest::newRow("no answer to D3") << "stall" << QStringList{kFailed} << true << false;
        // A refusal is the unit's answer: it still speaks, so the window stays online.
        QTest::newRow("5th block refused")
            << "refuse"
            << QStringList{QStringLiteral("本体がブロック5の受信を拒否したため、ダウンロードを中止しました")}
            << true << false;
        QTest::newRow("5th block unanswered") << "drop" << QStringList{kUsbError} << false << false;
    }
    void workerOutcomes() {
        QFETCH(QString, setup);
        QFETCH(QStringList, boxes);
        QFETCH(bool, online);
        QFETCH(bool, stored);
        TfrmMain* w = ready();
        QVERIFY(w);
        VirtualUnit& unit = MainFixture::unit();
        if (setup == "data") unit.setMode(ScreenMode::DataTransfer);
        if (setup == "stall") unit.injectFault(UnitFault::Stall, 0);
        if (setup == "refuse") unit.injectFault(UnitFault::RefuseBlock, 5);
        if (setup == "drop") unit.injectFault(UnitFault::DropBlockReply, 5);
        runWorker(w);
        QVERIFY(MainFixture::waitTransferEnd());
        QCOMPARE(f.dialogs.texts(), boxes);
        QCOMPARE(w->Online == 1, online);
        QCOMPARE(unit.slotOccupied(3), stored);
        QVERIFY(!f.lines().contains("DN"));
        if (online) QCOMPARE(w->windowTitle(), QStringLiteral("Kestrova")); // back to idle
        QCOMPARE(AwaitingReply.load(), uint8_t(0));
    }

    // The completion is told only after the unit has been told to keep the photo ("DN") and the slots
    // re-read.
    void completionToldAfterTheUnitStored_data() {
        QTest::addColumn<QString>("fault"); ///< what happens to the unit once the last block is in
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("icon"); ///< of the first box
        QTest::addColumn<QList<QByteArray>>(
            "linesAtBox"); ///< what the unit had received after "D3" when the first box came
        QTest::addColumn<bool>("online");
        const QList<QByteArray> all{"A0", "DN", "E"};
        QTest::newRow("A0 gives P") << "" << QStringList{kDone} << int(MsgIcon::Information) << all << true;
        QTest::newRow("A0 gives W: screen changed")
            << "busy" << QStringList{kFailed} << int(MsgIcon::Error) << QList<QByteArray>{"A0"} << true;
        QTest::newRow("cable pulled after A0")
            << "cable" << QStringList{kFailed} << int(MsgIcon::Error) << QList<QByteArray>{"A0"} << true;
        // "DN" has no answer: the occupancy after it is what tells the photo stored.
        QTest::newRow("DN ignored") << "ignore-dn" << QStringList{kNotKept} << int(MsgIcon::Warning) << all
                                    << true;
        // The unit took "DN" but fell silent: it may hold the photo, the window cannot tell it stored.
        QTest::newRow("stall at DN") << "stall-dn" << QStringList{kNotConfirmed} << int(MsgIcon::Warning)
                                     << all << true;
        QTest::newRow("cable pulled at DN")
            << "cable-dn" << QStringList{kNotConfirmed, kUsbError} << int(MsgIcon::Warning)
            << QList<QByteArray>{"A0", "DN"} << false;
    }
    void completionToldAfterTheUnitStored() {
        QFETCH(QString, fault);
        QFETCH(QStringList, boxes);
        QFETCH(int, icon);
        QFETCH(QList<QByteArray>, linesAtBox);
        QFETCH(bool, online);
        const bool done = boxes.first() == kDone;
        TfrmMain* w = ready();
        QVERIFY(w);
        VirtualUnit& unit = MainFixture::unit();
        unit.setLineObserver([&unit, fault](const QByteArray& line) {
            if (line == "D3" && fault == "busy") unit.injectFault(UnitFault::Busy, 1);
            if (line == "A0" && fault == "cable") unit.injectFault(UnitFault::PullCable, 0);
            if (line == "DN" && fault == "stall-dn") unit.injectFault(UnitFault::Stall, 0);
            if (line == "DN" && fault == "cable-dn") unit.injectFault(UnitFault::PullCable, 0);
        });
        if (fault == "ignore-dn") unit.injectFault(UnitFault::IgnoreDn, 0);
        QList<QByteArray> seen;
        bool storedAtBox = false;
        f.dialogs.onBox = [&](const RecordedBox&) {
            if (!seen.isEmpty()) return;
            const QList<QByteArray> lines = f.lines();
            seen = lines.mid(lines.indexOf("D3") + 1);
            storedAtBox = unit.slotOccupied(3);
        };
        runWorker(w);
        QVERIFY(MainFixture::waitTransferEnd());
        unit.setLineObserver({});
        f.dialogs.onBox = {};
        QCOMPARE(f.dialogs.texts(), boxes);
        QCOMPARE(int(f.dialogs.boxes.first().icon), icon);
        QCOMPARE(seen, linesAtBox);
        const bool kept = done || (fault.endsWith("-dn") && fault != "ignore-dn"); // DN taken, then silent
        QCOMPARE(storedAtBox, kept);
        QCOMPARE(unit.slotOccupied(3), kept);
        // The slot pictures show what the unit answered after "DN", when it answered.
        if (fault == "" || fault == "ignore-dn") QCOMPARE(w->slotPicture(2, true)->isHidden(), !done);
        QCOMPARE(w->Online == 1, online);
        if (online) QCOMPARE(w->windowTitle(), QStringLiteral("Kestrova"));
    }

    // No answer is prepared because the question must not come: a busy unit ends the action at the
    // first check, before a worker starts.
    void busyAtFirstCheck() {
        TfrmMain* w = ready();
        QVERIFY(w);
        MainFixture::unit().injectFault(UnitFault::Busy, 1);
        w->spdBtnDLClick();
        QCOMPARE(f.dialogs.texts(), QStringList{kBusy});
        QCOMPARE(TransferRunning.load(), uint8_t(0));
    }

    void stopEndsTheStreamAndClosesOnTheUnit() {
        TfrmMain* w = ready({1, 0});
        QVERIFY(w);
        f.dialogs.answers = {MsgAnswer::Yes};
        w->spdBtnDLClick();
        QVERIFY(QTest::qWaitFor([w] { return w->ProgressPercent > 0; }, 20000));
        w->spdBtnStopClick();
        QVERIFY(MainFixture::waitTransferEnd(20000));
        QCOMPARE(f.dialogs.texts(), (QStringList{kAsk, kStopped}));
        QCOMPARE(f.lines().last(), QByteArray("DN"));
        QVERIFY(!MainFixture::unit().slotOccupied(3));
        QCOMPARE(w->Online, uint8_t(1));
        QVERIFY(!w->testing().stopButton()->isEnabled());
    }

    void closeDuringDownload() {
        TfrmMain* w = ready({1, 0});
        QVERIFY(w);
        f.dialogs.answers = {MsgAnswer::Yes};
        w->spdBtnDLClick();
        QVERIFY(QTest::qWaitFor([w] { return w->ProgressPercent > 0; }, 20000));
        QSignalSpy closed(w, &TfrmMain::closed);
        QVERIFY(w->close());
        QCOMPARE(closed.count(), 1);
        // Read right after close() returns, so the close has to end the worker itself rather than
        // leave it running behind a closed window.
        QCOMPARE(TransferRunning.load(), uint8_t(0));
        QCOMPARE(f.dialogs.texts(), QStringList{kAsk}); // the completion says nothing while closing
        // The virtual unit takes the last lines in after the link's latency.
        QTRY_COMPARE(f.lines().mid(f.lines().size() - 3), (QList<QByteArray>{"X", "DN", "K"}));
        QCOMPARE(ClosingFlag.load(), uint8_t(1));
    }
};

QTEST_MAIN(TestPhotoDownload)
#include "tst_photodownload.moc"
