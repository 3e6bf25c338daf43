#include "MainWindowTesting.h"

#include "Main.h"
#include "ui_Main.h"

MainWindowTesting TfrmMain::testing() const {
    return MainWindowTesting(*this);
}

MainWindowTesting::MainWindowTesting(const TfrmMain& window) : w_(window) {}

QToolButton* MainWindowTesting::openButton() const {
    return w_.ui->spdBtnOpen;
}
QToolButton* MainWindowTesting::frameButton() const {
    return w_.ui->spdBtnFrame;
}
QToolButton* MainWindowTesting::downloadButton() const {
    return w_.ui->spdBtnDL;
}
QToolButton* MainWindowTesting::stopButton() const {
    return w_.ui->spdBtnStop;
}
QToolButton* MainWindowTesting::memoryInfoButton() const {
    return w_.ui->spdBtnGetInfo;
}
QToolButton* MainWindowTesting::deleteButton() const {
    return w_.ui->spdBtnDel;
}
QToolButton* MainWindowTesting::historyCopyButton() const {
    return w_.ui->spdBtnUpload;
}
QToolButton* MainWindowTesting::captureButton() const {
    return w_.ui->spdBtnCap;
}
QFrame* MainWindowTesting::buttonPanel() const {
    return w_.ui->Panel3;
}
QCheckBox* MainWindowTesting::forDemoBox() const {
    return w_.ui->chkForDemo;
}
QLabel* MainWindowTesting::connectionState() const {
    return w_.ui->lblStat;
}

PictureView* MainWindowTesting::photoView() const {
    return w_.ui->Image2;
}
PhotoScrollArea* MainWindowTesting::photoScroller() const {
    return w_.ui->ScrollBox1;
}
QFrame* MainWindowTesting::sendFrame() const {
    return w_.ui->ShapeFrame;
}
PictureView* MainWindowTesting::pictureHolder() const {
    return w_.ui->Image1;
}

QMenu* MainWindowTesting::fileMenu() const {
    return w_.ui->mnuFile;
}
QAction* MainWindowTesting::openItem() const {
    return w_.ui->mnuOpen;
}
QAction* MainWindowTesting::fourSlotsItem() const {
    return w_.ui->mnuFourSlots;
}
QAction* MainWindowTesting::historyItem() const {
    return w_.ui->mnuHistory;
}
QAction* MainWindowTesting::exitItem() const {
    return w_.ui->mnuExit;
}
QMenu* MainWindowTesting::sizeMenu() const {
    return w_.ui->mnuImgSet;
}

QAction* MainWindowTesting::zoomItem(double percent) const {
    const struct {
        double percent;
        QAction* item;
    } steps[] = {
        {12.5, w_.ui->N12p5}, {25, w_.ui->N25}, {50, w_.ui->N50}, {100, w_.ui->N100}, {200, w_.ui->N200}};
    for (const auto& s : steps)
        if (s.percent == percent) return s.item;
    return nullptr;
}

QAction* MainWindowTesting::smoothItem() const {
    return w_.ui->mnuSmooth;
}
QAction* MainWindowTesting::unitColoursItem() const {
    return w_.ui->mnuUnitColours;
}
QAction* MainWindowTesting::ditherItem() const {
    return w_.ui->mnuDither;
}
QAction* MainWindowTesting::fillItem(SlotFill fill) const {
    switch (fill) {
    case SlotFill::Fit:
        return w_.ui->mnuFillFit;
    case SlotFill::Crop:
        return w_.ui->mnuFillCrop;
    case SlotFill::Pair:
        return w_.ui->mnuFillPair;
    case SlotFill::Blur:
        return w_.ui->mnuFillBlur;
    }
    return nullptr;
}
QAction* MainWindowTesting::openSecondItem() const {
    return w_.ui->mnuOpenSecond;
}
QAction* MainWindowTesting::captionItem() const {
    return w_.ui->mnuCaption;
}
QAction* MainWindowTesting::autoPlaceItem() const {
    return w_.ui->mnuAutoPlace;
}
QAction* MainWindowTesting::autoPlaceAtOpenItem() const {
    return w_.ui->mnuAutoPlaceAtOpen;
}
QMenu* MainWindowTesting::toolMenu() const {
    return w_.ui->mnuTool;
}
QAction* MainWindowTesting::toolShowItem() const {
    return w_.ui->mnuToolShow;
}
