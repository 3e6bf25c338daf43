#include "ThtoolDL.h"

#include "FtdiUSB.h"
#include "JobProgress.h"
#include "MainWindowForTool.h"
#include "Messages.h"
#include "ToolJobs.h"
#include "ToolMain.h"
#include "ui_ToolMain.h"

#include <QImage>

ToolPictureWrite::ToolPictureWrite(TfrmtoolMain& w, TFtdiUSB& usb, const QByteArray& command)
    : observer(w, w.ui->Memo1, true, true), job(usb, command, observer) {}

TThtoolDL::TThtoolDL(TfrmtoolMain* window, std::unique_ptr<ToolPictureWrite> write, bool createSuspended)
    : WindowWorker(window), w(window), write_(std::move(write)) {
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
    MainWindowForTool* main = w->mainWindow();
    if (!UsbDevice || !main) return;
    outcome_ = write_->job.send(main->image1Picture());
}

void TThtoolDL::FinishToolTransfer() {
    if (w->ToolStopPressed || outcome_.end == JobEnd::Stopped) {
        w->toolMessage(outcome_.end == JobEnd::Stopped ? outcome_.text : msg::WriteStopped, MsgIcon::Warning);
    } else if (outcome_.end != JobEnd::Done) {
        // The unit stopped answering during the stream: not a completed download.
        showWriteFailure(*w, outcome_);
    } else {
        w->setWindowTitle(QStringLiteral("ダウンロード 100 %完了"));
        showJobProgress(w->barProgress, 100);
        w->toolMessage(QStringLiteral("ダウンロード完了しました"), MsgIcon::Information);
    }
    w->SetToolIdle(true);
    w->EnableMainControls(true);
    w->ToolStopPressed = 0;
    w->LogTimeStamp();
}
