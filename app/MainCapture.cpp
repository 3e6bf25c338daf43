#include "MainCapture.h"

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
    CaptureCallbacks callbacks;
    callbacks.requested = [&w] {
        w.SetIdle(false);
        // A capture cannot be stopped.
        w.ui->spdBtnStop->setEnabled(false);
        w.ui->spdBtnStop->repaint();
    };
    callbacks.progress = [&w](double percent) {
        w.setWindowTitle(QString::asprintf("%.0f", percent) + QStringLiteral(" %完了"));
    };
    callbacks.afterAck = [] { QCoreApplication::processEvents(); };
    QString error;
    switch (captureScreen(*UsbDevice, captureHeaderPath(), fileName, callbacks, &error)) {
    case CaptureEnd::Done:
        w.setWindowTitle(QStringLiteral("100 パーセント完了"));
        showMessage(&w, msg::CaptureDone, MsgIcon::Information);
        w.setWindowTitle(QStringLiteral("Kestrova"));
        w.SetIdle(true);
        break;
    case CaptureEnd::NoHeader:
        // Nothing was sent: the window never left its idle state.
        showMessage(&w, error, MsgIcon::Error);
        break;
    case CaptureEnd::WriteFailed:
        showMessage(&w, error, MsgIcon::Error);
        w.SetIdle(true);
        break;
    case CaptureEnd::Stopped: // not here: the window's capture has no stop rule
        w.SetIdle(true);
        break;
    case CaptureEnd::SendFailed:
    case CaptureEnd::Silent:
    case CaptureEnd::LinkFailed:
        // The unit stopped answering: the USB error path (offline, message, busy look).
        w.ShowUsbError();
        return;
    }
    w.ui->spdBtnCap->setEnabled(true);
    w.ui->spdBtnCap->repaint();
}
