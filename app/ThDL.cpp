#include "ThDL.h"

#include "ArchiveNotice.h"
#include "BusyCursor.h"
#include "Dialogs.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "HistoryJob.h"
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
    if (HistoryJob) {
        HistoryJobOptions options;
        options.folder = w->HistoryFolder;
        options.archive = ownersArchive(&archiveProblem_);
        history_ =
            std::make_unique<HistoryTransferJob>(*UsbDevice, options, static_cast<JobObserver&>(*this));
    }
    startUnlessSuspended(createSuspended);
}

TThDL::~TThDL() = default;

void TThDL::run() {
    if (history_)
        history_->read();
    else if (set_)
        set_->send();
    else
        SendPhoto();
    onUi([this] {
        FinishTransfer();
        w->endJobDisplay();
    });
    // The merge may wait for the nightly job's lock: here, not on the UI thread; a close waits for it (held
    // since the completion began). Only a complete transfer goes in: none when the window closed during it.
    if (archives_) {
        history_->archive();
        onUi([this] { finishArchive(); });
    }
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
    // The history's stop is the button's only: one pressed while offline is no stop of the transfer.
    if (history_) return w->StopPressed == 1;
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
    case JobState::Received: // the history read every record (its worker thread)
        onUi([this] { w->showCaptionProgress(100, msg::Complete); });
        break;
    case JobState::Requested:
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
    const JobOutcome out = history_->finish();
    // Files that could not be written are a failure of the transfer, told by name.
    if (const HistoryResult& r = history_->transfer(); r.fileError)
        showMessage(w, QStringLiteral("計測データのファイルを保存できませんでした\n") + r.fileErrorText,
                    MsgIcon::Error);
    switch (out.end) {
    case JobEnd::Stopped:
        showMessage(w, out.text, MsgIcon::Information);
        break;
    case JobEnd::WrongScreen:
        showMessage(w, out.text, MsgIcon::Warning);
        break;
    case JobEnd::Refused:
        showMessage(w, out.text, MsgIcon::Warning);
        w->ResetPhotoButtons();
        // In demo mode the unit took nothing back: the window stays offline and busy.
        if (out.text == msg::HistoryInDemo) return;
        w->SetIdle(true);
        w->SetOnline(true); // the close brought the unit back
        return;
    case JobEnd::Done:
    case JobEnd::FileError:
    case JobEnd::DataFault:
        // Malformed records are written as the unit sent them; a list out of order is the offline end.
        if (out.step == JobStep::Close) {
            w->showCaptionProgress(100, msg::Complete);
            if (out.end != JobEnd::FileError) showMessage(w, msg::HistoryDone, MsgIcon::Information);
            // A complete transfer goes into the owner's archive next; the window stays busy until it has.
            archives_ = !history_->archiveFolder().isEmpty() || !archiveProblem_.isEmpty();
            if (archives_) {
                w->ui->spdBtnStop->setEnabled(false);
                return;
            }
            break;
        }
        [[fallthrough]];
    default: // the offline state governs the window
        showOfflineError();
        return;
    }
    w->SetIdle(true);
    w->ResetPhotoButtons();
}

void TThDL::finishArchive() {
    tellArchive();
    w->SetIdle(true);
    w->ResetPhotoButtons();
}

void TThDL::tellArchive() {
    const std::optional<TransferArchive>& archived = history_->archived();
    if (!archived) {
        // An archive the owner named in a file that cannot be read: the transfer is not lost, but not kept.
        showMessage(w, msg::ArchiveFailed + QLatin1Char('\n') + archiveProblem_, MsgIcon::Error);
        return;
    }
    switch (archived->outcome.end) {
    case JobEnd::Done:
        w->showArchiveNotice();
        if (!archived->archive.notices.isEmpty())
            showMessage(w, archived->archive.notices.join(QLatin1Char('\n')), MsgIcon::Information);
        break;
    case JobEnd::FileError:
        w->showArchiveNotice();
        showMessage(w, msg::ArchiveFailed + QLatin1Char('\n') + archived->outcome.text, MsgIcon::Error);
        break;
    default: // malformed records: not kept
        showMessage(w, archived->outcome.text, MsgIcon::Warning);
        break;
    }
}
