/*
 * Runs one picture transfer in two steps on the UI thread, the send and then the report, while the
 * worker waits. The first step leaves its result in outcome_, which the second reads, so their
 * order matters. AwaitingReply is raised at the start and cleared at the end.
 */
#include "ThtoolDL.h"

#include "Flags.h"
#include "FtdiUSB.h"
#include "JobProgress.h"
#include "MainWindowForTool.h"
#include "Messages.h"
#include "ToolJobs.h"
#include "ToolMain.h"

#include <QImage>

TThtoolDL::TThtoolDL(TfrmtoolMain* window, bool createSuspended) : WindowWorker(window), w(window) {
    holdClose();
    startUnlessSuspended(createSuspended);
}

TThtoolDL::~TThtoolDL() = default;

void TThtoolDL::run() {
    onUi([this] { SendPartStream(); });
    onUi([this] { FinishToolTransfer(); });
    endTransfer();
}

void TThtoolDL::SendPartStream() {
    // Set before the early return; FinishToolTransfer clears it on every path.
    AwaitingReply = 1;
    MainWindowForTool* main = w->mainWindow();
    if (StopRequested || !UsbDevice || !main) return;
    const QImage picture = main->image1Picture();
    outcome_ = sendPartPicture(*UsbDevice, picture, true, [this](int percent) {
                   showToolProgress(*w, percent);
               }).outcome;
}

void TThtoolDL::FinishToolTransfer() {
    // Tested first, so a stopped stream is reported as stopped even if outcome_ failed.
    if (w->ToolStopPressed) {
        w->toolMessage(msg::WriteStopped, MsgIcon::Warning);
    } else if (outcome_.failed()) {
        // The unit stopped answering during the stream: not a completed download.
        showWriteFailure(*w, outcome_);
    } else {
        w->setWindowTitle(QStringLiteral("ダウンロード 100 %完了"));
        showJobProgress(w->barProgress, 100);
        w->toolMessage(QStringLiteral("ダウンロード完了しました"), MsgIcon::Information);
    }
    // The unit owes no list after a stream: the main window's photo view takes the mouse again.
    AwaitingReply = 0;
    // Puts the plain caption back and hides the bar, ending the 100 % display.
    w->SetToolIdle(true);
    w->EnableMainControls(true);
    w->ToolStopPressed = 0;
    w->LogTimeStamp();
}
