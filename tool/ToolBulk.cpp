// The bulk write of every part, both icon sets, the font and the demo picture, and the font write alone:
// jobs on this thread that let events run, with their steps and time stamps in the job log.
#include "FontStream.h"
#include "FtdiUSB.h"
#include "JobGate.h"
#include "ToolJobs.h"
#include "ToolMain.h"
#include "ToolObserver.h"
#include "WriteJobs.h"
#include "ui_ToolMain.h"

#include <QDir>

void btnWriteAllPartsClick(TfrmtoolMain& w) {
    if (!UsbDevice) return;
    JobScope job(&w);
    w.SetToolIdle(false);

    ToolObserver observer(w, w.ui->Memo1, true, true);
    // Only the files of the current folder: the shipped samples must never reach a real unit's flash.
    const JobOutcome out = bulkWriteJob(*UsbDevice, QDir::currentPath(), observer, false);

    w.SetToolIdle(true);
    w.LogTimeStamp();
    showWriteFailure(w, out);
}

void btnFontWRClick(TfrmtoolMain& w) {
    if (!UsbDevice) return;
    JobScope job(&w);
    w.ui->btnFontWR->setEnabled(false);
    w.LogTimeStamp();

    // The font's word counts go to the job log; the caption shows no progress for it.
    ToolObserver observer(w, w.ui->Memo1, true, false);
    const JobOutcome out = fontWriteJob(*UsbDevice, QDir::current().filePath(FontFileName), observer, false);

    w.ui->btnFontWR->setEnabled(true);
    w.LogTimeStamp();
    showWriteFailure(w, out);
}
