// The command history and its replay, the stop button and the page rule.
#include "Cp932.h"
#include "DrawCommands.h"
#include "FtdiUSB.h"
#include "JobGate.h"
#include "MemoLines.h"
#include "ToolMain.h"
#include "ui_ToolMain.h"

void TfrmtoolMain::wireHistory() {
    connect(ui->btnBatch, &QPushButton::clicked, this, &TfrmtoolMain::btnBatchClick);
    connect(ui->btnClear, &QPushButton::clicked, this, &TfrmtoolMain::btnClearClick);
    connect(ui->spdBtnStop, &QToolButton::clicked, this, &TfrmtoolMain::spdBtnStopClick);
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TfrmtoolMain::PageControl1Change);
}

void TfrmtoolMain::btnBatchClick() {
    if (!UsbDevice) return;
    // Every line goes out framed, with one CR, however it was first sent. A line the unit cannot take
    // stops the replay before anything is sent.
    const QStringList lines = memoLines(ui->memoHisto);
    QList<QByteArray> wire;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const std::optional<QString> bad = draw::firstNonCp932(lines[i])) {
            toolMessage(QStringLiteral(
                            "コマンド履歴の%1行目の文字「%2」は本体に送れません（Shift-JISにない文字です）。"
                            "バッチ処理を中止しました")
                            .arg(i + 1)
                            .arg(*bad),
                        MsgIcon::Warning);
            return;
        }
        wire << *toCp932(lines[i]);
    }
    JobScope job(this);
    for (const QByteArray& line : wire) {
        UsbDevice->SendCommand(line);
        UsbDevice->WaitReply();
        LogReply();
    }
}

void TfrmtoolMain::btnClearClick() {
    ui->memoHisto->clear();
}

void TfrmtoolMain::spdBtnStopClick() {
    // Only a transfer thread can be stopped; the jobs on this thread run to their end.
    if (TransferRunning == 1) {
        ToolStopPressed = 1;
        StopRequested = 1;
    }
}

void TfrmtoolMain::PageControl1Change(int index) {
    // The transfer's controls are on the second page: it stays in view while a transfer runs.
    if (TransferRunning == 1 && index != 1) ui->PageControl1->setCurrentIndex(1);
}
