#include "ThDL.h"

#include "BusyCursor.h"
#include "Dialogs.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "Main.h"
#include "PhotoUpload.h"
#include "PixelStream.h"
#include "ReplyList.h"
#include "WaitPainted.h"
#include "ui_Main.h"

#include <QCoreApplication>

namespace {
const QString kUsbError = QStringLiteral("USB通信にエラーが発生しました。表示ユニットの電源およびUSBケーブルの接続を確認した"
                                         "後、ソフトウェアを再起動をしてください");
const QString kDownloadFailed = QStringLiteral("ダウンロードに失敗しました。本体の処理が復帰するまでお待ちください");
} // namespace

TThDL::TThDL(TfrmMain* window, bool createSuspended) : WindowWorker(window), w(window) {
    HistoryComplete = 0;
    SkipRxPurge = 1;
    startUnlessSuspended(createSuspended);
}

TThDL::~TThDL() = default;

void TThDL::run() {
    if (HistoryJob) RunHistory();
    else SendPhoto();
    SkipRxPurge = 0;
    onUi([this] { FinishTransfer(); });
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
    PhotoBitmap = QImage();
}

void TThDL::RenderPhoto() {
    PhotoBitmap = w->PictureToSend();
    w->StopPressed = 0;
}

void TThDL::ShowProgress() { w->setWindowTitle(ProgressText); }

void TThDL::RunHistory() {
    HistoryCallbacks cb;
    cb.progress = [this](const QString& text) {
        ProgressText = text;
        onUi([this] { ShowProgress(); });
    };
    cb.stopPressed = [this] { return w->StopPressed == 1; };
    cb.setOffline = [this] { onUi([this] { w->SetOnline(false); }); };
    cb.complete = [this](const QString& caption) { onUi([this, caption] { w->setWindowTitle(caption); }); };
    History = ReadHistory(*UsbDevice, w->HistoryFolder, cb);
    WrongMode = History.WrongMode;
    UnitInError = History.UnitInError;
    UnitInDemo = History.UnitInDemo;
}

void TThDL::DrainRx() { drainRx(*UsbDevice); }

void TThDL::showOfflineError() {
    w->ui->lblStat->setText(QStringLiteral("オフライン"));
    w->ui->lblStat->setStyleSheet(w->ui->lblStat->styleSheet().replace("#00ff00", "#ffff00"));
    w->ui->lblStat->repaint();
    showMessage(w, kUsbError, MsgIcon::Error);
    w->ui->lblStat->setText(QStringLiteral("オフライン"));
    w->ui->lblStat->repaint();
}

void TThDL::FinishTransfer() {
    holdClose(); // a close waits until the completion has ended
    const bool history = HistoryJob == 1;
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
        showMessage(w, QStringLiteral("本体画面を「フォトフレーム」に設定してください"), MsgIcon::Warning);
        WrongMode = 0;
        w->SetIdle(true);
        DrainRx();
    } else if (ReplyOk) {
        w->setWindowTitle(QStringLiteral("100 %完了"));
        // The unit keeps the photo only once "DN" closes the download: success is told after that, not before,
        // so a cable pulled or a screen changed meanwhile is reported as the failure it is.
        bool stored = false;
        if (UsbDevice->SendCommand("A0") == 0 && UsbDevice->WaitReplyCode() == 0) {
            DrainRx();
            stored = UsbDevice->SendCommand("DN") == 0;
        }
        if (stored) {
            w->RefreshMemoryInfo();
            showMessage(w, QStringLiteral("ダウンロードが完了しました"), MsgIcon::Information);
        } else {
            showMessage(w, kDownloadFailed, MsgIcon::Error);
        }
        w->SetIdle(true);
        DrainRx();
    } else {
        showMessage(w, kDownloadFailed, MsgIcon::Error);
        w->SetIdle(true);
        ReplyOk = 1;
        AwaitingReply = 0; // the unanswered announcement would keep the frame locked
        DrainRx();
    }
}

void TThDL::finishPhotoStop() {
    // The unit needs its time to settle after an interrupted stream; the window stays painted.
    {
        BusyCursor busy;
        waitPainted(linkSettings().stopWaitMs);
        if (!RequestAnswered) {
            do {
                ReplyOk = UsbDevice->WaitReply();
                if (!ReplyOk) break;
                QCoreApplication::processEvents();
            } while (AwaitingReply);
        }
    }
    showMessage(w, QStringLiteral("ダウンロードを中断しました"), MsgIcon::Warning);
    w->ui->spdBtnStop->setEnabled(false);
    if (ReplyOk) {
        UsbDevice->WaitAck();
        UsbDevice->SendCommand("DN");
    }
    w->SetIdle(true);
    DrainRx();
}

void TThDL::finishHistory() {
    auto closeOnUnit = [] {
        if (UsbDevice->SendCommand("A0") == 0 && UsbDevice->WaitReplyCode() == 1) UsbDevice->SendCommand("DM");
    };
    // Files that could not be written are a failure of the transfer, told by name.
    if (History.fileError)
        showMessage(w, QStringLiteral("計測データのファイルを保存できませんでした\n") + History.fileErrorText,
                    MsgIcon::Error);
    if (w->StopPressed) {
        UsbDevice->SendCommand("DM");
        showMessage(w, QStringLiteral("計測データ転送を中断しました"), MsgIcon::Information);
        w->SetIdle(true);
        w->ResetPhotoButtons();
        DrainRx();
    } else if (w->Online && WrongMode) {
        showMessage(w, QStringLiteral("本体画面を「計測データ転送」に設定してください"), MsgIcon::Warning);
        WrongMode = 0;
        w->SetIdle(true);
        w->ResetPhotoButtons();
        DrainRx();
    } else if (w->Online) {
        w->setWindowTitle(QStringLiteral("100 %完了"));
        if (!History.fileError)
            showMessage(w, QStringLiteral("計測データ転送が完了しました"), MsgIcon::Information);
        closeOnUnit();
        w->SetIdle(true);
        w->ResetPhotoButtons();
        DrainRx();
    } else if (UnitInDemo) {
        showMessage(w, QStringLiteral("本体がデモモード状態であるため計測データ転送を中断しました"), MsgIcon::Warning);
        UnitInDemo = 0;
        w->ResetPhotoButtons();
        DrainRx();
    } else if (UnitInError) {
        showMessage(w, QStringLiteral("本体がエラー状態であるため計測データ転送を中断しました"), MsgIcon::Warning);
        UnitInError = 0;
        closeOnUnit();
        w->SetIdle(true);
        w->ResetPhotoButtons();
        w->SetOnline(true);
        DrainRx();
    } else {
        w->ui->lblStat->setText(QStringLiteral("オフライン"));
        w->ui->lblStat->setStyleSheet(w->ui->lblStat->styleSheet().replace("#00ff00", "#ffff00"));
        showMessage(w, kUsbError, MsgIcon::Error);
    }
}
