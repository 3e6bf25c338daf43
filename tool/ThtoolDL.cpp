#include "ThtoolDL.h"

#include "CloseGuard.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "JobGate.h"
#include "Main.h"
#include "ToolJobs.h"
#include "ToolMain.h"
#include "UiThread.h"
#include "ui_Main.h"

TThtoolDL::TThtoolDL(TfrmtoolMain* window, bool createSuspended)
    : w(window), guard_(std::make_unique<CloseGuard>()) {
    TransferRunning = 1;
    StopRequested = 0;
    JobGate::instance().begin(window);
    connect(this, &QThread::finished, window, [this] {
        guard_.reset();
        JobGate::instance().end();
        deleteLater();
    });
    if (!createSuspended) start(QThread::LowestPriority);
}

TThtoolDL::~TThtoolDL() = default;

void TThtoolDL::onUi(const std::function<void()>& step) {
    runOnUiThread(w, step);
}

void TThtoolDL::run() {
    onUi([this] { SendPartStream(); });
    onUi([this] { FinishToolTransfer(); });
    TransferRunning = 0;
    StopRequested = 1;
}

void TThtoolDL::SendPartStream() {
    AwaitingReply = 1;
    if (StopRequested || !UsbDevice || !frmMain) return;
    const QImage picture = frmMain->ui->Image1->picture();
    outcome_ = sendPartPicture(*UsbDevice, picture, true, [this](int percent) {
                   showToolProgress(*w, percent);
               }).outcome;
}

void TThtoolDL::FinishToolTransfer() {
    if (w->ToolStopPressed) {
        w->toolMessage(QStringLiteral("ダウンロード中断しました。本ソフトと本体の再起動をしてください"),
                       MsgIcon::Warning);
    } else if (outcome_.failed()) {
        // The unit stopped answering during the stream: not a completed download.
        showWriteFailure(*w, outcome_);
    } else {
        w->setWindowTitle(QStringLiteral("ダウンロード 100 %完了"));
        w->toolMessage(QStringLiteral("ダウンロード完了しました"), MsgIcon::Information);
    }
    // The unit owes no list after a stream: the main window's photo view takes the mouse again.
    AwaitingReply = 0;
    w->SetToolIdle(true);
    w->EnableMainControls(true);
    w->ToolStopPressed = 0;
    w->LogTimeStamp();
}
