// capture FILE and send TEXT: the screen capture and one raw command line, through the tool's procedures.
#include "CaptureJob.h"
#include "CliText.h"
#include "Cp932.h"
#include "DiagnosticJobs.h"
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
    // The progress line; interrupted: no more "K", and FILE keeps what it held (the new one is only ever a
    // temporary file).
    struct Shown : JobObserver {
        CliSession& session;
        explicit Shown(CliSession& s) : session(s) {}
        void state(JobState state) override {
            if (state == JobState::Requested) session.progress().start(QStringLiteral("キャプチャ"));
        }
        void progress(int percent, const QString&) override { session.progress().update(percent, 100); }
        bool stopNow() override { return session.interrupted(); }
    } shown(session);
    const JobOutcome out = runCapture(session.usb(), header, args[0], shown);
    if (out.end == JobEnd::Done) {
        session.progress().finish();
        session.print(shownPath(QDir(args[0]).absolutePath()));
        session.message(out.text);
        return ExitDone;
    }
    session.progress().interrupt();
    switch (out.end) {
    case JobEnd::FileError:
        session.message(out.text);
        return out.step == JobStep::Open ? ExitUsage : ExitFile;
    case JobEnd::TimedOut:
        return session.timedOut();
    case JobEnd::Stopped:
        session.message(out.text);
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
    struct Printer : JobObserver {
        CliSession& session;
        explicit Printer(CliSession& s) : session(s) {}
        void line(const QString& text) override { session.print(text); }
    } printer(session);
    const JobOutcome out = commandJob(session.usb(), *text, printer);
    switch (out.end) {
    case JobEnd::Done:
        return ExitDone;
    case JobEnd::TimedOut:
        return session.timedOut();
    default:
        return session.usbError();
    }
}
