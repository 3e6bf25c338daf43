#include "ThDL.h"

#include "BusyCursor.h"
#include "Dialogs.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "Main.h"
#include "Messages.h"
#include "PhotoJob.h"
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
    else if (set_)
        set_->send();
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
    photo_ = std::make_unique<PhotoJob>(
        *UsbDevice, w->TargetSlot,
        [this] {
            onUi([this] { RenderPhoto(); });
            return PhotoBitmap;
        },
        static_cast<JobObserver&>(*this));
    photo_->send();
    PhotoBitmap = QImage();
}

void TThDL::sendPhotoSet(QList<PhotoSetItem> items, PhotoSetView* view) {
    set_ = std::make_unique<PhotoSetJob>(*UsbDevice, std::move(items), static_cast<JobObserver&>(*this));
    setView_ = view;
    setViewAlive_ = dynamic_cast<QObject*>(view);
}

void TThDL::progress(int percent, const QString& text) {
    w->ProgressPercent = percent;
    ProgressText = text;
    onUi([this, percent, text] {
        ShowProgress();
        if (setView_ && setViewAlive_) setView_->setProgress(percent, text);
    });
}

void TThDL::linkLost() {
    onUi([this] { w->SetOnline(false); });
}

bool TThDL::stopNow() {
    if (StopRequested) w->StopPressed = 1;
    return w->StopPressed == 1;
}

bool TThDL::takesStop(bool) {
    return w->StopPressed != 0;
}

void TThDL::state(JobState state) {
    switch (state) {
    case JobState::Streamed:
        w->showCaptionProgress(100, msg::Complete);
        break;
    case JobState::Stopping:
        // The unit needs its time to settle after an interrupted stream; the window stays painted.
        busy_ = std::make_unique<BusyCursor>();
        break;
    case JobState::Settled:
        busy_.reset();
        stopTold_ = true;
        w->stopNotice->end();
        showMessage(w, msg::DownloadStopped, MsgIcon::Warning);
        w->ui->spdBtnStop->setEnabled(false);
        break;
    case JobState::Requested:
    case JobState::Received:
        break;
    }
}

void TThDL::wait(int ms) {
    w->stopNotice->countFrom(ms);
    waitPainted(ms);
}

void TThDL::betweenLines() {
    QCoreApplication::processEvents();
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
    if (set_)
        finishPhotoSet();
    else
        finishPhoto();
}

void TThDL::finishPhoto() {
    const JobOutcome out = photo_->finish();
    if (out.slots) w->showOccupancy(*out.slots);
    if (tellPhotoOutcome(out)) w->SetIdle(true);
}

void TThDL::finishPhotoSet() {
    const PhotoSetOutcome set = set_->finish();
    const JobOutcome& out = set.outcome;
    if (out.slots) w->showOccupancy(*out.slots);
    if (out.end == JobEnd::Stopped && !stopTold_) {
        // Stopped between two downloads: nothing was in flight, no wait; told as a stopped download.
        w->stopNotice->end();
        showMessage(w, msg::DownloadStopped, MsgIcon::Warning);
        w->ui->spdBtnStop->setEnabled(false);
    }
    // The dialog says which slots were stored while the window tells the end.
    if (setView_ && setViewAlive_) setView_->setEnded(set);
    if (!tellPhotoOutcome(out)) return;
    w->SetIdle(true);
    // The set needs no photo open: without one ダウンロード stays off, as after a history transfer.
    w->ResetPhotoButtons();
}

bool TThDL::tellPhotoOutcome(const JobOutcome& out) {
    // The window's table: a lost link during the stream switched it offline; one after "DN" is told, then
    // the offline state governs the window; any other failure is a box and the window idles again.
    if (out.end != JobEnd::Stopped && !w->Online) {
        showOfflineError();
        return false;
    }
    switch (out.end) {
    case JobEnd::Stopped: // told once the stop's wait was over
        break;
    case JobEnd::Done:
        showMessage(w, out.text, MsgIcon::Information);
        break;
    case JobEnd::LinkLost:
    case JobEnd::TimedOut:
        if (out.text.isEmpty()) {
            showMessage(w, msg::DownloadFailed, MsgIcon::Error);
            break;
        }
        showMessage(w, out.text, MsgIcon::Warning);
        if (out.end == JobEnd::LinkLost) {
            w->ShowUsbError();
            return false;
        }
        break;
    default:
        showMessage(w, out.text, out.text == msg::DownloadFailed ? MsgIcon::Error : MsgIcon::Warning);
        break;
    }
    return true;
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
