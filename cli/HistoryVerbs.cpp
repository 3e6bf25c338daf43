// history DIR [--archive ADIR]: the three history files, through the same procedure as the main window's
// transfer, and the transfer's completeness report. This is what a user schedules for a nightly export.
#include "CliText.h"
#include "Flags.h"
#include "HistoryArchive.h"
#include "HistoryTransfer.h"
#include "Interrupts.h"
#include "Messages.h"
#include "ReplyList.h"
#include "ServerConfig.h"
#include "Verbs.h"

#include <QDir>

namespace {
constexpr int kMalformedShown = 10; // malformed records listed one by one; the rest counted

// The transfer's report, and with --archive its merge: only a transfer that read every record goes in.
int reportAndArchive(CliSession& session, const HistoryOptions& o, const HistoryResult& r, int rc) {
    QList<HistoryReport> reports(1);
    QList<ArchiveInput> inputs;
    for (int k = 0; k < HistoryKindCount; ++k) {
        KeyedLines records;
        for (const QByteArray& line : r.lists[k])
            if (const auto key = historyRecordKey(HistoryKind(k), line)) {
                records.keys.append(*key);
                records.lines.append(line);
            }
        reports[0].kinds[k] = reportOfRecords(records, r.emptySlots[k]);
        reports[0].kinds[k].records = r.lists[k].size();
        reports[0].kinds[k].malformed = r.malformed[k];
        inputs.append({HistoryKind(k), records});
    }
    // The transfer's time is its newest hour: its lines never give way to those of an older export.
    const qint64 transfer = newestHourlyKey(inputs[HistoryHourly].records);
    for (ArchiveInput& input : inputs)
        input.transfer = transfer;
    if (!o.archive.isEmpty()) {
        if (!r.complete) {
            session.message(QStringLiteral("転送が完了しなかったため、アーカイブには何も追加しませんでした"));
        } else if (!r.malformedRecords.isEmpty()) {
            // The archive keeps only sound lines: it would refuse itself at the next read.
            session.message(
                QStringLiteral("正しくない記録があったため、アーカイブには何も追加しませんでした"));
        } else {
            const ArchiveResult archive =
                mergeIntoArchive(o.archive, inputs, o.encoding, [] { return cliInterruptSignal() != 0; });
            printArchiveNotices(session, archive);
            if (archive.ok) {
                reports.append(archiveReport(o.archive, archive));
            } else {
                const int failed = mergeFailure(session, archive);
                if (rc == ExitDone) rc = failed;
            }
        }
    }
    printReports(session, reports, o.json);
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

    TFtdiUSB& usb = session.usb();
    HistoryCallbacks cb;
    cb.progress = [&](int percent, const QString&) { session.progress().update(percent, 100); };
    // Interrupted: "X" (the job), "DM" (below) and no file at all.
    cb.stopPressed = [] { return StopRequested != 0; };
    cb.allOrNone = true;
    session.progress().start(QStringLiteral("計測データ取得"));
    SkipRxPurge = 1;
    const HistoryResult r = ReadHistory(usb, folder, cb, o.encoding.value_or(HistoryEncoding::Cp932));
    SkipRxPurge = 0;
    // The files are written or not: a reader of the output that went away (`| (sleep 1)`) changes nothing.
    if (!r.stopped) session.outcomeSettled();
    if (!r.stopped) session.progress().finish();

    int rc = ExitDone;
    if (r.stopped) {
        session.progress().interrupt();
        closeStoppedHistory(usb);
        session.message(msg::HistoryStopped);
        rc = ExitRefused;
    } else if (r.WrongMode) {
        session.message(msg::SetTransferScreen);
        rc = ExitRefused;
    } else if (r.UnitInDemo) {
        session.message(msg::HistoryInDemo);
        rc = ExitRefused;
    } else if (r.UnitInError) {
        session.message(msg::HistoryInError);
        closeHistoryTransfer(usb);
        rc = ExitRefused;
    } else if (r.badOrderKind >= 0) {
        // The link is sound; the unit's records are not in date order: a data fault.
        session.message(r.orderProblem);
        session.message(QStringLiteral("計測データのファイルは書き込みませんでした"));
        closeHistoryTransfer(usb);
        rc = ExitRefused;
    } else if (r.failure) {
        rc = session.usbError();
    } else {
        closeHistoryTransfer(usb);
    }
    if (r.fileError) {
        session.message(r.fileErrorText);
        if (rc == ExitDone) rc = ExitFile;
    }
    if (!o.json)
        for (const QString& path : r.filesWritten)
            session.print(shownPath(path));
    if (!r.malformedRecords.isEmpty()) {
        const QString count = QString::number(r.malformedRecords.size());
        session.message(QStringLiteral("本体から受け取った記録のうち") + count +
                        QStringLiteral("件が正しくありません（ファイルには受け取ったまま書いています）:"));
        for (const QString& record : r.malformedRecords.mid(0, kMalformedShown))
            session.message(QStringLiteral("  ") + record);
        if (r.malformedRecords.size() > kMalformedShown)
            session.message(QStringLiteral("  ほか%1件").arg(r.malformedRecords.size() - kMalformedShown));
        if (rc == ExitDone) rc = ExitRefused;
    }
    if (rc == ExitDone) session.message(msg::HistoryDone);
    drainRx(usb);
    const int done = reportAndArchive(session, o, r, rc);
    return o.mqtt ? publishHistoryMqtt(session, mqtt, o.archive.isEmpty() ? folder : o.archive, done) : done;
}
