#include "HistoryJob.h"

#include "Flags.h"
#include "FtdiUSB.h"
#include "Messages.h"
#include "ReplyList.h"

#include <utility>

namespace {

JobOutcome ended(JobEnd end, JobStep step, const QString& text = {}) {
    return jobEnded(end, step, text);
}

} // namespace

QString malformedRecordsLine(qsizetype count) {
    return QStringLiteral("本体から受け取った記録のうち") + QString::number(count) +
           QStringLiteral("件が正しくありません（ファイルには受け取ったまま書いています）:");
}

QList<ArchiveInput> transferArchiveInputs(const HistoryResult& transfer) {
    QList<ArchiveInput> inputs;
    // The records as the transfer read them, each line once.
    for (int k = 0; k < HistoryKindCount; ++k)
        inputs.append({HistoryKind(k), keyedRecords(transfer.records[k])});
    const qint64 newest = newestHourlyKey(inputs[HistoryHourly].records);
    for (ArchiveInput& input : inputs)
        input.transfer = newest;
    return inputs;
}

TransferArchive archiveTransfer(const HistoryResult& transfer, const QString& folder,
                                std::optional<HistoryEncoding> encoding,
                                const std::function<bool()>& interrupted) {
    TransferArchive a;
    if (!transfer.complete) {
        a.outcome = ended(JobEnd::Refused, JobStep::Open, msg::ArchiveNotComplete);
        return a;
    }
    if (!transfer.malformedRecords.isEmpty()) {
        a.outcome = ended(JobEnd::Refused, JobStep::Open, msg::ArchiveMalformed);
        return a;
    }
    a.archive = mergeIntoArchive(folder, transferArchiveInputs(transfer), encoding, interrupted);
    a.outcome = a.archive.ok ? ended(JobEnd::Done, JobStep::Run)
                             : ended(JobEnd::FileError, JobStep::Run, a.archive.error);
    return a;
}

HistoryTransferJob::HistoryTransferJob(TFtdiUSB& usb, HistoryJobOptions options, JobObserver& observer)
    : usb_(usb), options_(std::move(options)), observer_(observer) {}

void HistoryTransferJob::read() {
    HistoryCallbacks cb;
    cb.today = options_.today;
    cb.progress = [this](int percent, const QString& text) { observer_.progress(percent, text); };
    cb.stopPressed = [this] { return observer_.stopNow(); };
    cb.setOffline = [this] { observer_.linkLost(); };
    cb.complete = [this](const QString&) { observer_.state(JobState::Received); };
    cb.allOrNone = options_.allOrNone;
    // The unit answers each request at once: a purge before the next command could drop the tail of one.
    SkipRxPurge = 1;
    result_ = ReadHistory(usb_, options_.folder, cb, options_.encoding);
    SkipRxPurge = 0;
}

JobOutcome HistoryTransferJob::drained(JobOutcome outcome) {
    return drainedAfter(usb_, std::move(outcome));
}

JobOutcome HistoryTransferJob::finish() {
    const HistoryResult& r = result_;
    const bool closes = options_.faultEnd == FaultEnd::CloseTransfer;
    if (observer_.takesStop(r.stopped)) {
        // "X" went out and was answered inside the job.
        closeStoppedHistory(usb_);
        return drained(ended(JobEnd::Stopped, JobStep::Run, msg::HistoryStopped));
    }
    // The window is offline after any failure and tells that first; the command line names the screen.
    if (r.WrongMode && (closes || !r.failure))
        return drained(ended(JobEnd::WrongScreen, JobStep::Run, msg::SetTransferScreen));
    if (r.UnitInDemo) return drained(ended(JobEnd::Refused, JobStep::Run, msg::HistoryInDemo));
    if (r.UnitInError) {
        closeHistoryTransfer(usb_);
        return drained(ended(JobEnd::Refused, JobStep::Run, msg::HistoryInError));
    }
    if (r.badOrderKind >= 0) {
        const JobOutcome out = ended(JobEnd::DataFault, JobStep::Run, r.orderProblem);
        if (!closes) return out;
        closeHistoryTransfer(usb_);
        return drained(out);
    }
    if (r.failure) {
        const JobOutcome out = ended(JobEnd::LinkLost, JobStep::Run);
        return closes ? drained(out) : out;
    }
    closeHistoryTransfer(usb_);
    if (r.fileError) return drained(ended(JobEnd::FileError, JobStep::Close, r.fileErrorText));
    if (!r.malformedRecords.isEmpty())
        return drained(
            ended(JobEnd::DataFault, JobStep::Close, malformedRecordsLine(r.malformedRecords.size())));
    return drained(ended(JobEnd::Done, JobStep::Close, msg::HistoryDone));
}

void HistoryTransferJob::archive() {
    if (options_.archive.isEmpty()) return;
    archived_ =
        archiveTransfer(result_, options_.archive, options_.archiveEncoding, options_.archiveInterrupted);
}

JobOutcome HistoryTransferJob::run() {
    read();
    const JobOutcome out = finish();
    archive();
    return out;
}
