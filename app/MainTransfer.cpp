// The main window's transfer buttons: photo download and measurement history.
#include "Dialogs.h"
#include "FtdiUSB.h"
#include "HistoryFiles.h"
#include "JobScreen.h"
#include "Main.h"
#include "Messages.h"
#include "ThDL.h"
#include "ui_Main.h"

bool TfrmMain::tellOpening(const JobOutcome& opened) {
    switch (opened.end) {
    case JobEnd::Done:
        return true;
    case JobEnd::LinkLost:
        ShowUsbError();
        break;
    default:
        showMessage(this, opened.text, MsgIcon::Warning);
        break;
    }
    return false;
}

JobOutcome TfrmMain::askJobScreen(const JobScreen& screen, ScreenTells tells, int32_t* answer) {
    const ModeResult mode = QueryUnitMode(true);
    if (answer) *answer = mode.code;
    return screenOutcome(mode.code, screen, tells);
}

bool TfrmMain::photoScreenReady(ScreenTells tells) {
    const JobOutcome opened = askJobScreen(photoJobScreen(), tells);
    if (opened.end == JobEnd::WrongScreen) ui->spdBtnDel->setEnabled(false);
    return tellOpening(opened);
}

bool TfrmMain::downloadAgreed() {
    const JobScreen screen = photoJobScreen();
    if (!photoScreenReady(screen.first)) return false;
    if (showMessage(this, QStringLiteral("ダウンロードを開始してもよろしいですか"), MsgIcon::Question,
                    MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    // Asked again: the owner may have changed the screen while the question was open.
    return photoScreenReady(screen.again);
}

void TfrmMain::spdBtnDLClick() {
    if (fillLacksSecond()) {
        showMessage(this, msg::OpenSecondPhoto, MsgIcon::Warning);
        return;
    }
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
    const JobScreen screen = historyJobScreen();
    int32_t answer = 0;
    const JobOutcome opened = askJobScreen(screen, screen.first, &answer);
    ui->Memo1->appendPlainText(QString::number(answer));
    if (!tellOpening(opened)) return;
    HistoryFolder.clear();
    HistoryFolder = dialogs().chooseFolder(this, msg::ChooseFolder);
    if (HistoryFolder.isEmpty()) return; // cancelled
    if (!folderTakesFiles(HistoryFolder)) {
        showMessage(this, msg::FolderRefused, MsgIcon::Warning);
        return;
    }
    if (!tellOpening(openAtScreen(*UsbDevice, screen, screen.again))) return;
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
