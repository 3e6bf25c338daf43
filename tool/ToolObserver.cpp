#include "ToolObserver.h"

#include "MainWindowForTool.h"
#include "MemoLines.h"
#include "ToolJobs.h"
#include "ToolMain.h"
#include "ui_ToolMain.h"

#include <QCoreApplication>

ToolObserver::ToolObserver(TfrmtoolMain& w, QPlainTextEdit* lines, bool events, bool caption)
    : w_(w), lines_(lines), events_(events), caption_(caption) {}

void ToolObserver::line(const QString& text) {
    if (lines_) memoAdd(lines_, text);
}

void ToolObserver::betweenLines() {
    if (events_) QCoreApplication::processEvents();
}

void ToolObserver::progress(int percent, const QString&) {
    if (caption_) showToolProgress(w_, percent);
}

void ToolObserver::logLine(const QString& line) {
    memoAdd(w_.ui->Memo2, line);
}

void ToolObserver::timeStamp() {
    w_.LogTimeStamp();
}

void ToolObserver::pictureLoaded(const QImage& picture) {
    ShowPartPicture(w_, picture);
}

void ToolObserver::enable(BulkControl control, bool enabled) {
    switch (control) {
    case BulkControl::WriteParts:
        w_.ui->btnWriteParts->setEnabled(enabled);
        return;
    case BulkControl::IconAllW:
        w_.ui->btnIconAllW->setEnabled(enabled);
        return;
    case BulkControl::FontWR:
        w_.ui->btnFontWR->setEnabled(enabled);
        return;
    }
}

void ToolObserver::targetSlot(int slot) {
    if (MainWindowForTool* main = w_.mainWindow()) main->setTargetSlot(slot);
}
