// history DIR [--archive ADIR]: the three history files, through the same procedure as the main window's
// transfer, and the transfer's completeness report. This is what a user schedules for a nightly export.
#include "CliText.h"
#include "Flags.h"
#include "HistoryArchive.h"
#include "HistoryJob.h"
#include "Interrupts.h"
#include "Messages.h"
#include "ReplyList.h"
#include "ServerConfig.h"
#include "Verbs.h"

#include <QDir>

namespace {
constexpr int kMalformedShown = 10; // malformed records listed one by one; the rest counted

// What the command line tells of the job: its progress and the stop that a signal asked for.
class CliHistoryObserver : public JobObserver {
public:
    explicit CliHistoryObserver(CliSession& session) : session_(session) {}
    void progress(int percent, const QString&) override { session_.progress().update(percent, 100); }
    bool stopNow() override { return StopRequested != 0; }

private:
    CliSession& session_;
};

// The transfer's report, and with --archive the archive step's end.
int reportAndArchive(CliSession& session, const HistoryTransferJob& job, bool json, int rc) {
    const HistoryResult& r = job.transfer();
    const QList<ArchiveInput> inputs = transferArchiveInputs(r);
    QList<HistoryReport> reports(1);
    for (int k = 0; k < HistoryKindCount; ++k) {
        reports[0].kinds[k] = reportOfRecords(inputs[k].records, r.emptySlots[k]);
        reports[0].kinds[k].records = r.lists[k].size();
        reports[0].kinds[k].malformed = r.malformed[k];
    }
    if (const auto& archived = job.archived()) {
        switch (archived->outcome.end) {
        case JobEnd::Done:
            printArchiveNotices(session, archived->archive);
            reports.append(archiveReport(job.archiveFolder(), archived->archive));
            break;
        case JobEnd::FileError: {
            printArchiveNotices(session, archived->archive);
            const int failed = mergeFailure(session, archived->archive);
            if (rc == ExitDone) rc = failed;
            break;
        }
        default:
            session.message(archived->outcome.text);
            break;
        }
    }
    printReports(session, reports, json);
    return rc;
}
} // namespace

int verbHistory(CliSession& session, const QStringList& args) {
    const HistoryOptions o = parseHistoryOptions(args, true);
    if (!o.error.isEmpty() || o.words.size() != 1) {
        session.message(o.error.isEmpty() ? usageErrorText(verbUsage("history")) : o.error);
        return ExitUsage;
    }
    MqttConfig mqtt;
    if (o.mqtt && !mqttConfigured(session, &mqtt)) return ExitUsage;
    const QString folder = QDir(o.words.first()).absolutePath();
    if (!folderTakesFiles(folder)) {
        session.message(msg::FolderRefused + QStringLiteral(" (%1)").arg(folder));
        return ExitFile;
    }
    if (const int rc = session.openForJob(historyJobScreen()); rc != ExitDone) return rc;

    HistoryJobOptions options;
    options.folder = folder;
    options.encoding = o.encoding.value_or(HistoryEncoding::Cp932);
    options.allOrNone = true; // interrupted: "X" (the job), "DM" and no file at all
    options.faultEnd = FaultEnd::CloseTransfer;
    options.archive = o.archive;
    options.archiveEncoding = o.encoding;
    options.archiveInterrupted = [] { return cliInterruptSignal() != 0; };
    CliHistoryObserver observer(session);
    HistoryTransferJob job(session.usb(), options, observer);
    session.progress().start(QStringLiteral("計測データ取得"));
    const JobOutcome out = job.run();
    const HistoryResult& r = job.transfer();
    // The files are written or not: a reader of the output that went away (`| (sleep 1)`) changes nothing.
    if (out.end == JobEnd::Stopped) {
        session.progress().interrupt();
    } else {
        session.outcomeSettled();
        session.progress().finish();
    }

    int rc = ExitDone;
    switch (out.end) {
    case JobEnd::Done:
    case JobEnd::FileError: // told below, with the files written
        break;
    case JobEnd::DataFault:
        if (out.step == JobStep::Close) { // malformed records, told below
            rc = ExitRefused;
            break;
        }
        // The link is sound; the unit's records are not in date order.
        session.message(out.text);
        session.message(QStringLiteral("計測データのファイルは書き込みませんでした"));
        rc = ExitRefused;
        break;
    case JobEnd::LinkLost:
        rc = session.usbError();
        break;
    default: // stopped, another screen, the unit in demo mode or in its error state
        session.message(out.text);
        rc = ExitRefused;
        break;
    }
    if (r.fileError) {
        session.message(r.fileErrorText);
        if (rc == ExitDone) rc = ExitFile;
    }
    if (!o.json)
        for (const QString& path : r.filesWritten)
            session.print(shownPath(path));
    if (!r.malformedRecords.isEmpty()) {
        session.message(malformedRecordsLine(r.malformedRecords.size()));
        for (const QString& record : r.malformedRecords.mid(0, kMalformedShown))
            session.message(QStringLiteral("  ") + record);
        if (r.malformedRecords.size() > kMalformedShown)
            session.message(QStringLiteral("  ほか%1件").arg(r.malformedRecords.size() - kMalformedShown));
        if (rc == ExitDone) rc = ExitRefused;
    }
    if (rc == ExitDone) session.message(msg::HistoryDone);
    const int done = reportAndArchive(session, job, o.json, rc);
    return o.mqtt ? publishHistoryMqtt(session, mqtt, o.archive.isEmpty() ? folder : o.archive, done) : done;
}
