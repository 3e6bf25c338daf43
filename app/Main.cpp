#include "Main.h"

#include "ArchiveNotice.h"
#include "BusyCursor.h"
#include "Clock.h"
#include "CloseGuard.h"
#include "CloseSequence.h"
#include "Dialogs.h"
#include "FtdiUSB.h"
#include "HistoryWindow.h"
#include "Icons.h"
#include "JobGate.h"
#include "MainCapture.h"
#include "Messages.h"
#include "OpenSequence.h"
#include "ScreenFit.h"
#include "ScreenQuery.h"
#include "SlotJobs.h"
#include "Splash.h"
#include "WaitPainted.h"
#include "ui_Main.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <optional>

TfrmMain* frmMain = nullptr;

const QStringList TfrmMain::ButtonNames = {"spdBtnOpen", "spdBtnFrame",   "spdBtnDL",    "spdBtnStop",
                                           "spdBtnDel",  "spdBtnGetInfo", "spdBtnUpload"};

namespace {
const QString kSelectToDelete = QStringLiteral("削除する画像を選択してください");
} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>()) {
    ui->setupUi(this);
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ui->centralwidget->setFixedSize(978, 682);
    // The status line below the view tells what a download will send.
    statusBar()->setSizeGripEnabled(false);
    // A widget, not a message: the menus' status tips would wipe a message each time they open.
    lblSendArea = new QLabel(statusBar());
    lblSendArea->setObjectName(QStringLiteral("lblSendArea"));
    statusBar()->addWidget(lblSendArea, 1);
    // An archive that stopped growing, said once at start (empty and hidden otherwise).
    lblArchiveAge = new QLabel(statusBar());
    lblArchiveAge->setObjectName(QStringLiteral("lblArchiveAge"));
    statusBar()->addWidget(lblArchiveAge, 2);
    showArchiveNotice();
    setUpJobDisplay();
    setFixedSize(978, 682 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    move(4, 4);
    fitToScreen();

    for (const QString& name : ButtonNames)
        if (QToolButton* b = buttonByName(name)) b->setIcon(buttonIcon(name));
    for (int n = 0; n < 4; ++n) {
        slotPicture(n, false)->setPixmap(::slotPicture(n + 1, false));
        slotPicture(n, true)->setPixmap(::slotPicture(n + 1, true));
        slotPicture(n, false)->installEventFilter(this);
        slotPicture(n, true)->installEventFilter(this);
        slotMark(n)->installEventFilter(this);
    }
    // Ctrl+F opens the file menu, as its title promises.
    auto* fileKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(fileKey, &QShortcut::activated, this, [this] {
        if (ui->mnuFile->isEnabled()) ui->mnuFile->popup(mapToGlobal(QPoint(0, menuBar()->height())));
    });

    connect(ui->spdBtnStop, &QToolButton::clicked, this, &TfrmMain::spdBtnStopClick);
    connect(ui->spdBtnFrame, &QToolButton::clicked, this, &TfrmMain::ToggleFrame);
    for (QAction* a : {ui->mnuUnitColours, ui->mnuDither})
        connect(a, &QAction::toggled, this, [this] {
            ShowUnitPreview();
            ShowSendArea();
        });
    connect(ui->spdBtnGetInfo, &QToolButton::clicked, this, [this] { RefreshMemoryInfo(); });
    connect(ui->spdBtnDel, &QToolButton::clicked, this, &TfrmMain::spdBtnDelClick);
    connect(ui->mnuExit, &QAction::triggered, this, &QWidget::close);
    auto openPhoto = [this] {
        OpenPhoto();
        showOpenedPhoto();
    };
    setAcceptDrops(true);
    connect(ui->spdBtnOpen, &QToolButton::clicked, this, openPhoto);
    connect(ui->mnuOpen, &QAction::triggered, this, openPhoto);
    connect(ui->mnuFourSlots, &QAction::triggered, this, &TfrmMain::openFourSlots);
    auto* zoomGroup = new QActionGroup(this);
    for (QAction* a : {ui->N12p5, ui->N25, ui->N50, ui->N100, ui->N200})
        zoomGroup->addAction(a);
    connect(zoomGroup, &QActionGroup::triggered, this, &TfrmMain::chgScale);
    ui->ShapeFrame->installEventFilter(this);
    ui->Image2->installEventFilter(this);
    setUpPhotoView();
    connect(ui->spdBtnDL, &QToolButton::clicked, this, &TfrmMain::spdBtnDLClick);
    connect(ui->spdBtnCap, &QToolButton::clicked, this, [this] { spdBtnCapClick(*this); });
    connect(ui->spdBtnUpload, &QToolButton::clicked, this, &TfrmMain::spdBtnUploadClick);
    connect(ui->mnuToolShow, &QAction::triggered, this, [this] {
        if (toolWindow_) toolWindow_->show();
    });
    // The history window needs no unit; one for the program's life, closed with the main window.
    connect(ui->mnuHistory, &QAction::triggered, this, [this] {
        auto* history = findChild<HistoryWindow*>();
        if (!history) {
            history = new HistoryWindow(this);
            placeAmongWindows(history);
        }
        history->show();
        history->raise();
        history->activateWindow();
    });

    // Another window's job owns the link: nothing here may send meanwhile.
    connect(&JobGate::instance(), &JobGate::busyChanged, this, [this](bool busy) {
        if (busy && JobGate::instance().owner() == this) return;
        ui->Panel3->setEnabled(!busy);
        menuBar()->setEnabled(!busy);
    });

    setUpKeys();
    if (!UsbDevice) UsbDevice = new TFtdiUSB();
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // FormDestroy
    delete UsbDevice;
    UsbDevice = nullptr;
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::FormCreate() {
    FirstShowDone = 0;
    OpenUnit();
}

QToolButton* TfrmMain::buttonByName(const QString& name) const {
    return findChild<QToolButton*>(name);
}

QLabel* TfrmMain::slotPicture(int n, bool photo) const {
    return findChild<QLabel*>(QStringLiteral("%1%2").arg(photo ? "imgPic" : "imgPicEmp").arg(n + 1));
}

QFrame* TfrmMain::slotMark(int n) const {
    return findChild<QFrame*>(QStringLiteral("Shape%1").arg(n + 1));
}

int TfrmMain::OpenUnit() {
    switch (openUnitDevice(*UsbDevice)) {
    case OpenOutcome::Accepted:
        SetOnline(true);
        OpenResult = 1;
        break;
    case OpenOutcome::WrongIdentity:
        showMessage(this, msg::WrongUnit, MsgIcon::Error);
        SetOnline(false);
        OpenResult = -1;
        break;
    case OpenOutcome::Failed:
        SetOnline(false);
        break;
    }
    return Online;
}

void TfrmMain::showArchiveNotice() {
    lblArchiveAge->setText(staleArchiveNotice());
    lblArchiveAge->setToolTip(lblArchiveAge->text()); // whole, where a long folder name cuts the line
    lblArchiveAge->setVisible(!lblArchiveAge->text().isEmpty());
}

void TfrmMain::SetOnline(bool on) {
    if (on) {
        ui->lblStat->setStyleSheet(ui->lblStat->styleSheet().replace("#ffff00", "#00ff00"));
        ui->lblStat->setText(msg::Online);
        setWindowTitle(QStringLiteral("Kestrova"));
        for (const QString& name : ButtonNames)
            if (QToolButton* b = buttonByName(name)) b->setEnabled(false);
        ui->spdBtnOpen->setEnabled(true);
        ui->spdBtnGetInfo->setEnabled(true);
        ui->spdBtnUpload->setEnabled(true);
        ui->mnuFile->setEnabled(true);
        setFileItems(true);
        ui->mnuImgSet->menuAction()->setEnabled(false);
        ui->mnuTool->menuAction()->setVisible(false);
        ui->mnuTool->menuAction()->setEnabled(false);
        ui->spdBtnCap->setVisible(false);
        ui->spdBtnCap->setEnabled(true);
        ui->Memo1->setVisible(false);
        Online = 1;
    } else {
        ui->lblStat->setStyleSheet(ui->lblStat->styleSheet().replace("#00ff00", "#ffff00"));
        ui->lblStat->setText(msg::Offline);
        for (const QString& name : ButtonNames)
            if (QToolButton* b = buttonByName(name)) b->setEnabled(false);
        setFileItems(false);
        ui->mnuImgSet->menuAction()->setEnabled(false);
        ui->mnuTool->menuAction()->setEnabled(false);
        ui->mnuTool->menuAction()->setVisible(false);
        ui->spdBtnCap->setVisible(false);
        Online = 0;
    }
}

void TfrmMain::SetIdle(bool idle) {
    setFileItems(idle);
    ui->mnuTool->menuAction()->setEnabled(idle);
    for (int n = 0; n < 4; ++n)
        slotMark(n)->setEnabled(idle);
    ui->mnuImgSet->menuAction()->setEnabled(idle && ui->Image1->isHidden());
    for (const QString& name : ButtonNames)
        if (QToolButton* b = buttonByName(name)) b->setEnabled(idle);
    if (idle) {
        ui->spdBtnStop->setEnabled(false);
        setWindowTitle(QStringLiteral("Kestrova"));
        if (ToolWasShowing && toolWindow_) toolWindow_->show();
        ui->spdBtnDel->setEnabled(SelectedSlotHasPhoto());
        applyFillControls(); // the frame button stays off while the fill places its own parts
    } else {
        if (toolWindow_ && toolWindow_->isVisible()) {
            ToolWasShowing = 1;
            toolWindow_->hide();
        }
        if (Online) ui->spdBtnStop->setEnabled(true);
        ProgressPercent = 0;
        setWindowTitle(QStringLiteral("%1 %完了").arg(0));
    }
}

void TfrmMain::ShowUsbError() {
    SetOnline(false);
    showMessage(this, msg::UsbError, MsgIcon::Error);
    SetIdle(false);
}

ModeResult TfrmMain::QueryUnitMode(bool second) {
    ModeResult r;
    if (!Online) return r;
    BusyCursor busy;
    r.code = askScreen(*UsbDevice, second);
    r.ok = isScreenAnswer(r.code);
    return r;
}

void TfrmMain::CloseUnit() {
    endUnitSession(*UsbDevice);
    UsbDevice->CloseDevice();
}

bool TfrmMain::SelectedSlotHasPhoto() const {
    if (SelectedSlot < 0 || SelectedSlot > 3) return false;
    return !slotPicture(SelectedSlot, true)->isHidden();
}

void TfrmMain::ResetScroll() {
    ui->ScrollBox1->horizontalScrollBar()->setValue(0);
    ui->ScrollBox1->verticalScrollBar()->setValue(0);
}

void TfrmMain::ToggleFrame() {
    ui->ShapeFrame->setVisible(ui->ShapeFrame->isHidden());
    ShowUnitPreview();
    ShowSendArea();
}

void TfrmMain::FormShow() {
    if (!FirstShowDone) {
        FirstShowDone = 1;
        if (frmSplash) {
            frmSplash->raise();
            WaitMs(500);
            frmSplash->close();
        }
        const ModeResult mode = QueryUnitMode(false);
        ShowUnitPreview();
        ShowSendArea();
        // Offline gives ScreenNeither without ok: nothing is told then.
        if (mode.ok && mode.code == ScreenNeither) {
            showMessage(this, msg::SetScreen, MsgIcon::Warning);
        } else if (mode.code == ScreenBusy) {
            showMessage(this, msg::UnitBusy, MsgIcon::Warning);
        } else if (mode.code == ScreenPhotoFrame || mode.code == ScreenDataTransfer) {
            ui->spdBtnUpload->setEnabled(true);
            RefreshMemoryInfo();
            ui->spdBtnCap->setEnabled(true);
        } else if (mode.code == ReplyTimeout) {
            showMessage(this, msg::UsbTimeout, MsgIcon::Warning);
        }
    }
    ui->chkForDemo->setChecked(false);
    ui->chkForDemo->hide();
}

void TfrmMain::FormActivate() {
    if (Online || inActivate_) return;
    inActivate_ = true;
    for (;;) {
        OpenUnit();
        if (Online) break;
        if (showMessage(this, msg::ConnectUnit, MsgIcon::Warning, MsgButtons::RetryCancel) ==
            MsgAnswer::Cancel)
            break;
    }
    inActivate_ = false;
}

void TfrmMain::FormResize() {
    const QSize size = ui->ImgGradient->size();
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(160, 160, 164));
    p.fillRect(pm.rect(), g);
    p.end();
    ui->ImgGradient->setPixmap(pm);
    ui->ImgGradient->update();
}

void TfrmMain::spdBtnStopClick() {
    if (HistoryComplete == 0 && TransferRunning == 1) {
        if (Online == 1) StopPressed = 1;
        StopRequested = 1;
        takeStop();
    }
}

void TfrmMain::FormClose() {
    if (TransferRunning == 1) {
        BusyCursor busy;
        FormClosing = 1;
        ClosingFlag = 1;
        StopPressed = 1;
        StopRequested = 1;
        // The worker's completion runs on this thread: keep serving events until it has ended.
        while (TransferRunning == 1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        TransferCloseHooks hooks;
        hooks.abortSent = [this] { setWindowTitle(QStringLiteral("ソフトウェア終了中です..")); };
        hooks.wait = waitPainted;
        const bool ok = closeTransferAtExit(*UsbDevice, HistoryJob == 1, hooks);
        if (toolWindow_ && toolWindow_->isVisible()) toolWindow_->close();
        if (ok) CloseUnit();
    } else {
        if (toolWindow_ && toolWindow_->isVisible()) toolWindow_->close();
        CloseUnit();
    }
}

bool TfrmMain::event(QEvent* e) {
    if (e->type() == QEvent::WindowDeactivate && QApplication::activeModalWidget()) {
        // Our own box took the focus: its closing hands activation back, which is no user activation.
        ownBoxDeactivated_ = true;
    } else if (e->type() == QEvent::WindowActivate) {
        if (ownBoxDeactivated_) {
            ownBoxDeactivated_ = false;
        } else if (!Online) {
            QTimer::singleShot(0, this, &TfrmMain::FormActivate);
        }
    }
    return QMainWindow::event(e);
}

void TfrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    if (closeDone_) {
        e->accept();
        return;
    }
    if (CloseGuard::active()) {
        // A job or a wait is running events: close once it has ended.
        CloseGuard::holdClose([this] { close(); });
        e->ignore();
        return;
    }
    closeDone_ = true;
    FormClose();
    e->accept();
    Q_EMIT closed();
}

void TfrmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    FormResize();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
    if (photoEventFilter(watched, e)) return true;
    for (int n = 0; n < 4; ++n) {
        if (e->type() == QEvent::MouseButtonRelease &&
            (watched == slotPicture(n, false) || watched == slotPicture(n, true))) {
            SelectSlot(n);
            return true;
        }
        if (e->type() == QEvent::MouseButtonPress && watched == slotMark(n)) {
            ReshowSlot(n);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

// ---- Photo slots ----

namespace {
// The window lets its events run while a slot command's list comes in.
struct EventsBetweenLines : JobObserver {
    void betweenLines() override { QCoreApplication::processEvents(); }
};
} // namespace

bool TfrmMain::RefreshMemoryInfo() {
    const JobOutcome out = occupancyJob(*UsbDevice);
    if (out.end == JobEnd::Done) {
        showOccupancy(*out.slots);
        return true;
    }
    if (out.end == JobEnd::LinkLost && out.text.isEmpty()) {
        ShowUsbError();
        return false;
    }
    if (out.end == JobEnd::DataFault) {
        showMessage(this, out.text, MsgIcon::Information);
        return false;
    }
    if (!SuppressModeWarning) showMessage(this, out.text, MsgIcon::Warning);
    return true;
}

void TfrmMain::showOccupancy(const std::array<bool, 4>& slots) {
    for (int n = 0; n < 4; ++n) {
        const bool photo = slots[size_t(n)];
        slotPicture(n, true)->setVisible(photo);
        slotPicture(n, false)->setVisible(!photo);
        if (photo && !slotMark(n)->isHidden()) ui->spdBtnDel->setEnabled(true);
    }
}

bool TfrmMain::RefreshMemoryInfoQuiet() {
    SuppressModeWarning = 1;
    const bool ok = RefreshMemoryInfo();
    SuppressModeWarning = 0;
    return ok;
}

bool TfrmMain::showSlotOnUnit(int n, bool hasPhoto) {
    JobOutcome outcome;
    {
        JobScope job(this);
        EventsBetweenLines events;
        outcome = showSlotJob(*UsbDevice, n, hasPhoto, events);
    }
    if (outcome.end == JobEnd::LinkLost && outcome.text.isEmpty()) {
        ShowUsbError();
        return false;
    }
    if (outcome.end != JobEnd::Done) {
        showMessage(this, outcome.text, MsgIcon::Warning);
        slotMark(n)->hide();
        ui->spdBtnDel->setEnabled(false);
    }
    return true;
}

void TfrmMain::SelectSlot(int n) {
    if (!Online || TransferRunning == 1) return;
    if (!RefreshMemoryInfoQuiet()) return;
    for (int k = 0; k < 4; ++k)
        slotMark(k)->setVisible(k == n);
    SelectedSlot = n;
    TargetSlot = n + 1;
    const bool photo = !slotPicture(n, true)->isHidden();
    ui->spdBtnDel->setEnabled(photo);
    showSlotOnUnit(n, photo);
}

void TfrmMain::ReshowSlot(int n) {
    if (!Online || slotPicture(n, true)->isHidden()) return;
    showSlotOnUnit(n, true);
}

int TfrmMain::firstVisibleMark() const {
    for (int n = 0; n < 4; ++n)
        if (!slotMark(n)->isHidden()) return n;
    return -1;
}

void TfrmMain::spdBtnDelClick() {
    if (firstVisibleMark() < 0) {
        showMessage(this, kSelectToDelete, MsgIcon::Warning);
        return;
    }
    if (showMessage(this, QStringLiteral("この画像を削除してもよろしいですか"), MsgIcon::Question,
                    MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    // The question was modal: the marked slot is still the one asked about.
    const int n = firstVisibleMark();
    if (n < 0) {
        showMessage(this, kSelectToDelete, MsgIcon::Warning);
        return;
    }
    // Once the screen is right the window is busy until the list has ended.
    struct Deleting : EventsBetweenLines {
        TfrmMain* w;
        std::optional<JobScope> job;
        explicit Deleting(TfrmMain* window) : w(window) {}
        void state(JobState state) override {
            if (state != JobState::Requested) return;
            w->ui->spdBtnDel->setEnabled(false);
            w->ui->spdBtnDel->repaint();
            job.emplace(w);
        }
    } deleting(this);
    const JobOutcome outcome = deleteSlotJob(*UsbDevice, n, deleting);
    deleting.job.reset();
    if (outcome.end == JobEnd::LinkLost && outcome.text.isEmpty()) {
        ShowUsbError();
        return;
    }
    if (outcome.end == JobEnd::Done)
        RefreshMemoryInfo();
    else
        showMessage(this, outcome.text, MsgIcon::Warning);
    ui->spdBtnDel->setEnabled(false);
    ui->spdBtnDel->repaint();
}
