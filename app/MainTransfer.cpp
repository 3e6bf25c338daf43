// The main window's transfer buttons: photo download and measurement history.
#include "Dialogs.h"
#include "FtdiUSB.h"
#include "HistoryFiles.h"
#include "Main.h"
#include "Messages.h"
#include "ScreenQuery.h"
#include "ThDL.h"
#include "ui_Main.h"

bool TfrmMain::tellScreenRefusal(int32_t code, const QString& otherScreen, int tells) {
    if (code == ReplyFailed)
        ShowUsbError();
    else if (code == ReplyTimeout && (tells & TellTimeout))
        showMessage(this, msg::UsbTimeout, MsgIcon::Warning);
    else if (code == ScreenBusy && (tells & TellBusy))
        showMessage(this, msg::UnitBusy, MsgIcon::Warning);
    else {
        showMessage(this, otherScreen, MsgIcon::Warning);
        return true;
    }
    return false;
}

bool TfrmMain::photoScreenReady(int tells) {
    const ModeResult mode = QueryUnitMode(true);
    if (mode.code == ScreenPhotoFrame) return true;
    if (tellScreenRefusal(mode.code, msg::SetPhotoScreen, tells)) ui->spdBtnDel->setEnabled(false);
    return false;
}

bool TfrmMain::downloadAgreed() {
    if (!photoScreenReady(TellBusy)) return false;
    if (showMessage(this, QStringLiteral("ダウンロードを開始してもよろしいですか"), MsgIcon::Question,
                    MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    // Asked again: the owner may have changed the screen while the question was open.
    return photoScreenReady(TellScreenOnly);
}

void TfrmMain::spdBtnDLClick() {
    if (!downloadAgreed()) return;
    bool marked = false;
    for (int n = 0; n < 4; ++n)
        marked = marked || !slotMark(n)->isHidden();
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
    if (mode.code != ScreenDataTransfer) {
        tellScreenRefusal(mode.code, msg::SetTransferScreen, TellBusy | TellTimeout);
        return;
    }
    HistoryFolder.clear();
    HistoryFolder = dialogs().chooseFolder(this, msg::ChooseFolder);
    if (HistoryFolder.isEmpty()) return; // cancelled
    if (!folderTakesFiles(HistoryFolder)) {
        showMessage(this, msg::FolderRefused, MsgIcon::Warning);
        return;
    }
    const int32_t code = askScreen(*UsbDevice, true);
    if (code != ScreenDataTransfer) {
        tellScreenRefusal(code, msg::SetTransferScreen, TellTimeout);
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
