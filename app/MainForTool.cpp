// The main window's face toward the development tool window: Image1, TargetSlot, Memo1 and the controls a
// tool transfer switches.
#include "Main.h"
#include "ui_Main.h"

MainWindowForTool::TransferControls TfrmMain::transferControls() const {
    return {ui->mnuFile,  ui->mnuTool,   ui->mnuImgSet,   ui->spdBtnOpen,
            ui->spdBtnDL, ui->spdBtnDel, ui->spdBtnFrame, ui->spdBtnStop};
}

QImage TfrmMain::image1Picture() const {
    return ui->Image1->picture();
}

void TfrmMain::showInImage1(const QImage& picture) {
    ui->Image1->setPicture(picture);
    ui->Image1->show();
    ShowFirstStartHint();
    ui->Image1->repaint();
}

QPlainTextEdit* TfrmMain::traceMemo() const {
    return ui->Memo1;
}
