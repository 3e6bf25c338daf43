#include "MainCapture.h"

#include "CaptureJob.h"
#include "Dialogs.h"
#include "FtdiUSB.h"
#include "JobGate.h"
#include "Main.h"
#include "Messages.h"
#include "ScreenCapture.h"
#include "ui_Main.h"

#include <QCoreApplication>
#include <QDateTime>

QString captureFileName(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".bmp");
}

void spdBtnCapClick(TfrmMain& w) {
    w.ui->spdBtnCap->setEnabled(false);
    w.ui->spdBtnCap->repaint();
    if (!UsbDevice) return;
    const QString fileName = captureFileName(QDateTime::currentDateTime());

    JobScope job(&w);
    // What the capture tells the window while it runs; a capture cannot be stopped.
    struct Shown : JobObserver {
        TfrmMain& w;
        explicit Shown(TfrmMain& window) : w(window) {}
        void state(JobState state) override {
            if (state != JobState::Requested) return;
            w.SetIdle(false);
            w.ui->spdBtnStop->setEnabled(false);
            w.ui->spdBtnStop->repaint();
        }
        void progress(int, const QString& text) override {
            w.setWindowTitle(text + QStringLiteral(" %完了"));
        }
        void betweenLines() override { QCoreApplication::processEvents(); }
    } shown(w);
    const JobOutcome out = runCapture(*UsbDevice, captureHeaderPath(), fileName, shown);
    switch (out.end) {
    case JobEnd::Done:
        w.setWindowTitle(QStringLiteral("100 パーセント完了"));
        showMessage(&w, out.text, MsgIcon::Information);
        w.setWindowTitle(QStringLiteral("Kestrova"));
        w.SetIdle(true);
        break;
    case JobEnd::FileError:
        showMessage(&w, out.text, MsgIcon::Error);
        // Without its header nothing was sent: the window never left its idle state.
        if (out.step != JobStep::Open) w.SetIdle(true);
        break;
    case JobEnd::TimedOut:
    case JobEnd::LinkLost:
        // The unit stopped answering: the USB error path (offline, message, busy look).
        w.ShowUsbError();
        return;
    default:
        w.SetIdle(true);
        break;
    }
    w.ui->spdBtnCap->setEnabled(true);
    w.ui->spdBtnCap->repaint();
}
