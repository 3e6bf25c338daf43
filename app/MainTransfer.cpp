// The main window's transfer buttons: photo download and measurement history.
#include "Dialogs.h"
#include "FtdiUSB.h"
#include "Main.h"
#include "ThDL.h"
#include "ui_Main.h"

#include <QDateTime>
#include <QDir>

namespace {
const QString kSetPhotoScreen = QStringLiteral("本体画面を「フォトフレーム」に設定してください");
const QString kSetTransferScreen = QStringLiteral("本体画面を「計測データ転送」に設定してください");
const QString kBusy = QStringLiteral("本体がビジー状態です。30秒後に再度操作してください。");
const QString kTimeout = QStringLiteral("USB通信がタイムアウトしました。処理を中断します");
} // namespace

void TfrmMain::spdBtnDLClick() {
    ModeResult mode = QueryUnitMode(true);
    if (mode.code != 0) {
        if (mode.code == -2) {
            showMessage(this, kBusy, MsgIcon::Warning);
        } else if (mode.code == ReplyFailed) {
            ShowUsbError();
        } else {
            showMessage(this, kSetPhotoScreen, MsgIcon::Warning);
            ui->spdBtnDel->setEnabled(false);
        }
        return;
    }
    if (showMessage(this, QStringLiteral("ダウンロードを開始してもよろしいですか"), MsgIcon::Question,
                    MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    mode = QueryUnitMode(true);
    if (mode.code != 0) {
        if (mode.code == ReplyFailed) {
            ShowUsbError();
        } else {
            showMessage(this, kSetPhotoScreen, MsgIcon::Warning);
            ui->spdBtnDel->setEnabled(false);
        }
        return;
    }
    bool marked = false;
    for (int n = 0; n < 4; ++n) marked = marked || !slotMark(n)->isHidden();
    if (!marked && !ui->chkForDemo->isChecked()) {
        showMessage(this, QStringLiteral("登録先を選択してください"), MsgIcon::Warning);
        return;
    }
    HistoryJob = 0;
    StopPressed = 0;
    SetIdle(false);
    auto* worker = new TThDL(this, true);
    worker->start(QThread::LowestPriority);
}

void TfrmMain::spdBtnUploadClick() {
    const ModeResult mode = QueryUnitMode(true);
    ui->Memo1->appendPlainText(QString::number(mode.code));
    if (!mode.ok) {
        if (mode.code == ReplyFailed) ShowUsbError();
        else if (mode.code == ReplyTimeout) showMessage(this, kTimeout, MsgIcon::Warning);
        else if (mode.code == -2) showMessage(this, kBusy, MsgIcon::Warning);
        else showMessage(this, kSetTransferScreen, MsgIcon::Warning);
        return;
    }
    if (mode.code != 1) {
        showMessage(this, kSetTransferScreen, MsgIcon::Warning);
        return;
    }
    HistoryFolder.clear();
    HistoryFolder = dialogs().chooseFolder(this, QStringLiteral("フォルダを指定してください"));
    if (HistoryFolder.isEmpty()) return; // cancelled

    // Prove the folder writable with a time-stamped test folder.
    const QString test =
        HistoryFolder + QLatin1Char('/') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QDir dir;
    if (!QDir(HistoryFolder).exists() || !dir.mkdir(test)) {
        showMessage(this, QStringLiteral("この場所は選択できません"), MsgIcon::Warning);
        return;
    }
    dir.rmdir(test);
    if (UsbDevice->SendCommand("A1") != 0) {
        ShowUsbError();
        return;
    }
    const int32_t code = UsbDevice->WaitReplyCode();
    if (code != 1) {
        if (code == ReplyTimeout) showMessage(this, kTimeout, MsgIcon::Warning);
        else if (code == ReplyFailed) ShowUsbError();
        else showMessage(this, kSetTransferScreen, MsgIcon::Warning);
        return;
    }
    HistoryJob = 1;
    StopPressed = 0;
    SetIdle(false);
    auto* worker = new TThDL(this, true);
    worker->start(QThread::LowestPriority);
}

void TfrmMain::ResetPhotoButtons() {
    if (!PhotoLoaded) {
        ui->spdBtnFrame->setEnabled(false);
        ui->spdBtnDL->setEnabled(false);
    }
}
