// The bulk write of every part, both icon sets, the font and the demo picture, and the font write alone:
// jobs on this thread that let events run, with their steps and time stamps in the job log.
#include "BulkWrite.h"
#include "Flags.h"
#include "FontStream.h"
#include "FtdiUSB.h"
#include "JobGate.h"
#include "MainWindowForTool.h"
#include "MemoLines.h"
#include "ToolJobs.h"
#include "ToolMain.h"
#include "ui_ToolMain.h"

#include <QCoreApplication>
#include <QDir>

namespace {

void processEvents() {
    QCoreApplication::processEvents();
}

QPushButton* controlOf(TfrmtoolMain& w, BulkControl c) {
    switch (c) {
    case BulkControl::WriteParts:
        return w.ui->btnWriteParts;
    case BulkControl::IconAllW:
        return w.ui->btnIconAllW;
    case BulkControl::FontWR:
        return w.ui->btnFontWR;
    }
    return nullptr;
}

} // namespace

void btnWriteAllPartsClick(TfrmtoolMain& w) {
    if (!UsbDevice) return;
    JobScope job(&w);
    w.SetToolIdle(false);

    BulkWriteCallbacks cb;
    cb.log = [&w](const QString& line) { memoAdd(w.ui->Memo2, line); };
    cb.timeStamp = [&w] { w.LogTimeStamp(); };
    cb.logReply = [&w] { w.LogReply(); };
    cb.pictureLoaded = [&w](const QImage& picture) { ShowPartPicture(w, picture); };
    cb.progress = [&w](int percent) { showToolProgress(w, percent); };
    cb.processEvents = processEvents;
    cb.enable = [&w](BulkControl c, bool on) { controlOf(w, c)->setEnabled(on); };
    cb.targetSlot = [&w](int slot) {
        if (MainWindowForTool* main = w.mainWindow()) main->setTargetSlot(slot);
    };
    // Only the files of the current folder: the shipped samples must never reach a real unit's flash.
    const BulkWriteResult r = bulkWrite(*UsbDevice, QDir::currentPath(), cb);

    // The unit owes no list after the last stream: the main window's photo view takes the mouse again.
    AwaitingReply = 0;
    w.SetToolIdle(true);
    w.LogTimeStamp();
    showWriteFailure(w, r.outcome);
}

void btnFontWRClick(TfrmtoolMain& w) {
    if (!UsbDevice) return;
    JobScope job(&w);
    w.ui->btnFontWR->setEnabled(false);
    w.LogTimeStamp();

    FontCallbacks cb;
    cb.announce = {[&w] { w.LogReply(); }, processEvents};
    cb.beforeStream = processEvents;
    cb.count = [&w](int word) {
        memoAdd(w.ui->Memo2, QString::number(word));
        processEvents();
    };
    const FontWriteResult r = writeFont(*UsbDevice, QDir::current().filePath(FontFileName), cb);

    AwaitingReply = 0;
    w.ui->btnFontWR->setEnabled(true);
    w.LogTimeStamp();
    showWriteFailure(w, r.outcome);
}
