// The hardware checks and read-outs: one command each (two for the photo delete and the buffer dump), the
// unit's lines shown unchanged in a memo. A list ends with "?" or when the unit stops answering.
#include "DiagnosticJobs.h"
#include "FtdiUSB.h"
#include "JobGate.h"
#include "MainWindowForTool.h"
#include "MemoLines.h"
#include "ToolJobs.h"
#include "ToolMain.h"
#include "ToolObserver.h"
#include "ui_ToolMain.h"

#include <QDir>

namespace {

// Runs one check with its job held, the lines going to memo.
void check(TfrmtoolMain& w, const QByteArray& command, DiagReading reading, QPlainTextEdit* memo,
           bool responsive = false) {
    if (!UsbDevice) return;
    JobScope job(&w);
    ToolObserver observer(w, memo, responsive, false);
    diagnosticJob(*UsbDevice, command, reading, observer, responsive);
}

// The memory tests let the window repaint and take input; only their own button is off meanwhile.
void memoryTest(TfrmtoolMain& w, QPushButton* button, const QByteArray& command) {
    button->setEnabled(false);
    check(w, command, DiagReading::List, w.ui->Memo1, true);
    button->setEnabled(true);
}

struct ReadOut {
    QPushButton* Ui::TfrmtoolMain::*button;
    const char* command;
    DiagReading reading;
};

// Each shows its lines in the job log; the window is frozen until the list ends.
const ReadOut kReadOuts[] = {
    {&Ui::TfrmtoolMain::btnPwCtrlOFF, "TC0", DiagReading::List},
    {&Ui::TfrmtoolMain::btnPwCtrlON, "TC1", DiagReading::List},
    {&Ui::TfrmtoolMain::btnOvHeatOFF, "TC2", DiagReading::List},
    {&Ui::TfrmtoolMain::btnOvHeatON, "TC3", DiagReading::List},
    {&Ui::TfrmtoolMain::btnGetGRTbl, "J", DiagReading::List},
    {&Ui::TfrmtoolMain::btnGetAHTbl, "N", DiagReading::List},
    {&Ui::TfrmtoolMain::btnGetCoeffTbl, "U", DiagReading::List},
    {&Ui::TfrmtoolMain::btnGetVer, "Z", DiagReading::ListWithoutEnd},
};

} // namespace

void wireReadOuts(TfrmtoolMain& w) {
    for (const ReadOut& r : kReadOuts)
        QObject::connect((*w.ui).*r.button, &QPushButton::clicked, &w,
                         [&w, r] { check(w, r.command, r.reading, w.ui->Memo2); });
}

void btnReadClick(TfrmtoolMain& w) {
    check(w, partReadCommand(w.ui->cmbImgParts->currentIndex()), DiagReading::Single, w.ui->Memo1);
}

void btnSdramTestClick(TfrmtoolMain& w) {
    memoryTest(w, w.ui->btnSdramTest, "S");
}

void btnFROMClick(TfrmtoolMain& w) {
    memoryTest(w, w.ui->btnFROM, "F");
}

void btnSetExtPwClick(TfrmtoolMain& w, bool on) {
    check(w, on ? "TG" : "TH", DiagReading::Single, w.ui->Memo1);
}

void btnVPicWClick(TfrmtoolMain& w) {
    // No answer is awaited, so AwaitingReply stays clear: the main window's photo view keeps the mouse.
    check(w, photoTestCommand(w.ui->cmbVpic->currentIndex() + 1), DiagReading::None, w.ui->Memo1);
}

void btnVPicDClick(TfrmtoolMain& w) {
    if (!UsbDevice || !w.mainWindow()) return;
    QPlainTextEdit* trace = w.mainWindow()->traceMemo();
    JobScope job(&w);
    const int slot = w.ui->cmbVpic->currentIndex() + 1;
    ToolObserver shown(w, trace, true, false);
    diagnosticJob(*UsbDevice, photoDeleteCommand(slot), DiagReading::List, shown, true);
    // The count as "格納枚数：n枚"; a missing answer is shown as such, never as a count.
    struct Count : JobObserver {
        QString shown;
        void line(const QString& text) override { shown = text; }
    } count;
    const JobOutcome counted = diagnosticJob(*UsbDevice, "E", DiagReading::Single, count);
    if (!count.shown.isNull())
        memoAdd(trace, counted.end == JobEnd::Done ? storedCountText(count.shown) : count.shown);
}

void Button1Click(TfrmtoolMain& w) {
    const int code = w.ui->cmbErrNum->currentIndex();
    if (!errorCodeAllowed(code)) {
        dialogs().message(&w, QStringLiteral(" "), ErrorCodeTooLowText, MsgIcon::None, MsgButtons::Ok);
        return;
    }
    check(w, errorScreenCommand(code), DiagReading::None, w.ui->Memo1);
}

void btnGetRecvBufClick(TfrmtoolMain& w) {
    if (!UsbDevice) return;
    JobScope job(&w);
    ToolObserver shown(w, w.ui->Memo1, false, false);
    const JobOutcome out = dumpJob(*UsbDevice, QDir::currentPath(), shown);
    if (out.end != JobEnd::Done)
        w.toolMessage(out.text, out.end == JobEnd::FileError ? MsgIcon::Error : MsgIcon::Warning);
}
