#include "FourSlotDialogTesting.h"

#include "FourSlotCell.h"
#include "FourSlotDialog.h"
#include "ui_FourSlotCell.h"
#include "ui_FourSlotDialog.h"

FourSlotDialogTesting FourSlotDialog::testing() const {
    return FourSlotDialogTesting(*this);
}

FourSlotDialogTesting::FourSlotDialogTesting(const FourSlotDialog& dialog) : d_(dialog) {}

QPushButton* FourSlotDialogTesting::folderButton() const {
    return d_.ui->btnFolder;
}
QComboBox* FourSlotDialogTesting::fillBox() const {
    return d_.ui->cmbFill;
}
QPushButton* FourSlotDialogTesting::sendButton() const {
    return d_.ui->btnSend;
}
QPushButton* FourSlotDialogTesting::stopButton() const {
    return d_.ui->btnStop;
}
QPushButton* FourSlotDialogTesting::closeButton() const {
    return d_.ui->btnClose;
}
QLabel* FourSlotDialogTesting::status() const {
    return d_.ui->lblStatus;
}
QProgressBar* FourSlotDialogTesting::sendBar() const {
    return d_.ui->barSend;
}

QToolButton* FourSlotDialogTesting::moveRightButton(int n) const {
    return d_.cell(n)->ui->btnRight;
}
QCheckBox* FourSlotDialogTesting::dropBox(int n) const {
    return d_.cell(n)->ui->chkDrop;
}
QLabel* FourSlotDialogTesting::preview(int n) const {
    return d_.cell(n)->ui->imgPreview;
}
QLabel* FourSlotDialogTesting::name(int n) const {
    return d_.cell(n)->ui->lblName;
}
