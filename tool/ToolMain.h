#pragma once
// TfrmtoolMain: the embedded-GUI development tool window, for the people who design the unit's screens.
// Page 1 drives the unit's screen (drawing and placement, ToolDrawing.cpp), page 2 writes parts and runs the
// checks. The window's handlers live in one .cpp per feature; this file holds what they share: the busy/idle
// switch, the three logs and the window's rules while a transfer runs.

#include "Dialogs.h"
#include "Flags.h"
#include "ToolDialogs.h"

#include <QByteArray>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

namespace Ui {
class TfrmtoolMain;
}
class QFrame;
class QPlainTextEdit;
class QProgressBar;
class MainWindowForTool;
class ToolWindowTesting;

class TfrmtoolMain : public QWidget {
    Q_OBJECT
public:
    /// main: what the window reaches of the main window (null: nothing); it must outlive this window.
    explicit TfrmtoolMain(MainWindowForTool* main, QWidget* parent = nullptr);
    ~TfrmtoolMain() override;

    /// The main window's Image1, TargetSlot, trace memo and transfer controls; null when there is none.
    MainWindowForTool* mainWindow() const { return main_; }

    /// The controls, by their names, for the window's own files: the form's header is private to this
    /// library.
    std::unique_ptr<Ui::TfrmtoolMain> ui;
    /// What the tests reach of the controls (ToolWindowTesting.h).
    ToolWindowTesting testing() const;

    // The window's own state; zero when it is created.
    std::atomic<int32_t> ToolProgress{0}; ///< percent of the current pixel transfer
    QProgressBar* barProgress = nullptr;  ///< the status bar's view of ToolProgress during a write
    Flag ToolStopPressed{0};              ///< "中断" pressed while a transfer thread ran
    int32_t CaptureNumber = 0;            ///< number of the next screen capture
    uint8_t PictureChosen = 0;            ///< the part-picture dialog returned a file

    TToolColorDialog ColorDialog1;
    TToolOpenDialog OpenDialog1;

    /// Caption of the window when idle, and of its message boxes.
    static const QString ToolCaption;

    // Shared by every feature of the window.
    void FillCoordinateLists();
    /// Busy (false): stop button on, the write and check buttons off, progress in the caption. Idle (true):
    /// back.
    void SetToolIdle(bool idle);
    /// The main window's transfer controls; its stop button is switched off in both cases.
    void EnableMainControls(bool enabled);
    /// Appends the current time as "nn ss z" to the job log (Memo2).
    void LogTimeStamp();
    /// Appends the last reply line to the reply log (Memo1).
    void LogReply();
    /// Appends a line to the command history (memoHisto).
    void LogHistory(const QString& line);
    /// A message box captioned like the window.
    void toolMessage(const QString& text, MsgIcon icon);

    // Command history, stop, page and close rules (ToolHistory.cpp).
    void btnBatchClick();
    void btnClearClick();
    void spdBtnStopClick();
    void PageControl1Change(int index);

    // Drawing and placement (ToolDrawing.cpp).
    void btnSetpartsClick();
    void btnArrowKindClick();
    void btnillustClick();
    void btnLargeNumClick();
    void btnLargeChrClick();
    void btnLargeNumExClick();
    void btnIconsetClick();
    void btnReflectionClick();
    void btnSetLineClick();
    void btnSetRectClick();
    void btnSetEllipseClick();
    void btnIconAllRClick();
    void btnHeaderClick();
    void btnFooterClick();
    void btnDispHistListClick();
    void btnDispHistGraphClick();
    void btnClrClick();
    void bntSetColorFClick();
    void bntSetColorBClick();
    void btnGraColFClick();
    void btnGraColFRectClick();
    void btnGraColFCirClick();
    /// Sends command + data + CR raw (no preamble, no purge) and records the line in the history.
    int SendCommandWithData(const QByteArray& command, const QByteArray& data);

    // Screen capture (ToolCapture.cpp).
    void btnPicCapClick();
    void btnCapClrNumClick();

    static void setSwatch(QFrame* swatch, const QColor& color);
    static QColor swatchColor(const QFrame* swatch);

protected:
    /// FormCloseQuery: no close while a transfer thread runs.
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void wireHistory();
    void wireDrawing();
    void wireCapture();
    /// Another job talks to the unit: every control that would send a command is off meanwhile.
    void gateCommandControls(bool busy);
    /// A plain command: history line (optional), SendCommand, WaitReply, LogReply.
    void sendPlain(const QByteArray& text, bool history);
    /// A data-carrying command: SendCommandWithData, WaitReply, LogReply.
    void sendWithData(const QByteArray& command, const QByteArray& data);
    /// The text as CP932 bytes; a character CP932 cannot hold is refused with a message.
    std::optional<QByteArray> unitText(const QString& text);
    void pickColor(QFrame* swatch, uint32_t* store);

    MainWindowForTool* main_;
};

extern TfrmtoolMain* frmtoolMain;
