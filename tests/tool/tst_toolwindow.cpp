// The tool window: its controls and defaults, the lists, the busy/idle switch, the logs, the history replay,
// and its rules while a transfer or another job runs.
#include "Cp932.h"
#include "DrawCommands.h"
#include "Flags.h"
#include "JobGate.h"
#include "MainWindowTesting.h"
#include "MemoLines.h"
#include "RecordingDialogs.h"
#include "SharedFlags.h"
#include "ToolRig.h"
#include "ToolWindowTesting.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

class TestToolWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ToolRig> rig;
    // Holds the message boxes raised during a row, with their caption and text. It belongs to the
    // test object and outlasts each rig, so init() has to clear it or a box from an earlier row
    // would be counted again.
    RecordingDialogs boxes;

    TfrmtoolMain& tool() { return rig->tool(); }
    ToolWindowTesting controls() const { return rig->tool().testing(); }

    // Lists the tests whose rows share one window. currentTestFunction() gives the function name
    // without the row's tag, so every row of a listed test matches. Add a test here only if it
    // changes neither a widget nor a global, because the next row sees whatever it left behind.
    static bool readOnlyTest() {
        const QByteArray f = QTest::currentTestFunction();
        return f == "captions" || f == "coordinateLists" || f == "fixedLists";
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        // Keeps the wait short when no answer comes, as in replayLogsStaleReplyWhenUnitIsSilent().
        linkSettings().replyTimeoutMs = 100;
        DLStr = {};
        boxes.clear();
        // The rows of the tests that only look share one window; every other test gets a fresh one.
        if (rig && readOnlyTest()) return;
        // Assigning the new rig straight away would construct it first and destroy the old one
        // afterwards, so the old destructor would run on globals the new rig had just set. A rig
        // is still present here when a test that only looks ran before this one.
        rig.reset(); // before the next one: the rig sets the program's globals
        rig = std::make_unique<ToolRig>();
    }
    void cleanup() {
        // A failed check returns from the test at once and can skip the matching end(). The loop
        // closes whatever jobs are still open, so the next row starts with a free gate.
        while (JobGate::instance().busy())
            JobGate::instance().end();
        // After a test that only looks, the rig stays for its next row. The following test that
        // needs a fresh window replaces it in init().
        if (!readOnlyTest()) rig.reset();
    }
    // If the last test run was one that only looks, its rig is still alive here. Dropping it now
    // destroys the window while boxes still exists; left to the destructor, boxes would go first,
    // since members are destroyed in reverse order of declaration.
    void cleanupTestCase() { rig.reset(); }

    void window() {
        QCOMPARE(tool().windowTitle(), QStringLiteral("組み込みGUI開発ツール(VGA)"));
        QCOMPARE(tool().size(), QSize(1065, 689));
        QCOMPARE(tool().font().pixelSize(), 11);
        QCOMPARE(controls().pages()->count(), 2);
        QCOMPARE(controls().pages()->currentIndex(), 1);
        QCOMPARE(controls().pages()->tabText(0), QStringLiteral("画面設定"));
        QCOMPARE(controls().pages()->tabText(1),
                 QStringLiteral("画面パーツリード／ライト and ハードチェック"));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred; on a screen smaller than the window (this one is 800 x 600) its corner stays on it.
        QCOMPARE(tool().x(), qMax(screen.x(), screen.x() + (screen.width() - 1065) / 2));
        QCOMPARE(tool().y(), qMax(screen.y(), screen.y() + (screen.height() - 689) / 2));
        QVERIFY(!tool().isVisible()); // created hidden
        QCOMPARE(tool().ToolProgress.load(), 0);
        QCOMPARE(int(tool().ToolStopPressed), 0);
        QCOMPARE(tool().CaptureNumber, 0);
        QCOMPARE(int(tool().PictureChosen), 0);
        QCOMPARE(tool().OpenDialog1.Filter,
                 QStringLiteral("ビットマップファイル (*.bmp)|*.bmp|JPEGファイル (*.jpg)|*.jpg"));
        QCOMPARE(tool().OpenDialog1.DefaultExt, QStringLiteral("bmp"));
    }

    // Each row is keyed by a widget's object name, which is also its tag, so a failure names the
    // widget. The texts are matched exactly: the leading blank in " Lサイズ" and the full-width colon
    // in "RA：" are part of the expected caption.
    void captions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        const char* const table[][2] = {// groups
                                        {"grpString", "文字列座標・設定色"},
                                        {"grpIcon", "アイコン配置"},
                                        {"grpParts", "画面パーツ"},
                                        {"grpArrow", "矢印配置"},
                                        {"grpIllust", "イラスト配置"},
                                        {"grpLargeNum", "拡大数字"},
                                        {"grpLargeChr", "拡大文字"},
                                        {"grpLargeNumEx", "拡大数字"},
                                        {"grpFixed", "固定位置配置"},
                                        {"grpIconRead", "アイコン一括リード"},
                                        {"grpLine", "直線描画"},
                                        {"grpEllipse", "楕円描画"},
                                        {"grpRect", "矩形描画"},
                                        {"grpHistList", "計測履歴リストテンプレート"},
                                        {"grpHistGraph", "計測履歴グラフテンプレート"},
                                        {"grpHisto", "コマンド履歴"},
                                        {"grpLog", "ログ(DEBUG)"},
                                        {"grpImgParts", "画面パーツ リード／ライト"},
                                        {"grpHw", "H/W チェック"},
                                        {"grpIconW", "アイコン一括ライト"},
                                        {"grpMIconW", "アイコン一括ライト(メンテナンス)"},
                                        {"grpFont", "フォントライト"},
                                        {"grpVPic", "フォトダウンロード用擬似検証"},
                                        {"grpMemo2", "計測データ確認メモ"},
                                        {"grpCap", "キャプチャ番号"},
                                        // page 1 buttons and labels
                                        {"bntSetColorF", "文字色"},
                                        {"bntSetColorB", "背景色"},
                                        {"lblInputStr", "文字列入力 (2バイト長で最大40文字)"},
                                        {"btnReflection", "セット"},
                                        {"lblIconName", "アイコン名"},
                                        {"lblIconIdx", "インデックス"},
                                        {"btnIconset", "セット"},
                                        {"lblImgPart2", "パーツ種類"},
                                        {"btnSetparts", "セット"},
                                        {"lblArrowKind", "矢印種類"},
                                        {"btnArrowKind", "セット"},
                                        {"lblIllust", "イラスト種類"},
                                        {"btnillust", "セット"},
                                        {"rdbL", " Lサイズ"},
                                        {"rdbXL", "XLサイズ"},
                                        {"lblLargeNum", "種類"},
                                        {"btnLargeNum", "セット"},
                                        {"rdbLC", " Lサイズ"},
                                        {"rdbXLC", "XLサイズ"},
                                        {"lblLargeChr", "種類"},
                                        {"btnLargeChr", "セット"},
                                        {"rdbLEx", " Lサイズ"},
                                        {"rdbXLEx", "XLサイズ"},
                                        {"lblLargeNumStr", "文字列入力(1バイト長0-9 .KW対応)"},
                                        {"btnLargeNumEx", "セット"},
                                        {"btnHeader", "ヘッダー"},
                                        {"btnFooter", "フッター"},
                                        {"btnIconAllR", "リード"},
                                        {"btnGraColF", "表示色"},
                                        {"btnSetLine", "セット"},
                                        {"lblcmbGX4", "RA："},
                                        {"lblcmbGY4", "RB："},
                                        {"btnGraColFCir", "表示色"},
                                        {"btnSetEllipse", "セット"},
                                        {"btnGraColFRect", "表示色"},
                                        {"rdbDFrame", "枠のみ"},
                                        {"rdbDRect", "塗りつぶし"},
                                        {"btnSetRect", "セット"},
                                        {"lblCalc1", "背景との演算"},
                                        {"lblCalc2", "背景との演算"},
                                        {"lblCalc3", "背景との演算"},
                                        {"rdbDay", "日間"},
                                        {"rdbMonth", "月間"},
                                        {"rdbYear", "年間"},
                                        {"rdbPwCtrl", "抑制"},
                                        {"rdbErrHisto", "異常"},
                                        {"btnDispHistList", "セット"},
                                        {"rdbDayG", "日間"},
                                        {"rdbMonthG", "月間"},
                                        {"rdbYearG", "年間"},
                                        {"btnDispHistGraph", "セット"},
                                        {"btnClr", "画面クリア"},
                                        {"btnGetRecvBuf", "バッファデータ取得"},
                                        {"btnSetExtPwON", "外部発電testON"},
                                        {"btnSetExtPwOFF", "外部発電testOFF"},
                                        {"btnBatch", "バッチ処理"},
                                        {"btnClear", "履歴クリア"},
                                        // page 2
                                        {"btnWriteParts", "ライト"},
                                        {"btnRead", "リード"},
                                        {"btnSdramTest", "SDRAM TEST"},
                                        {"btnFROM", "FlashROM TEST"},
                                        {"btnIconAllW", "ライト"},
                                        {"btnMIconAllW", "ライト"},
                                        {"btnFontWR", "ライト"},
                                        {"lblVpic", "番号"},
                                        {"btnVPicW", "ライト"},
                                        {"btnVPicD", "削除"},
                                        {"btnWriteAllParts", "一括ライト"},
                                        {"spdBtnStop", "中断"},
                                        {"btnGetGRTbl", "GET-GR"},
                                        {"btnGetAHTbl", "履歴取得"},
                                        {"btnGetCoeffTbl", "係数取得"},
                                        {"btnGetVer", "バージョン取得"},
                                        {"btnPwCtrlON", "電圧抑制ON"},
                                        {"btnPwCtrlOFF", "電圧抑制OFF"},
                                        {"btnOvHeatON", "温度抑制ON"},
                                        {"btnOvHeatOFF", "温度抑制OFF"},
                                        {"Button1", "エラー画面表示"},
                                        {"btnPicCap", "画面キャプチャ"},
                                        {"btnCapClrNum", "番号クリア"}};
        for (const auto& r : table)
            QTest::newRow(r[0]) << QString(r[0]) << QString::fromUtf8(r[1]);
    }
    void captions() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        // findChild() searches the whole widget tree by object name, so a control may move to
        // another group or page without breaking its row, but renaming it does.
        QObject* o = tool().findChild<QObject*>(name);
        QVERIFY2(o, qPrintable(name));
        // Stays empty if the object is neither a group box, a button nor a label, and the
        // comparison below then fails. The three classes do not derive from one another, so the
        // order of the casts does not matter.
        QString text;
        if (auto* g = qobject_cast<QGroupBox*>(o))
            text = g->title();
        else if (auto* b = qobject_cast<QAbstractButton*>(o))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(o))
            text = l->text();
        QCOMPARE(text, caption);
    }

    void defaults() {
        QVERIFY(controls().outlined()->isChecked());
        QVERIFY(controls().historyListDay()->isChecked());
        QVERIFY(controls().historyGraphDay()->isChecked());
        QVERIFY(!controls().stopButton()->isEnabled());
        QCOMPARE(TfrmtoolMain::swatchColor(controls().textColour()), QColor(Qt::white));
        QCOMPARE(TfrmtoolMain::swatchColor(controls().textBackground()), QColor(Qt::black));
        QCOMPARE(TfrmtoolMain::swatchColor(controls().line().colour), QColor(Qt::white));
        QCOMPARE(TfrmtoolMain::swatchColor(controls().rectangle().colour), QColor(Qt::white));
        QCOMPARE(TfrmtoolMain::swatchColor(controls().ellipse().colour), QColor(Qt::white));
        QCOMPARE(controls().text()->text(), QStringLiteral("０１２３４５６７８９").repeated(4));
        QCOMPARE(controls().text()->maxLength(), 40);
        QCOMPARE(controls().iconSetName()->text(), QStringLiteral("０１２３４５６"));
        QCOMPARE(controls().iconSetName()->maxLength(), 7);
        QCOMPARE(controls().largeNumberText()->text(), QStringLiteral("1234.56 KW"));
        QCOMPARE(controls().largeNumberText()->maxLength(), 12);
        QCOMPARE(controls().captureNumber()->text(), QStringLiteral("0000"));
        QVERIFY(controls().captureNumber()->isReadOnly());
        for (QPlainTextEdit* memo :
             {controls().commandHistory(), controls().replyLog(), controls().jobLog()}) {
            QVERIFY(!memo->isReadOnly()); // the user may type into the history
            QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
        }
    }

    // The last text follows from the count and the step: cmbX has 40 entries 16 apart, so it ends
    // at 39 * 16 = 624, and cmbY ends at 29 * 16 = 464. The other lists go up by one and end at
    // count - 1.
    void coordinateLists_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("last");
        QTest::newRow("cmbX: 624, not 640") << "cmbX" << 40 << "624";
        QTest::newRow("cmbY: 464, not 480") << "cmbY" << 30 << "464";
        // The row tag is built with a printf-style %d and the object name with QString's %1. Both
        // must give the same name, or a failure would point to the wrong list.
        for (int n = 1; n <= 7; ++n) {
            QTest::addRow("cmbPartX%d", n) << QString("cmbPartX%1").arg(n) << 640 << "639";
            QTest::addRow("cmbPartY%d", n) << QString("cmbPartY%1").arg(n) << 480 << "479";
        }
        for (int n = 1; n <= 6; ++n) {
            QTest::addRow("cmbGX%d", n) << QString("cmbGX%1").arg(n) << 640 << "639";
            QTest::addRow("cmbGY%d", n) << QString("cmbGY%1").arg(n) << 480 << "479";
        }
        QTest::newRow("cmbIconIdx") << "cmbIconIdx" << 40 << "39";
        QTest::newRow("cmbErrNum") << "cmbErrNum" << 25 << "24";
    }
    void coordinateLists() {
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(QString, last);
        auto* list = tool().findChild<QComboBox*>(name);
        QVERIFY(list);
        QVERIFY(!list->isEditable());
        QCOMPARE(list->count(), count);
        QCOMPARE(list->currentIndex(), 0);
        // Index 0 is compared as text because toInt() returns 0 for anything that is not a number,
        // so the loop below could not tell "0" from a bad entry there. At higher indexes a bad
        // entry gives 0 and fails.
        QCOMPARE(list->itemText(0), QStringLiteral("0"));
        QCOMPARE(list->itemText(count - 1), last);
        // Only cmbX and cmbY move in steps of 16, so their entry 3 has to read 48, while entry 3
        // of cmbPartX1 reads 3.
        const int step = name == "cmbX" || name == "cmbY" ? 16 : 1;
        for (int i = 0; i < count; ++i)
            QCOMPARE(list->itemText(i).toInt(), i * step);
    }

    // Only the count and the two end entries are checked for these lists. Swapping entries in the
    // middle goes unnoticed here; for cmbImgParts, screenPartNames() compares every entry.
    void fixedLists_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("cmbImgParts") << "cmbImgParts" << 33 << "スプラッシュ画面"
                                     << "アイコンセット予備2";
        QTest::newRow("cmbImgPart2") << "cmbImgPart2" << 19 << "スプラッシュ画面"
                                     << "通常アイコンセット4";
        QTest::newRow("cmbArrowKind") << "cmbArrowKind" << 3 << "発電中"
                                      << "買電中";
        QTest::newRow("cmbillust") << "cmbillust" << 9 << "お正月"
                                   << "エネファーム";
        QTest::newRow("cmbLargeNum") << "cmbLargeNum" << 14 << "０"
                                     << "";
        QTest::newRow("cmbLargeChr") << "cmbLargeChr" << 4 << "発電"
                                     << "買電";
        QTest::newRow("cmbGraCalc") << "cmbGraCalc" << 4 << "上書き"
                                    << "XOR";
        QTest::newRow("cmbGraCalc2") << "cmbGraCalc2" << 4 << "上書き"
                                     << "XOR";
        QTest::newRow("cmbGraCalc3") << "cmbGraCalc3" << 4 << "上書き"
                                     << "XOR";
        QTest::newRow("cmbVpic") << "cmbVpic" << 4 << "1"
                                 << "4";
    }
    void fixedLists() {
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        auto* list = tool().findChild<QComboBox*>(name);
        QVERIFY(list);
        QVERIFY(!list->isEditable());
        QCOMPARE(list->count(), count);
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(list->itemText(0), first);
        QCOMPARE(list->itemText(count - 1), last);
    }

    void screenPartNames() {
        const QStringList names = {"スプラッシュ画面",
                                   "メイン背景画面",
                                   "グラフ背景画面",
                                   "メイン画面での使用矢印",
                                   "メイン画面での使用矢印(文字)",
                                   "フッターボタン画面",
                                   "リスト表示画面タイトルバー",
                                   "メイン表示画面タイトルバー",
                                   "電波状況/有線アイコン",
                                   "イラストセット１",
                                   "イラストセット２",
                                   "拡大数字(18*30)",
                                   "拡大数字(41*64)",
                                   "拡大文字(67*32)",
                                   "拡大文字(140*64)",
                                   "拡大文字(貯湯率)",
                                   "拡大文字1(205*64)",
                                   "拡大文字2(205*64)",
                                   "拡大文字3(205*64)",
                                   "拡大文字予備",
                                   "通常アイコンセット1",
                                   "通常アイコンセット2",
                                   "通常アイコンセット3",
                                   "通常アイコンセット4",
                                   "通常アイコンセット5(書き込み)",
                                   "メンテアイコンセット1",
                                   "メンテアイコンセット2",
                                   "メンテアイコンセット3",
                                   "メンテアイコンセット4",
                                   "メンテアイコンセット5",
                                   "メンテアイコンセット(貯湯率)",
                                   "アイコンセット予備1",
                                   "アイコンセット予備2"};
        QStringList items;
        for (int i = 0; i < controls().partChoice()->count(); ++i)
            items << controls().partChoice()->itemText(i);
        QCOMPARE(items, names);
    }

    void fillSkipsNamesThatAreNoList() {
        TfrmtoolMain other(nullptr); // no main window: only its own lists
        delete other.testing().arrowPlace().x;
        auto* impostor = new QLabel(&other);
        impostor->setObjectName("cmbPartX3");
        other.testing().arrowPlace().y->clear();
        other.FillCoordinateLists();
        QCOMPARE(other.testing().arrowPlace().y->count(), 480);
        QCOMPARE(other.testing().illustPlace().x->count(), 640);
    }

    void toolIdleSwitch() {
        const QList<QWidget*> switched = {controls().writePartButton(),    controls().readBackButton(),
                                          controls().writeFontButton(),    controls().sdramTestButton(),
                                          controls().flashRomTestButton(), controls().writeIconsButton(),
                                          controls().readIconsButton()};
        const QList<QWidget*> untouched = {controls().lineButton(), controls().writeMonoIconsButton(),
                                           controls().writeAllPartsButton(), controls().versionButton(),
                                           controls().captureButton()};
        tool().ToolProgress = 42;
        tool().SetToolIdle(false);
        QCOMPARE(tool().windowTitle(), QStringLiteral("ダウンロード 42 %完了"));
        QVERIFY(controls().stopButton()->isEnabled());
        for (QWidget* w : switched)
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        for (QWidget* w : untouched)
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        tool().SetToolIdle(true);
        QCOMPARE(tool().windowTitle(), QStringLiteral("GUI設計ツール"));
        QVERIFY(controls().stopButton()->isEnabled()); // left as it was
        for (QWidget* w : switched)
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    }

    void mainControls_data() {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void mainControls() {
        QFETCH(bool, enabled);
        const MainWindowTesting m = frmMain->testing();
        m.stopButton()->setEnabled(true);
        m.toolMenu()->menuAction()->setVisible(true); // a hidden action reads as disabled
        tool().EnableMainControls(enabled);
        QCOMPARE(m.fileMenu()->menuAction()->isEnabled(), enabled);
        QCOMPARE(m.toolMenu()->menuAction()->isEnabled(), enabled);
        QCOMPARE(m.sizeMenu()->menuAction()->isEnabled(), enabled);
        for (QWidget* w : {m.openButton(), m.downloadButton(), m.deleteButton(), m.frameButton()})
            QCOMPARE(w->isEnabled(), enabled);
        QVERIFY(!m.stopButton()->isEnabled());
    }

    void menuShowsTheWindow() {
        QVERIFY(!tool().isVisible());
        frmMain->testing().toolShowItem()->trigger();
        QVERIFY(tool().isVisible());
        // The main window never offers the menu itself.
        QVERIFY(!frmMain->testing().toolMenu()->menuAction()->isVisible());
    }

    void stopRule_data() {
        QTest::addColumn<bool>("transfer");
        QTest::newRow("no transfer thread") << false;
        QTest::newRow("transfer thread runs") << true;
    }
    void stopRule() {
        QFETCH(bool, transfer);
        TransferRunning = transfer;
        StopRequested = 0;
        tool().SetToolIdle(false); // the window may be busy with a job of its own
        controls().stopButton()->click();
        QCOMPARE(int(tool().ToolStopPressed), int(transfer));
        QCOMPARE(int(StopRequested), int(transfer));
    }

    // close() returns false when the window ignores its close event. The window is shown first so
    // that the visibility checks can tell a refused close from one that went through.
    void closeRefusedDuringTransfer() {
        tool().show();
        TransferRunning = 1;
        QVERIFY(!tool().close());
        QVERIFY(tool().isVisible());
        TransferRunning = 0;
        QVERIFY(tool().close());
        QVERIFY(!tool().isVisible());
    }

    void pageStaysDuringTransfer() {
        TransferRunning = 1;
        controls().pages()->setCurrentIndex(0);
        QCOMPARE(controls().pages()->currentIndex(), 1);
        TransferRunning = 0;
        controls().pages()->setCurrentIndex(0);
        QCOMPARE(controls().pages()->currentIndex(), 0);
    }

    void otherJobDisablesCommandControls_data() {
        QTest::addColumn<bool>("ownJob");
        QTest::newRow("another window's job") << false;
        QTest::newRow("this window's job") << true;
    }
    void otherJobDisablesCommandControls() {
        QFETCH(bool, ownJob);
        const QList<QPushButton*> senders = tool().findChildren<QPushButton*>();
        const QList<QPushButton*> keep = {controls().clearHistoryButton(),
                                          controls().clearCaptureNumberButton()};
        tool().SetToolIdle(false); // busy with a transfer of its own: stop on, the write buttons off
        QObject other;
        JobGate::instance().begin(ownJob ? static_cast<QObject*>(&tool()) : &other);
        int off = 0;
        for (QPushButton* b : senders) {
            if (keep.contains(b)) continue;
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
            ++off;
        }
        QVERIFY(off >= 45);
        QVERIFY(controls().stopButton()->isEnabled());
        QVERIFY(controls().commandHistory()->isEnabled());
        QVERIFY(controls().jobLog()->isEnabled());
        controls().lineButton()->click();
        QVERIFY(rig->unit->writes().isEmpty());
        JobGate::instance().end();
        // Back as they were: the busy switch still holds its own buttons off.
        QVERIFY(controls().lineButton()->isEnabled());
        QVERIFY(controls().writeMonoIconsButton()->isEnabled());
        QVERIFY(!controls().writePartButton()->isEnabled());
        QVERIFY(!controls().readIconsButton()->isEnabled());
    }

    void memoLineRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("one empty line") << "\n" << QStringList{""};
        QTest::newRow("no final break") << "a\nb" << QStringList{"a", "b"};
        QTest::newRow("final break") << "a\nb\n" << QStringList{"a", "b"};
        QTest::newRow("empty line inside") << "a\n\nb\n" << QStringList{"a", "", "b"};
    }
    void memoLineRules() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        controls().commandHistory()->setPlainText(text);
        QCOMPARE(memoLines(controls().commandHistory()), lines);
        memoAdd(controls().commandHistory(), "x");
        QCOMPARE(memoLines(controls().commandHistory()), lines + QStringList{"x"});
    }

    // The text is minutes, seconds and milliseconds. The hour is dropped, the first two are padded
    // to two digits and the milliseconds are not: 14:05:09.007 gives "05 09 7".
    void timeStamps_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("5 min 9 s 7 ms") << QTime(14, 5, 9, 7) << "05 09 7";
        QTest::newRow("two-digit ms") << QTime(0, 0, 0, 40) << "00 00 40";
        QTest::newRow("largest") << QTime(23, 59, 59, 999) << "59 59 999";
    }
    void timeStamps() {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(timeStampText(time), text);
    }

    void logs() {
        tool().LogTimeStamp();
        QVERIFY(QRegularExpression("^\\d\\d \\d\\d \\d{1,3}$")
                    .match(memoLines(controls().jobLog()).last())
                    .hasMatch());
        UsbDevice->ReplyText = *toCp932(QStringLiteral("応答 OK"));
        tool().LogReply();
        QCOMPARE(memoLines(controls().replyLog()), QStringList{QStringLiteral("応答 OK")});
    }

    // ---- History replay ----

    void replayEmptyHistorySendsNothing() {
        controls().batchButton()->click();
        QVERIFY(rig->unit->writes().isEmpty());
        QVERIFY(memoLines(controls().replyLog()).isEmpty());
    }

    void replay_data() {
        QTest::addColumn<QString>("history");
        QTest::addColumn<QList<QByteArray>>("wire");
        QTest::newRow("an empty line: preamble and CR") << "\n" << QList<QByteArray>{framed("")};
        QTest::newRow("typed line") << "TL0000000000000FFFF0"
                                    << QList<QByteArray>{framed("TL0000000000000FFFF0")};
        QTest::newRow("data line goes out framed, one CR")
            << QStringLiteral("TS000000FFFF0000漢字\nPH\n")
            << QList<QByteArray>{framed("TS000000FFFF0000" + *toCp932(QStringLiteral("漢字"))), framed("PH")};
    }
    void replay() {
        QFETCH(QString, history);
        QFETCH(QList<QByteArray>, wire);
        controls().commandHistory()->setPlainText(history);
        controls().batchButton()->click();
        QCOMPARE(rig->unit->writes(), wire);
        QCOMPARE(memoLines(controls().replyLog()).size(), wire.size()); // one reply logged per line
        QCOMPARE(memoLines(controls().commandHistory()),
                 memoLines(controls().commandHistory())); // replay adds no history
    }

    void replayOfRecordedCommands() {
        controls().textButton()->click(); // raw on the wire
        controls().lineButton()->click(); // framed on the wire
        QCOMPARE(rig->unit->writes().first().left(2), QByteArray("TS"));
        rig->unit->clearWritten();
        controls().batchButton()->click();
        const QByteArray text =
            "TS000000FFFF0000" + *toCp932(QStringLiteral("０１２３４５６７８９").repeated(4));
        QCOMPARE(rig->unit->writes(), (QList<QByteArray>{framed(text), framed("TL000000000000FFFF0")}));
        QCOMPARE(memoLines(controls().commandHistory()).size(), 2);
    }

    void replayLogsStaleReplyWhenUnitIsSilent() {
        rig->unit->unanswered = {"B"};
        controls().commandHistory()->setPlainText("A\nB\nC\n");
        controls().batchButton()->click();
        QCOMPARE(rig->unit->writes(), (QList<QByteArray>{framed("A"), framed("B"), framed("C")}));
        QCOMPARE(memoLines(controls().replyLog()), (QStringList{"R:A", "R:A", "R:C"}));
    }

    void replayRefusesLineCp932CannotHold() {
        controls().commandHistory()->setPlainText(QStringLiteral("PH\nTS000000FFFF0000한\n"));
        controls().batchButton()->click();
        QVERIFY(rig->unit->writes().isEmpty());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("GUI設計ツール"));
        QVERIFY(boxes.boxes[0].text.contains(QStringLiteral("2行目")));
        QVERIFY(boxes.boxes[0].text.contains(QStringLiteral("한")));
    }

    void replayIsAJob() {
        bool sawBusy = false;
        auto c =
            connect(&JobGate::instance(), &JobGate::busyChanged, this, [&](bool busy) { sawBusy |= busy; });
        controls().commandHistory()->setPlainText("PH\n");
        controls().batchButton()->click();
        disconnect(c);
        QVERIFY(sawBusy);
        QVERIFY(!JobGate::instance().busy());
    }

    void clearButtons() {
        controls().commandHistory()->setPlainText("PH\nPF\n");
        controls().clearHistoryButton()->click();
        QVERIFY(memoLines(controls().commandHistory()).isEmpty());
        tool().CaptureNumber = 7;
        controls().captureNumber()->setText("0006");
        controls().clearCaptureNumberButton()->click();
        QCOMPARE(tool().CaptureNumber, 0);
        QCOMPARE(controls().captureNumber()->text(), QStringLiteral("0000"));
    }
};

// Supplies main() with the application object that widgets need, and runs the slots in the order
// they are declared. The .moc include after it is required because a class with Q_OBJECT is
// defined in a .cpp file.
QTEST_MAIN(TestToolWindow)
#include "tst_toolwindow.moc"
