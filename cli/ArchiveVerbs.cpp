// archive ADIR FILE...: history files saved earlier go into a long-term archive; and the options and the
// report that history shares with it.
#include "CliText.h"
#include "HistoryArchive.h"
#include "Interrupts.h"
#include "Verbs.h"

#include <QDir>
#include <QMap>

HistoryOptions parseHistoryOptions(const QStringList& args, bool takesArchive) {
    HistoryOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--")) { // the rest are words, even those that start with "-"
            o.words += args.mid(i + 1);
            break;
        }
        if (arg == QLatin1String("--json")) {
            o.json = true;
        } else if (arg == QLatin1String("--encoding") ||
                   (takesArchive && arg == QLatin1String("--archive"))) {
            if (++i == args.size()) {
                o.error = QStringLiteral("%1 には値が必要です").arg(arg);
                return o;
            }
            const QString value = args[i];
            if (arg == QLatin1String("--archive")) {
                o.archive = value;
            } else if (value.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 ||
                       value.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0) {
                o.encoding = HistoryEncoding::Utf8;
            } else if (value.compare(QLatin1String("cp932"), Qt::CaseInsensitive) == 0) {
                o.encoding = HistoryEncoding::Cp932;
            } else {
                o.error = QStringLiteral("--encoding には cp932 か utf-8 を指定してください");
                return o;
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            o.error = QStringLiteral("不明なオプションです: %1").arg(arg);
            return o;
        } else {
            o.words.append(arg);
        }
    }
    return o;
}

HistoryReport archiveReport(const QString& folder, const ArchiveResult& archive) {
    HistoryReport report;
    report.source = HistoryReport::Archive;
    report.name = QDir(folder).absolutePath();
    for (int k = 0; k < HistoryKindCount; ++k) {
        // A kind that is neither in the archive nor part of this merge keeps its empty default
        // report.
        if (!archive.present[k] && !archive.merged[k]) continue;
        report.kinds[k] = reportOfRecords(archive.kinds[k]);
        report.kinds[k].merged = archive.merged[k];
        report.kinds[k].counts = archive.counts[k];
    }
    return report;
}

void printReports(CliSession& session, const QList<HistoryReport>& reports, bool json) {
    QList<HistoryReport> shown = reports; // JSON escapes the names itself; the text keeps one path to a line
    if (!json)
        for (HistoryReport& report : shown)
            report.name = shownPath(report.name);
    const QString text = json ? QString::fromUtf8(reportJson(reports)) : reportText(shown);
    // Takes off one final newline, not more.
    session.print(text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text);
}

void printArchiveNotices(CliSession& session, const ArchiveResult& archive) {
    for (const QString& notice : archive.notices)
        session.message(notice);
}

int mergeFailure(CliSession& session, const ArchiveResult& archive) {
    session.message(archive.error);
    // A signal during the wait for the lock: the run ends with the signal's status (Cli.cpp).
    return archive.interrupted ? interruptExitStatus(cliInterruptSignal()) : ExitFile;
}

int verbArchive(CliSession& session, const QStringList& args) {
    const HistoryOptions o = parseHistoryOptions(args, false);
    if (!o.error.isEmpty() || o.words.size() < 2) {
        session.message(o.error.isEmpty() ? QStringLiteral("使い方: kestrova-cli archive ADIR FILE...")
                                          : o.error);
        return ExitUsage;
    }
    // Every file is read before the archive is touched: one unreadable line refuses the whole merge.
    QList<HistoryReport> reports;
    QList<ArchiveInput> inputs;
    QList<QString> sets;
    QMap<QString, qint64> setTime; // a transfer's time: the newest hour of its file set
    for (const QString& path : o.words.mid(1)) {
        HistoryFileData data;
        QString error;
        if (!readHistoryFile(path, &data, &error)) {
            session.message(error);
            session.message(QStringLiteral("アーカイブには何も追加しませんでした"));
            // A history file with a bad line is a data fault; a file that is none, or is not there, usage.
            return data.badLine ? ExitRefused : ExitUsage;
        }
        HistoryReport report;
        report.source = HistoryReport::File;
        report.name = QDir(path).absolutePath();
        report.kinds[data.kind] = reportOfRecords(data.records);
        reports.append(report);
        const QString set = historyFileSet(path);
        sets.append(set);
        if (data.kind == HistoryHourly)
            setTime[set] = std::max(setTime.value(set, -1), newestHourlyKey(data.records));
        inputs.append({data.kind, data.records});
    }
    for (qsizetype i = 0; i < inputs.size(); ++i)
        inputs[i].transfer = setTime.value(sets[i], -1);
    const ArchiveResult archive =
        mergeIntoArchive(o.words.first(), inputs, o.encoding, [] { return cliInterruptSignal() != 0; });
    printArchiveNotices(session, archive);
    if (!archive.ok) return mergeFailure(session, archive);
    reports.append(archiveReport(o.words.first(), archive));
    printReports(session, reports, o.json);
    return ExitDone;
}
