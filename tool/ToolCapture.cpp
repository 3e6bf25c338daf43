// The tool's screen capture: numbered files "0000.bmp", "0001.bmp", ..., progress in the job log.
#include "CaptureJob.h"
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
    // The window shows no boxes here: what went wrong is a line in the job log.
    struct Logged : JobObserver {
        QPlainTextEdit* memo;
        explicit Logged(QPlainTextEdit* log) : memo(log) {}
        void progress(int, const QString& text) override {
            memoSetText(memo, text + QStringLiteral(" パーセント完了"));
            memo->repaint();
        }
        void state(JobState state) override {
            if (state != JobState::Received) return;
            memoSetText(memo, QStringLiteral("100.0 パーセント完了"));
            memo->repaint();
        }
    } logged(ui->Memo2);
    const JobOutcome out = runCapture(*UsbDevice, captureHeaderPath(), fileName, logged);
    switch (out.end) {
    case JobEnd::Done:
        memoSetText(ui->Memo2, QStringLiteral("Fin"));
        break;
    case JobEnd::FileError:
        memoAdd(ui->Memo2, out.text);
        break;
    case JobEnd::TimedOut:
        memoAdd(ui->Memo2,
                QStringLiteral("キャプチャを中止しました。表示ユニットから画面データが届きません"));
        break;
    case JobEnd::LinkLost:
        memoAdd(ui->Memo2, QStringLiteral("キャプチャを中止しました。USB通信にエラーが発生しました"));
        break;
    default: // no stop here: the tool's capture has no stop rule
        break;
    }
}

void TfrmtoolMain::btnCapClrNumClick() {
    ui->txtCapNum->setText(QStringLiteral("0000"));
    CaptureNumber = 0;
}
