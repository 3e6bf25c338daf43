#pragma once
// The measurement-history transfer as one job: the record requests (ReadHistory), then the stop's "DM", the
// close ("A0", "DM") or nothing, and the drain, ending in one JobOutcome; and, when the owner keeps an
// archive, the merge of a complete transfer into it. It owns SkipRxPurge for the requests; the front ends
// only turn its outcome into what the user reads.

#include "HistoryArchive.h"
#include "HistoryTransfer.h"
#include "JobOutcome.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

class TFtdiUSB;

/// How a transfer that failed with the unit still answering ends, chosen by its front end.
enum class FaultEnd {
    /// The window: a list out of date order is a failure like a lost link; the window goes offline and the
    /// link is left as it is (no close, no drain): the offline state governs it until the owner restarts.
    LeaveOffline,
    /// The command line: a list out of date order is a data fault of a sound link, so the transfer is closed
    /// ("A0", "DM"); whatever the end, the receive side is drained before the session's "K".
    CloseTransfer,
};

struct HistoryJobOptions {
    QString folder; ///< where the three files go
    HistoryEncoding encoding = HistoryEncoding::Cp932;
    bool allOrNone = false; ///< files only from a complete transfer (HistoryCallbacks::allOrNone)
    FaultEnd faultEnd = FaultEnd::LeaveOffline;
    std::function<QDate()> today; ///< the date stamp's day; local today when unset
    QString archive;              ///< the archive a complete transfer is merged into; empty: none
    std::optional<HistoryEncoding> archiveEncoding; ///< the archive view's; unset keeps the one it has
    std::function<bool()> archiveInterrupted;       ///< ends the wait for the archive's lock
};

/// The archive step's end: Done (merged), Refused (nothing added; text says why), FileError (the merge
/// failed; text names the file and the reason).
struct TransferArchive {
    JobOutcome outcome;
    ArchiveResult archive; ///< the merge's result where one ran: its notices, counts, an interrupted wait
};

/// The line that heads the list of malformed records (a count of them).
QString malformedRecordsLine(qsizetype count);

/// The transfer's records keyed, one input per kind, each with the transfer's time: its newest hour, so
/// that its lines never give way to those of an older export. Lines without a readable date are left out.
QList<ArchiveInput> transferArchiveInputs(const HistoryResult& transfer);

/// Merges a complete transfer with sound records into the archive in folder; any other is refused with
/// nothing added (the archive keeps only sound lines: it would refuse itself at its next read).
TransferArchive archiveTransfer(const HistoryResult& transfer, const QString& folder,
                                std::optional<HistoryEncoding> encoding = std::nullopt,
                                const std::function<bool()>& interrupted = {});

class HistoryTransferJob {
public:
    HistoryTransferJob(TFtdiUSB& usb, HistoryJobOptions options, JobObserver& observer);

    /// The requests and the files, with SkipRxPurge set while they run (the window's worker thread).
    /// Tells the observer its progress, linkLost on a failure, Received once every record is read; asks
    /// stopNow after each record.
    void read();
    /// After read(): the stop's "DM", the close or nothing, and the drain, as the outcome and the fault end
    /// say (the window's UI thread). Done, FileError and a DataFault for malformed records end at
    /// JobStep::Close (the transfer was complete and closed); every other end at JobStep::Run.
    JobOutcome finish();
    /// After finish(): the archive step, when options name an archive; else nothing (any thread).
    void archive();
    /// All three, on the calling thread.
    JobOutcome run();

    /// The transfer: its lists, counts, files written, a file error, the malformed records, for the report.
    const HistoryResult& transfer() const { return result_; }
    /// The archive step's result; unset when no archive is named or archive() has not run.
    const std::optional<TransferArchive>& archived() const { return archived_; }
    const QString& archiveFolder() const { return options_.archive; }

private:
    JobOutcome drained(JobOutcome outcome);

    TFtdiUSB& usb_;
    HistoryJobOptions options_;
    JobObserver& observer_;
    HistoryResult result_;
    std::optional<TransferArchive> archived_;
};
