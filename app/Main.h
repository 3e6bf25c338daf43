#pragma once
// TfrmMain: the main window. Connection and state, the photo slots; the photo, capture and history
// buttons hand their work to the procedures and to the worker thread.

#include "Flags.h"
#include "MainWindowForTool.h"
#include "ReplyCodes.h"

#include <QMainWindow>
#include <array>
#include <memory>

struct SlotChoices;
struct JobScreen;
struct ScreenTells;
struct JobOutcome;
struct PhotoSubject;
struct PhotoFillState;
struct LoadedPicture;
struct PhotoSetItem;
class PhotoSetView;

namespace Ui {
class TfrmMain;
}
class QToolButton;
class QLabel;
class QFrame;
class QMimeData;
class QKeyEvent;
class QProgressBar;
class QScrollArea;
class StopNotice;
class MainWindowTesting;

struct ModeResult {
    bool ok = false;              ///< the unit named one of its screens (photo frame, data transfer, neither)
    int32_t code = ScreenNeither; ///< a ScreenCode, ReplyTimeout or ReplyFailed; offline: ScreenNeither
};

class TfrmMain : public QMainWindow, public MainWindowForTool {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    /// The controls, by their names, for the window's own files: the form's header is private to this
    /// library.
    std::unique_ptr<Ui::TfrmMain> ui;
    /// What the tests reach of the controls (MainWindowTesting.h).
    MainWindowTesting testing() const;

    // What the tool window reaches (MainForTool.cpp).
    TransferControls transferControls() const override;
    QImage image1Picture() const override;
    void showInImage1(const QImage& picture) override;
    void setTargetSlot(int slot) override { TargetSlot = slot; }
    QPlainTextEdit* traceMemo() const override;

    // Data model.
    uint8_t Online = 0;
    uint8_t FirstShowDone = 0;
    uint8_t ToolWasShowing = 0;
    int32_t SelectedSlot = 0;
    int32_t TargetSlot = 1;
    std::atomic<int32_t> ProgressPercent{0};
    uint8_t SuppressModeWarning = 0;
    Flag StopPressed{0}; ///< read by the worker thread
    Flag FormClosing{0}; ///< read by the worker thread

    /// The tool window, handed over by start-up; the main window only shows, hides and closes it.
    void setToolWindow(QWidget* tool) { toolWindow_ = tool; }
    QWidget* toolWindow() const { return toolWindow_; }

    int OpenUnit();
    void SetOnline(bool on);
    void SetIdle(bool idle);
    void ShowUsbError();
    ModeResult QueryUnitMode(bool second);
    /// The screen check before a job ("A1"; offline: nothing asked, the wrong screen) as its outcome;
    /// *answer gets the code asked.
    JobOutcome askJobScreen(const JobScreen& screen, ScreenTells tells, int32_t* answer = nullptr);
    /// Tells a screen check's refusal (a lost link: the USB error); true when the job may start.
    bool tellOpening(const JobOutcome& opened);
    void CloseUnit();
    bool SelectedSlotHasPhoto() const;
    void ResetScroll();
    void ToggleFrame();
    /// 自動配置: the frame on the photo's faces (else its detail, else its middle), found off this thread.
    void AutoPlaceFrame();
    void placeFrameOn(const PhotoSubject& subject, qint64 photoKey, QSize photoSize);

    bool RefreshMemoryInfo();
    bool RefreshMemoryInfoQuiet();
    /// Shows an occupancy read from the unit (the slot pictures, and the delete button of a marked slot).
    void showOccupancy(const std::array<bool, 4>& slots);
    void SelectSlot(int n);
    void ReshowSlot(int n);
    void spdBtnDelClick();
    void spdBtnStopClick();

    // Photo preparation.
    int32_t ImageWidth = 0;
    bool AutoPlaceRunning = false;
    int32_t ImageHeight = 0;
    int32_t ZoomCode = 1;
    int32_t RequestedZoom = 1;
    void OpenPhoto();
    /// Loads a chosen file into the view (OpenPhoto after its dialog); false when refused.
    bool LoadPhotoFile(const QString& path);
    /// Opens a photo as "開く" does once a file is chosen: the start-up argument, a file dropped on the
    /// window.
    void OpenPhotoFile(const QString& path);
    void chgScale(QAction* sender);
    void SetZoom(int mode, int factor);
    /// The frame and view handlers; p is the mouse in the scroll box's client coordinates.
    void ShapeFrameMouseDown(QPoint p);
    void Image2MouseDown(QPoint p);
    void ShapeFrameMouseMove(QPoint p, QPoint eventPos);
    void ShapeFrameMouseUp();
    void Image2MouseUp();
    QPoint framePos() const; ///< the frame's left/top in the scroll box's client coordinates
    void setFramePos(QPoint pos);
    QPoint viewPos() const; ///< Image2's left/top in the same coordinates
    /// The view's 640 x 360 under the frame, through the zoom mapping (with the date on it when chosen).
    QImage FramePicture() const;
    /// What a download sends: the frame's picture (or the fitted photo with the frame hidden), dithered to
    /// the unit's colours when that is chosen.
    QImage PictureToSend() const;
    /// The same with the faces found so far (none while they are looked for).
    QImage preparedPicture() const;
    /// What the user chose for the slot: the frame over the view (or the whole photo), the dither.
    SlotChoices slotChoices() const;
    /// The view in the unit's colours when that is chosen, with the dithered frame picture over it; with
    /// crop, pair or blur, the picture as it will be sent.
    void ShowUnitPreview();

    // Filling the slot (MainFill.cpp): サイズ → 全体を表示 is the view and the frame as ever; 切り抜いて全面,
    // 縦2枚を並べる and ぼかした背景 show in the view the very picture that will be sent (in the unit's
    // colours), placed on the faces found off this thread; 2枚目を開く gives a pair its right photo;
    // 撮影日を入れる writes the date taken in the corner. Both choices are remembered.
    std::shared_ptr<PhotoFillState> fillState;
    /// Whether the view shows the prepared picture (a photo is open and the fill is not 全体を表示).
    bool fillPreviewing() const;
    /// The fill chosen in the menu.
    int fillChoice() const;
    /// Builds the view and the controls for the fill chosen: the prepared picture (looking for faces first
    /// where they are wanted), or back to the zoomed photo and the frame as they were.
    void applyFill();
    /// 縦2枚を並べる chosen and no second photo open: nothing can be sent.
    bool fillLacksSecond() const;
    /// サイズ → 2枚目を開く: the right photo of a pair, through the dialog and the checks of 開く.
    void OpenSecondPhoto();
    /// The photo file read and checked as 開く reads it; false (and told) when refused or stopped.
    bool readPhotoFile(const QString& path, LoadedPicture* photo);
    /// The status line: how many photo pixels the download's 640 x 360 covers.
    void ShowSendArea();
    QLabel* lblSendArea = nullptr;   ///< the status line's text
    QLabel* lblArchiveAge = nullptr; ///< the owner's archive when it has stopped growing; hidden otherwise
    /// Tells lblArchiveAge anew (at start, and after the history went into the archive).
    void showArchiveNotice();
    /// Arrow keys on the focused view move the shown frame one view pixel (Shift: ten); false for keys it
    /// leaves to the scroll box.
    bool FrameKeyPress(const QKeyEvent* e);
    QLabel* lblFirstStart = nullptr; ///< how to open a photo, shown while the view is empty
    /// Shows lblFirstStart while neither the view nor Image1 shows a picture.
    void ShowFirstStartHint();

    // Jobs the user can follow (MainJobs.cpp): the bar in the status bar, the stop taken at once.
    QProgressBar* barProgress = nullptr;
    StopNotice* stopNotice = nullptr;
    /// The caption's progress text and the bar at the same percent.
    void showCaptionProgress(int percent, const QString& caption);
    /// The job's completion has run: the bar and the stopping line go.
    void endJobDisplay();
    /// 開く follows the File menu's state of the connection; the items that need no unit (the history, 終了)
    /// stay with the user in every state.
    void setFileItems(bool enabled);

    // The keyboard (MainKeys.cpp): the buttons' shortcuts named in their tooltips, the slots by Tab, Space,
    // Enter and Alt+1 to Alt+4.
    void setUpKeys();
    /// Which slot (0..3) `picture` shows; -1 for any other widget.
    int slotOfPicture(const QObject* picture) const;

    // Small screens (MainScreen.cpp): where the fixed window would run off the available area, it fits the
    // area and its content scrolls.
    void fitToScreen();
    QScrollArea* contentScroller() const { return contentScroller_; }
    /// Places a window of the program before its first show: inside the available area, beside this one
    /// where there is room, else covering as little of the program's open windows as it can.
    void placeAmongWindows(QWidget* window) const;

    // Transfers.
    QString HistoryFolder;
    void spdBtnDLClick();
    void spdBtnUploadClick();
    /// The unit shows its photo frame; otherwise told (with `tells`) and false.
    bool photoScreenReady(ScreenTells tells);
    /// The checks and the question before a download: the photo frame, Yes, the photo frame again.
    bool downloadAgreed();
    /// ファイル → フォルダから4枚…: the four-slot dialog (MainPhotoSet.cpp).
    void openFourSlots();
    /// Downloads the prepared pictures on the worker, as one download runs; false when the unit is not
    /// ready or the user said No. view (may be null) follows the progress and the end.
    bool startPhotoSet(QList<PhotoSetItem> items, PhotoSetView* view);
    /// Disables the frame and download buttons unless a photo was opened while online.
    void ResetPhotoButtons();

    /// Runs the activation handler (Retry/Cancel loop while offline).
    void FormActivate();
    /// The closing sequence; the window then closes and the program ends.
    void FormClose();

    QToolButton* buttonByName(const QString& name) const;
    QLabel* slotPicture(int n, bool photo) const;
    QFrame* slotMark(int n) const;

    /// Names of the seven speed buttons switched together.
    static const QStringList ButtonNames;

Q_SIGNALS:
    /// The closing sequence has run; start-up ends the program.
    void closed();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void showOpenedPhoto();
    /// The local photo file a drag carries, when the window may open one now; empty otherwise.
    QString droppablePhoto(const QMimeData* data) const;
    void FormCreate();
    void FormShow();
    void FormResize();
    /// Has the unit show slot n (or no photo); a refusal hides the mark. False when nothing could be sent.
    bool showSlotOnUnit(int n, bool hasPhoto);
    int firstVisibleMark() const;
    /// The photo side's parts made in code: the status line's font, the first-start line, the view's focus,
    /// the remembered sampling.
    void setUpPhotoView();
    void setUpFill();
    /// The controls a fill other than 全体を表示 has no use for: the frame button, the zoom, 自動配置.
    void applyFillControls();
    /// The faces of the photos a fill places, found on a thread of its own; applyFill runs again with them.
    void findFillSubjects();
    bool photoEventFilter(QObject* watched, QEvent* e);
    QPoint cursorInScrollBox() const;

    void setUpJobDisplay();
    /// The stop button was taken: it goes off, the stopping line and the busy pointer show.
    void takeStop();

    QWidget* toolWindow_ = nullptr;
    QScrollArea* contentScroller_ = nullptr;
    bool closeDone_ = false;
    bool inActivate_ = false;
    bool ownBoxDeactivated_ = false;
};

extern TfrmMain* frmMain;
