#pragma once
// The main window as the tests reach it: its controls by what they are for, without the generated form,
// which stays inside this library; `window.testing()` gives it. A test that needs another control adds one
// accessor here (and its line in MainWindowTesting.cpp); the window's own files keep using the form directly.

// The widgets' own headers come with it: every user of the face calls into them.
#include "PhotoScrollArea.h"
#include "PictureView.h"
#include "SlotPicture.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

class TfrmMain;

class MainWindowTesting {
public:
    // The buttons.
    QToolButton* openButton() const;
    QToolButton* frameButton() const;
    QToolButton* downloadButton() const;
    QToolButton* stopButton() const;
    QToolButton* memoryInfoButton() const;
    QToolButton* deleteButton() const;
    QToolButton* historyCopyButton() const; ///< 計測データ取得
    QToolButton* captureButton() const;
    QFrame* buttonPanel() const;     ///< the row of buttons above the photo
    QCheckBox* forDemoBox() const;   ///< デモ画面用
    QLabel* connectionState() const; ///< オンライン / オフライン

    // The photo side.
    PictureView* photoView() const; ///< the opened photo at the chosen zoom
    PhotoScrollArea* photoScroller() const;
    QFrame* sendFrame() const;          ///< the 640 x 360 frame over the view
    PictureView* pictureHolder() const; ///< Image1: what the tool window's part writers show and send

    // The menus.
    QMenu* fileMenu() const;
    QAction* openItem() const;
    QAction* fourSlotsItem() const; ///< フォルダから4枚…
    QAction* historyItem() const;   ///< 計測データの履歴
    QAction* exitItem() const;
    QMenu* sizeMenu() const; ///< サイズ
    /// The zoom step's item: 12.5, 25, 50, 100 or 200 (percent); null for any other.
    QAction* zoomItem(double percent) const;
    QAction* smoothItem() const;      ///< なめらかに縮小
    QAction* unitColoursItem() const; ///< 本体の色で表示
    QAction* ditherItem() const;      ///< ディザリングして送信
    QAction* fillItem(SlotFill fill) const; ///< 全体を表示, 切り抜いて全面, 縦2枚を並べる, ぼかした背景
    QAction* openSecondItem() const; ///< 2枚目を開く
    QAction* captionItem() const;    ///< 撮影日を入れる
    QAction* autoPlaceItem() const;
    QAction* autoPlaceAtOpenItem() const;
    QMenu* toolMenu() const;
    QAction* toolShowItem() const;

private:
    friend class TfrmMain; // TfrmMain::testing() makes the face
    explicit MainWindowTesting(const TfrmMain& window);
    const TfrmMain& w_;
};
