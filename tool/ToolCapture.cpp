// The tool's screen capture: numbered files "0000.bmp", "0001.bmp", ..., progress in the job log.
#include "FtdiUSB.h"
#include "JobGate.h"
#include "MemoLines.h"
#include "ScreenCapture.h"
#include "ToolMain.h"
#include "ui_ToolMain.h"

void TfrmtoolMain::wireCapture() {
    connect(ui->btnPicCap, &QPushButton::clicked, this, &TfrmtoolMain::btnPicCapClick);
    connect(ui->btnCapClrNum, &QPushButton::clicked, this, &TfrmtoolMain::btnCapClrNumClick);
}

void TfrmtoolMain::btnPicCapClick() {
    if (!UsbDevice) return;
    ui->txtCapNum->setText(QString::asprintf("%.4d", CaptureNumber));
    ui->txtCapNum->repaint();
    const QString fileName = QString::asprintf("%.4d.bmp", CaptureNumber);
    ++CaptureNumber;

    JobScope job(this);
    CaptureCallbacks callbacks;
    callbacks.progress = [this](double percent) {
        memoSetText(ui->Memo2, QString::asprintf("%.0f", percent) + QStringLiteral(" パーセント完了"));
        ui->Memo2->repaint();
    };
    callbacks.received = [this] {
        memoSetText(ui->Memo2, QStringLiteral("100.0 パーセント完了"));
        ui->Memo2->repaint();
    };
    QString error;
    // The window shows no boxes here: what went wrong is a line in the job log.
    switch (captureScreen(*UsbDevice, captureHeaderPath(), fileName, callbacks, &error)) {
    case CaptureEnd::Done:
        memoSetText(ui->Memo2, QStringLiteral("Fin"));
        break;
    case CaptureEnd::NoHeader:
    case CaptureEnd::WriteFailed:
        memoAdd(ui->Memo2, error);
        break;
    case CaptureEnd::Silent:
        memoAdd(ui->Memo2,
                QStringLiteral("キャプチャを中止しました。表示ユニットから画面データが届きません"));
        break;
    case CaptureEnd::SendFailed:
    case CaptureEnd::LinkFailed:
        memoAdd(ui->Memo2, QStringLiteral("キャプチャを中止しました。USB通信にエラーが発生しました"));
        break;
    case CaptureEnd::Stopped: // not here: the tool's capture has no stop rule
        break;
    }
}

void TfrmtoolMain::btnCapClrNumClick() {
    ui->txtCapNum->setText(QStringLiteral("0000"));
    CaptureNumber = 0;
}
