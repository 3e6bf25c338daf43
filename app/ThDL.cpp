#include "ThDL.h"

#include "BusyCursor.h"
#include "Dialogs.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "Main.h"
#include "Messages.h"
#include "PhotoUpload.h"
#include "PixelStream.h"
#include "ReplyList.h"
#include "StopNotice.h"
#include "WaitPainted.h"
#include "ui_Main.h"

#include <QCoreApplication>

TThDL::TThDL(TfrmMain* window, bool createSuspended) : WindowWorker(window), w(window) {
    HistoryComplete = 0;
    SkipRxPurge = 1;
    startUnlessSuspended(createSuspended);
}

TThDL::~TThDL() = default;

void TThDL::run() {
    if (HistoryJob)
        RunHistory();
    else
        SendPhoto();
    SkipRxPurge = 0;
    onUi([this] {
        FinishTransfer();
        w->endJobDisplay();
    });
    endTransfer();
}

void TThDL::SendPhoto() {
    PhotoJobCallbacks cb;
    cb.render = [this] {
        onUi([this] { RenderPhoto(); });
        return PhotoBitmap;
    };
    cb.goOffline = [this] { onUi([this] { w->SetOnline(false); }); };
    cb.stopRule = [this] {
        if (StopRequested) w->StopPressed = 1;
        return w->StopPressed == 1;
    };
    cb.progress = [this](int percent, const QString& text) {
        w->ProgressPercent = percent;
        ProgressText = text;
        onUi([this] { ShowProgress(); });
    };
    const PhotoJobResult r = sendPhoto(*UsbDevice, w->TargetSlot, cb);
    ReplyOk = r.ReplyOk;
    RequestAnswered = r.RequestAnswered;
    WrongMode = r.WrongMode;
    RefusedBlock = r.refused ? r.refusedBlock : 0;
    PhotoBitmap = QImage();
}

void TThDL::RenderPhoto() {
    PhotoBitmap = w->PictureToSend();
    w->StopPressed = 0;
}

void TThDL::ShowProgress() {
    w->showCaptionProgress(w->ProgressPercent, ProgressText);
}

void TThDL::RunHistory() {
    HistoryCallbacks cb;
    cb.progress = [this](int percent, const QString& text) {
        w->ProgressPercent = percent;
        ProgressText = text;
        onUi([this] { ShowProgress(); });
    };
    cb.stopPressed = [this] { return w->StopPressed == 1; };
    cb.setOffline = [this] { onUi([this] { w->SetOnline(false); }); };
    cb.complete = [this](const QString& caption) {
        onUi([this, caption] { w->showCaptionProgress(100, caption); });
    };
    History = ReadHistory(*UsbDevice, w->HistoryFolder, cb);
    WrongMode = History.WrongMode;
    UnitInError = History.UnitInError;
    UnitInDemo = History.UnitInDemo;
}

void TThDL::DrainRx() {
    drainRx(*UsbDevice);
}

void TThDL::showOfflineError() {
    w->ui->lblStat->setText(msg::Offline);
    w->ui->lblStat->setStyleSheet(w->ui->lblStat->styleSheet().replace("#00ff00", "#ffff00"));
    w->ui->lblStat->repaint();
    showMessage(w, msg::UsbError, MsgIcon::Error);
    w->ui->lblStat->setText(msg::Offline);
    w->ui->lblStat->repaint();
}

void TThDL::FinishTransfer() {
    holdClose(); // a close waits until the completion has ended
    const bool history = HistoryJob == 1;
    // Only the photo's stop has a wait still to come; any other outcome is told now.
    if (history || !w->StopPressed) w->stopNotice->end();
    if (w->StopPressed && w->FormClosing) return;
    if (history) {
        finishHistory();
        return;
    }
    if (w->StopPressed) {
        finishPhotoStop();
    } else if (!w->Online) {
        showOfflineError();
    } else if (ReplyOk && WrongMode) {
        showMessage(w, msg::SetPhotoScreen, MsgIcon::Warning);
        WrongMode = 0;
        w->SetIdle(true);
        DrainRx();
    } else if (RefusedBlock) {
        // The unit refused a block with an answer of its own: it still speaks, so the window stays online.
        showMessage(w, msg::photoBlockRefused(RefusedBlock), MsgIcon::Warning);
        RefusedBlock = 0;
        w->SetIdle(true);
        DrainRx();
    } else if (ReplyOk) {
        finishStoredPhoto();
    } else {
        showMessage(w, msg::DownloadFailed, MsgIcon::Error);
        w->SetIdle(true);
        ReplyOk = 1;
        AwaitingReply = 0; // the unanswered announcement would keep the frame locked
        DrainRx();
    }
}

void TThDL::finishStoredPhoto() {
    w->showCaptionProgress(100, msg::Complete);
    // Stored only once the slot holds it: a cable pulled, a screen changed or a "DN" lost before the unit
    // kept the photo is reported as the failure it is.
    const PhotoCloseResult closed = closePhotoDownload(*UsbDevice, w->TargetSlot);
    if (closed.slotsRead) w->showOccupancy(closed.slots);
    switch (closed.end) {
    case PhotoClose::Stored:
        showMessage(w, msg::DownloadDone, MsgIcon::Information);
        break;
    case PhotoClose::NotKept:
        showMessage(w, msg::PhotoNotKept, MsgIcon::Warning);
        break;
    case PhotoClose::CheckTimedOut:
        showMessage(w, msg::PhotoNotConfirmed, MsgIcon::Warning);
        break;
    case PhotoClose::CheckFailed:
        // The link failed right after "DN": told, then the offline state governs the window.
        showMessage(w, msg::PhotoNotConfirmed, MsgIcon::Warning);
        w->ShowUsbError();
        return;
    default:
        showMessage(w, msg::DownloadFailed, MsgIcon::Error);
        break;
    }
    w->SetIdle(true);
    DrainRx();
}

void TThDL::finishPhotoStop() {
    // The unit needs its time to settle after an interrupted stream; the window stays painted.
    PhotoJobResult r;
    r.ReplyOk = ReplyOk;
    r.RequestAnswered = RequestAnswered;
    auto busy = std::make_unique<BusyCursor>();
    PhotoStopHooks hooks;
    hooks.wait = [this](int ms) {
        w->stopNotice->countFrom(ms);
        waitPainted(ms);
    };
    hooks.betweenLines = [] { QCoreApplication::processEvents(); };
    hooks.settled = [this, &busy] {
        busy.reset();
        w->stopNotice->end();
        showMessage(w, msg::DownloadStopped, MsgIcon::Warning);
        w->ui->spdBtnStop->setEnabled(false);
    };
    closeStoppedPhoto(*UsbDevice, r, hooks);
    ReplyOk = r.ReplyOk;
    w->SetIdle(true);
    DrainRx();
}

void TThDL::finishHistory() {
    // Files that could not be written are a failure of the transfer, told by name.
    if (History.fileError)
        showMessage(w, QStringLiteral("計測データのファイルを保存できませんでした\n") + History.fileErrorText,
                    MsgIcon::Error);
    if (w->StopPressed) {
        closeStoppedHistory(*UsbDevice);
        showMessage(w, msg::HistoryStopped, MsgIcon::Information);
        w->SetIdle(true);
        w->ResetPhotoButtons();
        DrainRx();
    } else if (w->Online && WrongMode) {
        showMessage(w, msg::SetTransferScreen, MsgIcon::Warning);
        WrongMode = 0;
        w->SetIdle(true);
        w->ResetPhotoButtons();
        DrainRx();
    } else if (w->Online) {
        w->showCaptionProgress(100, msg::Complete);
        if (!History.fileError) showMessage(w, msg::HistoryDone, MsgIcon::Information);
        closeHistoryTransfer(*UsbDevice);
        w->SetIdle(true);
        w->ResetPhotoButtons();
        DrainRx();
    } else if (UnitInDemo) {
        showMessage(w, msg::HistoryInDemo, MsgIcon::Warning);
        UnitInDemo = 0;
        w->ResetPhotoButtons();
        DrainRx();
    } else if (UnitInError) {
        showMessage(w, msg::HistoryInError, MsgIcon::Warning);
        UnitInError = 0;
        closeHistoryTransfer(*UsbDevice);
        w->SetIdle(true);
        w->ResetPhotoButtons();
        w->SetOnline(true);
        DrainRx();
    } else {
        w->ui->lblStat->setText(msg::Offline);
        w->ui->lblStat->setStyleSheet(w->ui->lblStat->styleSheet().replace("#00ff00", "#ffff00"));
        showMessage(w, msg::UsbError, MsgIcon::Error);
    }
}
