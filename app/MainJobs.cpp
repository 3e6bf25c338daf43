// The main window's jobs as the user follows them: the progress bar beside the caption's percent, and a
// stop that shows at once that it was taken.
#include "Flags.h"
#include "JobProgress.h"
#include "LinkSettings.h"
#include "Main.h"
#include "StopNotice.h"
#include "ui_Main.h"

#include <QProgressBar>
#include <QStatusBar>

void TfrmMain::setUpJobDisplay() {
    stopNotice = new StopNotice(statusBar());
    barProgress = addJobProgress(statusBar());
}

void TfrmMain::showCaptionProgress(int percent, const QString& caption) {
    setWindowTitle(caption);
    showJobProgress(barProgress, percent);
}

void TfrmMain::endJobDisplay() {
    barProgress->hide();
    stopNotice->end();
}

void TfrmMain::setFileItems(bool enabled) {
    ui->mnuFile->menuAction()->setEnabled(true);
    ui->mnuOpen->setEnabled(enabled);
    ui->mnuFourSlots->setEnabled(enabled); // it downloads: it needs the unit as 開く does
}

void TfrmMain::takeStop() {
    ui->spdBtnStop->setEnabled(false);
    // A photo waits for the unit to settle before "DN"; a history transfer waits for the answer to "X".
    stopNotice->begin(HistoryJob == 1 ? linkSettings().replyTimeoutMs : linkSettings().stopWaitMs);
}
