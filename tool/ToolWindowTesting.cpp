#include "ToolWindowTesting.h"

#include "ToolMain.h"
#include "ui_ToolMain.h"

ToolWindowTesting TfrmtoolMain::testing() const {
    return ToolWindowTesting(*this);
}

ToolWindowTesting::ToolWindowTesting(const TfrmtoolMain& window) : w_(window) {}

QPlainTextEdit* ToolWindowTesting::replyLog() const {
    return w_.ui->Memo1;
}
QPlainTextEdit* ToolWindowTesting::jobLog() const {
    return w_.ui->Memo2;
}
QPlainTextEdit* ToolWindowTesting::commandHistory() const {
    return w_.ui->memoHisto;
}
QTabWidget* ToolWindowTesting::pages() const {
    return w_.ui->PageControl1;
}
QToolButton* ToolWindowTesting::stopButton() const {
    return w_.ui->spdBtnStop;
}
QPushButton* ToolWindowTesting::batchButton() const {
    return w_.ui->btnBatch;
}
QPushButton* ToolWindowTesting::clearHistoryButton() const {
    return w_.ui->btnClear;
}

QComboBox* ToolWindowTesting::partChoice() const {
    return w_.ui->cmbImgParts;
}
QPushButton* ToolWindowTesting::writePartButton() const {
    return w_.ui->btnWriteParts;
}
QPushButton* ToolWindowTesting::writeAllPartsButton() const {
    return w_.ui->btnWriteAllParts;
}
QPushButton* ToolWindowTesting::writeIconsButton() const {
    return w_.ui->btnIconAllW;
}
QPushButton* ToolWindowTesting::writeMonoIconsButton() const {
    return w_.ui->btnMIconAllW;
}
QPushButton* ToolWindowTesting::readIconsButton() const {
    return w_.ui->btnIconAllR;
}
QPushButton* ToolWindowTesting::writeFontButton() const {
    return w_.ui->btnFontWR;
}

QPushButton* ToolWindowTesting::readBackButton() const {
    return w_.ui->btnRead;
}
QPushButton* ToolWindowTesting::sdramTestButton() const {
    return w_.ui->btnSdramTest;
}
QPushButton* ToolWindowTesting::flashRomTestButton() const {
    return w_.ui->btnFROM;
}
QPushButton* ToolWindowTesting::versionButton() const {
    return w_.ui->btnGetVer;
}
QPushButton* ToolWindowTesting::bufferDumpButton() const {
    return w_.ui->btnGetRecvBuf;
}

QPushButton* ToolWindowTesting::captureButton() const {
    return w_.ui->btnPicCap;
}
QPushButton* ToolWindowTesting::clearCaptureNumberButton() const {
    return w_.ui->btnCapClrNum;
}
QLineEdit* ToolWindowTesting::captureNumber() const {
    return w_.ui->txtCapNum;
}

ToolWindowTesting::Place ToolWindowTesting::iconPlace() const {
    return {w_.ui->cmbPartX1, w_.ui->cmbPartY1};
}
ToolWindowTesting::Place ToolWindowTesting::partPlace() const {
    return {w_.ui->cmbPartX2, w_.ui->cmbPartY2};
}
ToolWindowTesting::Place ToolWindowTesting::arrowPlace() const {
    return {w_.ui->cmbPartX3, w_.ui->cmbPartY3};
}
ToolWindowTesting::Place ToolWindowTesting::illustPlace() const {
    return {w_.ui->cmbPartX4, w_.ui->cmbPartY4};
}
ToolWindowTesting::Place ToolWindowTesting::largeNumberPlace() const {
    return {w_.ui->cmbPartX5, w_.ui->cmbPartY5};
}
ToolWindowTesting::Place ToolWindowTesting::largeCharPlace() const {
    return {w_.ui->cmbPartX6, w_.ui->cmbPartY6};
}
ToolWindowTesting::Place ToolWindowTesting::largeNumberExPlace() const {
    return {w_.ui->cmbPartX7, w_.ui->cmbPartY7};
}
ToolWindowTesting::Place ToolWindowTesting::textPlace() const {
    return {w_.ui->cmbX, w_.ui->cmbY};
}
QComboBox* ToolWindowTesting::shownPart() const {
    return w_.ui->cmbImgPart2;
}
QComboBox* ToolWindowTesting::arrowKind() const {
    return w_.ui->cmbArrowKind;
}
QComboBox* ToolWindowTesting::illust() const {
    return w_.ui->cmbillust;
}
QComboBox* ToolWindowTesting::largeNumber() const {
    return w_.ui->cmbLargeNum;
}
QComboBox* ToolWindowTesting::largeChar() const {
    return w_.ui->cmbLargeChr;
}
QComboBox* ToolWindowTesting::iconIndex() const {
    return w_.ui->cmbIconIdx;
}
QLineEdit* ToolWindowTesting::iconSetName() const {
    return w_.ui->txtIconName;
}
QLineEdit* ToolWindowTesting::largeNumberText() const {
    return w_.ui->txtLargeNum;
}
QLineEdit* ToolWindowTesting::text() const {
    return w_.ui->txtIputStr;
}
QFrame* ToolWindowTesting::textColour() const {
    return w_.ui->pnlColorF;
}
QFrame* ToolWindowTesting::textBackground() const {
    return w_.ui->pnlColorB;
}
QPushButton* ToolWindowTesting::textColourButton() const {
    return w_.ui->bntSetColorF;
}
QRadioButton* ToolWindowTesting::largeNumberXL() const {
    return w_.ui->rdbXL;
}
QRadioButton* ToolWindowTesting::largeCharXL() const {
    return w_.ui->rdbXLC;
}
QRadioButton* ToolWindowTesting::largeNumberExXL() const {
    return w_.ui->rdbXLEx;
}
QPushButton* ToolWindowTesting::iconSetButton() const {
    return w_.ui->btnIconset;
}
QPushButton* ToolWindowTesting::largeNumberExButton() const {
    return w_.ui->btnLargeNumEx;
}
QPushButton* ToolWindowTesting::textButton() const {
    return w_.ui->btnReflection;
}
QGroupBox* ToolWindowTesting::historyListChoices() const {
    return w_.ui->grpHistList;
}
QGroupBox* ToolWindowTesting::historyGraphChoices() const {
    return w_.ui->grpHistGraph;
}
QRadioButton* ToolWindowTesting::historyListDay() const {
    return w_.ui->rdbDay;
}
QRadioButton* ToolWindowTesting::historyGraphDay() const {
    return w_.ui->rdbDayG;
}

ToolWindowTesting::Shape ToolWindowTesting::line() const {
    return {w_.ui->cmbGX1, w_.ui->cmbGY1,      w_.ui->cmbGX2,
            w_.ui->cmbGY2, w_.ui->pnlGraColFL, w_.ui->cmbGraCalc};
}
ToolWindowTesting::Shape ToolWindowTesting::rectangle() const {
    return {w_.ui->cmbGX5, w_.ui->cmbGY5,         w_.ui->cmbGX6,
            w_.ui->cmbGY6, w_.ui->pnlGraColFRect, w_.ui->cmbGraCalc3};
}
ToolWindowTesting::Shape ToolWindowTesting::ellipse() const {
    return {w_.ui->cmbGX3, w_.ui->cmbGY3,        w_.ui->cmbGX4,
            w_.ui->cmbGY4, w_.ui->pnlGraColFCir, w_.ui->cmbGraCalc2};
}
QRadioButton* ToolWindowTesting::filled() const {
    return w_.ui->rdbDRect;
}
QRadioButton* ToolWindowTesting::outlined() const {
    return w_.ui->rdbDFrame;
}
QPushButton* ToolWindowTesting::lineButton() const {
    return w_.ui->btnSetLine;
}
QPushButton* ToolWindowTesting::rectangleButton() const {
    return w_.ui->btnSetRect;
}
QPushButton* ToolWindowTesting::ellipseButton() const {
    return w_.ui->btnSetEllipse;
}
