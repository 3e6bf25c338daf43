#include "CaptureJob.h"

#include "Messages.h"
#include "ScreenCapture.h"

JobOutcome runCapture(TFtdiUSB& usb, const QString& headerPath, const QString& fileName,
                      JobObserver& observer) {
    CaptureCallbacks cb;
    cb.requested = [&observer] { observer.state(JobState::Requested); };
    cb.progress = [&observer](double percent) {
        observer.progress(int(percent), QString::asprintf("%.0f", percent));
    };
    cb.afterAck = [&observer] { observer.betweenLines(); };
    cb.received = [&observer] { observer.state(JobState::Received); };
    cb.stopRule = [&observer] { return observer.stopNow(); };
    QString error;
    JobOutcome out;
    switch (captureScreen(usb, headerPath, fileName, cb, &error)) {
    case CaptureEnd::Done:
        out.end = JobEnd::Done;
        out.step = JobStep::Close;
        out.text = msg::CaptureDone;
        break;
    case CaptureEnd::NoHeader:
        out.end = JobEnd::FileError;
        out.step = JobStep::Open;
        out.text = error;
        break;
    case CaptureEnd::SendFailed:
        out.end = JobEnd::LinkLost;
        out.step = JobStep::Open;
        break;
    case CaptureEnd::Silent:
        out.end = JobEnd::TimedOut;
        out.step = JobStep::Run;
        break;
    case CaptureEnd::LinkFailed:
        out.end = JobEnd::LinkLost;
        out.step = JobStep::Run;
        break;
    case CaptureEnd::WriteFailed:
        out.end = JobEnd::FileError;
        out.step = JobStep::Close;
        out.text = error;
        break;
    case CaptureEnd::Stopped:
        out.end = JobEnd::Stopped;
        out.step = JobStep::Run;
        out.text = QStringLiteral("キャプチャを中断しました");
        break;
    }
    return out;
}
