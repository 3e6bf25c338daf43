#pragma once
// The tool window as the tests reach it: its controls by what they are for, without the generated form,
// which stays inside this library; `window.testing()` gives it. A test that needs another control adds one
// accessor here (and its line in ToolWindowTesting.cpp); the window's own files keep using the form directly.
// Buttons a table of rows names by their objectName stay reachable with findChild.

// The widgets' own headers come with it: every user of the face calls into them.
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

class TfrmtoolMain;

class ToolWindowTesting {
public:
    // The logs, the pages and the stop.
    QPlainTextEdit* replyLog() const;       ///< Memo1: the unit's reply lines
    QPlainTextEdit* jobLog() const;         ///< Memo2: time stamps and what a job did
    QPlainTextEdit* commandHistory() const; ///< memoHisto: the commands sent, for the batch
    QTabWidget* pages() const;
    QToolButton* stopButton() const;
    QPushButton* batchButton() const;        ///< バッチ処理
    QPushButton* clearHistoryButton() const; ///< 履歴クリア

    // The writes (page 2).
    QComboBox* partChoice() const;            ///< the screen part to write
    QPushButton* writePartButton() const;     ///< its ライト
    QPushButton* writeAllPartsButton() const; ///< 一括ライト
    QPushButton* writeIconsButton() const;
    QPushButton* writeMonoIconsButton() const;
    QPushButton* readIconsButton() const;
    QPushButton* writeFontButton() const;

    // The checks.
    QPushButton* readBackButton() const; ///< リード
    QPushButton* sdramTestButton() const;
    QPushButton* flashRomTestButton() const;
    QPushButton* versionButton() const;    ///< バージョン取得
    QPushButton* bufferDumpButton() const; ///< バッファデータ取得

    // The screen capture.
    QPushButton* captureButton() const;            ///< 画面キャプチャ
    QPushButton* clearCaptureNumberButton() const; ///< 番号クリア
    QLineEdit* captureNumber() const;

    // Drawing and placement (page 1): where each command puts its thing, and its other fields.
    struct Place {
        QComboBox* x;
        QComboBox* y;
    };
    Place iconPlace() const;          ///< 1
    Place partPlace() const;          ///< 2
    Place arrowPlace() const;         ///< 3, also the icon set's
    Place illustPlace() const;        ///< 4
    Place largeNumberPlace() const;   ///< 5
    Place largeCharPlace() const;     ///< 6
    Place largeNumberExPlace() const; ///< 7
    Place textPlace() const;
    QComboBox* shownPart() const; ///< the part placed (page 1's own list)
    QComboBox* arrowKind() const;
    QComboBox* illust() const;
    QComboBox* largeNumber() const;
    QComboBox* largeChar() const;
    QComboBox* iconIndex() const;
    QLineEdit* iconSetName() const;
    QLineEdit* largeNumberText() const;
    QLineEdit* text() const;
    QFrame* textColour() const;
    QFrame* textBackground() const;
    QPushButton* textColourButton() const; ///< 文字色
    QRadioButton* largeNumberXL() const;
    QRadioButton* largeCharXL() const;
    QRadioButton* largeNumberExXL() const;
    QPushButton* iconSetButton() const;
    QPushButton* largeNumberExButton() const;
    QPushButton* textButton() const;
    QGroupBox* historyListChoices() const;  ///< 計測履歴リストテンプレート
    QGroupBox* historyGraphChoices() const; ///< 計測履歴グラフテンプレート
    QRadioButton* historyListDay() const;
    QRadioButton* historyGraphDay() const;

    /// A line, rectangle or ellipse: its two corners (or the ellipse's box), colour and raster operation.
    struct Shape {
        QComboBox* x1;
        QComboBox* y1;
        QComboBox* x2;
        QComboBox* y2;
        QFrame* colour;
        QComboBox* rasterOp;
    };
    Shape line() const;
    Shape rectangle() const;
    Shape ellipse() const;
    QRadioButton* filled() const;   ///< 塗りつぶし
    QRadioButton* outlined() const; ///< 枠のみ
    QPushButton* lineButton() const;
    QPushButton* rectangleButton() const;
    QPushButton* ellipseButton() const;

private:
    friend class TfrmtoolMain; // TfrmtoolMain::testing() makes the face
    explicit ToolWindowTesting(const TfrmtoolMain& window);
    const TfrmtoolMain& w_;
};
