// ファイル → フォルダから4枚…: the dialog, and the set of prepared pictures downloaded on the worker as one
// photo is, with the window busy and its stop.
#include "FourSlotDialog.h"
#include "Main.h"
#include "PhotoSetJob.h"
#include "ThDL.h"
#include "ui_Main.h"

void TfrmMain::openFourSlots() {
    // Window-modal without a loop of its own: the worker's hand-overs and the window's boxes run as ever.
    auto* dialog = new FourSlotDialog(this, ui->mnuDither->isChecked());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

bool TfrmMain::startPhotoSet(QList<PhotoSetItem> items, PhotoSetView* view) {
    if (items.isEmpty() || TransferRunning == 1 || !downloadAgreed()) return false;
    HistoryJob = 0;
    StopPressed = 0;
    SetIdle(false);
    auto* worker = new TThDL(this, true);
    worker->sendPhotoSet(std::move(items), view);
    worker->start(QThread::LowestPriority);
    return true;
}
