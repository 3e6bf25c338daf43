// capture FILE and send TEXT: the screen capture and one raw command line, through the tool's procedures.
#include "CliText.h"
#include "Cp932.h"
#include "Flags.h"
#include "Messages.h"
#include "ReplyList.h"
#include "ScreenCapture.h"
#include "Verbs.h"

#include <QDir>

int verbCapture(CliSession& session, const QStringList& args) {
    QString error;
    const QString header = captureHeaderPath();
    if (readCaptureHeader(header, &error).isEmpty()) {
        session.message(error);
        return ExitUsage;
    }
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    CaptureCallbacks cb;
    cb.requested = [&] { session.progress().start(QStringLiteral("キャプチャ")); };
    cb.progress = [&](double p) { session.progress().update(qint64(p), 100); };
    // Interrupted: no more "K", and FILE keeps what it held (the new one is only ever a temporary file).
    cb.stopRule = [&session] { return session.interrupted(); };
    const CaptureEnd end = captureScreen(session.usb(), header, args[0], cb, &error);
    if (end == CaptureEnd::Done) {
        session.progress().finish();
        session.print(shownPath(QDir(args[0]).absolutePath()));
        session.message(msg::CaptureDone);
        return ExitDone;
    }
    session.progress().interrupt();
    switch (end) {
    case CaptureEnd::NoHeader:
        session.message(error);
        return ExitUsage;
    case CaptureEnd::WriteFailed:
        session.message(error);
        return ExitFile;
    case CaptureEnd::Silent:
        return session.timedOut();
    case CaptureEnd::Stopped:
        session.message(QStringLiteral("キャプチャを中断しました"));
        return ExitRefused; // the run ends with 128 + the signal

    default:
        return session.usbError();
    }
}

int verbSend(CliSession& session, const QStringList& args) {
    // An empty line is no command: the unit ignores it, and the wait for its answer would only time out.
    if (args[0].isEmpty()) {
        session.message(QStringLiteral("kestrova-cli: send needs a command text"));
        return ExitUsage;
    }
    const std::optional<QByteArray> text = toCp932(args[0]);
    if (!text) {
        session.message(QStringLiteral("本体に送れない文字が含まれています（Shift-JISにない文字です）"));
        return ExitUsage;
    }
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    TFtdiUSB& usb = session.usb();
    AwaitingReply = 1;
    if (usb.SendCommand(*text) != 0) {
        AwaitingReply = 0;
        return session.usbError();
    }
    int lines = 0;
    const TFtdiUSB::WaitEnd end = readReplyList(usb, [&](uint8_t) {
        session.print(fromCp932(usb.ReplyText));
        ++lines;
    });
    AwaitingReply = 0;
    // A command answered by one line has no closing "?": the wait for it ends with the reply time-out.
    if (end == TFtdiUSB::WaitEnd::Line || (end == TFtdiUSB::WaitEnd::Timeout && lines > 0)) return ExitDone;
    return end == TFtdiUSB::WaitEnd::Timeout ? session.timedOut() : session.usbError();
}
