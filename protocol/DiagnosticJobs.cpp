#include "DiagnosticJobs.h"

#include "Cp932.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "ReplyList.h"

namespace {

JobOutcome ended(JobEnd end, JobStep step, const QString& text = {}) {
    AwaitingReply = 0;
    return jobEnded(end, step, text);
}

} // namespace

JobOutcome diagnosticJob(TFtdiUSB& usb, const QByteArray& command, DiagReading reading, JobObserver& observer,
                         bool eventsBetweenLines) {
    const TFtdiUSB::WaitEnd end = runDiagnostic(
        usb, command, reading, [&observer](const QString& line) { observer.line(line); },
        eventsBetweenLines ? std::function<void()>([&observer] { observer.betweenLines(); })
                           : std::function<void()>());
    switch (end) {
    case TFtdiUSB::WaitEnd::Line:
        break;
    case TFtdiUSB::WaitEnd::Timeout:
        return ended(JobEnd::TimedOut, JobStep::Run);
    case TFtdiUSB::WaitEnd::Failed:
    case TFtdiUSB::WaitEnd::Closing:
        return ended(JobEnd::LinkLost, JobStep::Run);
    }
    return ended(JobEnd::Done, JobStep::Close);
}

JobOutcome dumpJob(TFtdiUSB& usb, const QString& folder, JobObserver& observer, const QDateTime& now) {
    const DumpResult r = dumpBuffer(
        usb, folder, [&observer](const QString& line) { observer.line(line); }, now);
    switch (r.end) {
    case DumpEnd::Done:
        return ended(JobEnd::Done, JobStep::Close, r.fileName);
    case DumpEnd::SendFailed:
        return ended(JobEnd::LinkLost, JobStep::Open, r.message);
    case DumpEnd::NoBlock:
    case DumpEnd::ListCut:
        return ended(JobEnd::TimedOut, JobStep::Run, r.message);
    case DumpEnd::WriteFailed:
        break;
    }
    return ended(JobEnd::FileError, JobStep::Close, r.message);
}

JobOutcome commandJob(TFtdiUSB& usb, const QByteArray& command, JobObserver& observer) {
    AwaitingReply = 1;
    if (usb.SendCommand(command) != 0) return ended(JobEnd::LinkLost, JobStep::Open);
    int lines = 0;
    const TFtdiUSB::WaitEnd end = readReplyList(usb, [&](uint8_t) {
        observer.line(fromCp932(usb.ReplyText));
        ++lines;
    });
    // A command answered by one line has no closing "?": the wait for it ends with the reply time-out.
    if (end == TFtdiUSB::WaitEnd::Line || (end == TFtdiUSB::WaitEnd::Timeout && lines > 0))
        return ended(JobEnd::Done, JobStep::Close);
    return ended(end == TFtdiUSB::WaitEnd::Timeout ? JobEnd::TimedOut : JobEnd::LinkLost, JobStep::Run);
}
