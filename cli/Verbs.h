#pragma once
// The verbs of kestrova-cli. A new verb is one function here and one row in the table of Verbs.cpp, whose
// synopsis is the one text of its arguments: --help, the usage errors and (compared by
// tests/cli/tst_verbtable.cpp) the manual page's heading of the verb come from it. Verbs of a feature live
// together in their own file (StatusVerbs.cpp, ...).

#include "CliSession.h"
#include "HistoryReport.h"

#include <QDate>
#include <QStringList>
#include <optional>
#include <vector>

/// A verb gets the words after its name and returns a CliExit status. It opens the unit itself
/// (CliSession::openUnit) when it needs it; the session closes it afterwards.
using VerbFunction = int (*)(CliSession& session, const QStringList& args);

struct Verb {
    const char* name;
    const char*
        synopsis; ///< the arguments: upper-case words are placeholders, [optional], a|b, WORD... repeats
    const char* summary;
    int minArgs;
    int maxArgs; ///< -1: the verb checks its arguments itself
    VerbFunction run;
};

const std::vector<Verb>& cliVerbs();

/// The program's own synopsis, before any verb: "kestrova-cli [--device ADDR] [--trace FILE] VERB [ARGS...]".
extern const char* const CliSynopsis;
/// A verb's usage: "usage: kestrova-cli [--device ADDR] NAME SYNOPSIS", from the verb's row.
QString verbUsage(const char* name);
/// The usage error of every verb, from the dispatch or the verb's own check alike: the usage after the
/// program's name, and a line pointing to --help.
QString usageErrorText(const QString& why);
/// The value of the option args[i], one of valued (i moves onto the value); std::nullopt with *error set
/// when the option is not one of valued or nothing follows it.
std::optional<QString> optionValue(const QStringList& args, qsizetype& i, const QStringList& valued,
                                   QString* error);

class HistoryData;
/// Loads the history of an archive, export folders or history files for the verbs that read it (report,
/// export, the MQTT publish): ExitDone, or the message said and the exit status: ExitRefused for a fault in
/// the records (a line refused with its file and line number), ExitUsage for a missing or foreign file.
int loadHistorySources(CliSession& session, const QStringList& sources, HistoryData* data);

// StatusVerbs.cpp
int verbStatus(CliSession& session, const QStringList& args);
/// The word that status prints for a screen-mode code.
QString screenModeWord(int32_t code);

// SlotVerbs.cpp
int verbSlots(CliSession& session, const QStringList& args);
int verbShow(CliSession& session, const QStringList& args);
int verbDelete(CliSession& session, const QStringList& args);
// PhotoVerbs.cpp
int verbPhoto(CliSession& session, const QStringList& args);
// PhotosVerbs.cpp
int verbPhotos(CliSession& session, const QStringList& args);
// HistoryVerbs.cpp
int verbHistory(CliSession& session, const QStringList& args);
// ArchiveVerbs.cpp
int verbArchive(CliSession& session, const QStringList& args);
/// The words and options of history and archive.
struct HistoryOptions {
    QStringList words;                       ///< the arguments that are no options
    QString archive;                         ///< --archive ADIR (history only)
    bool json = false;                       ///< --json: the report as JSON
    std::optional<HistoryEncoding> encoding; ///< --encoding cp932|utf-8
    bool mqtt = false;                       ///< --mqtt: the archive's totals to the broker (history only)
    QString error;                           ///< a usage error; empty when the options are right
};
HistoryOptions parseHistoryOptions(const QStringList& args, bool takesArchive);
/// The lines a merge has for the owner (a migration, a lock taken over), on standard error.
void printArchiveNotices(CliSession& session, const ArchiveResult& archive);
/// A failed merge's message; its exit status (a signal's when one ended the wait for the lock).
int mergeFailure(CliSession& session, const ArchiveResult& archive);
/// The report of an archive after a merge.
HistoryReport archiveReport(const QString& folder, const ArchiveResult& archive);
/// The reports on standard output, as text or JSON.
void printReports(CliSession& session, const QList<HistoryReport>& reports, bool json);
// CheckVerbs.cpp
int verbCheck(CliSession& session, const QStringList& args);
// ReportVerbs.cpp
int verbReport(CliSession& session, const QStringList& args);
/// DATE as report and export take it: 2026-11-05 or 2026/11/05; a month (2026-11) or a year (2026) stands
/// for its first day, or with last its last day. Invalid when the text is none of them.
QDate parseReportDate(const QString& text, bool last);
// MqttVerbs.cpp
struct MqttConfig;
/// The broker jobs.conf names; false with the message said when there is none or the file is wrong.
bool mqttConfigured(CliSession& session, MqttConfig* config);
/// After a verb: source's newest complete totals, newest record and age (and stale, from check) to the
/// broker. verbExit when every message was acknowledged, else ExitDevice with the message said.
int publishHistoryMqtt(CliSession& session, const MqttConfig& config, const QString& source, int verbExit,
                       std::optional<bool> stale = std::nullopt);
// ExportVerbs.cpp
int verbExport(CliSession& session, const QStringList& args);
// PartVerbs.cpp
int verbWritePart(CliSession& session, const QStringList& args);
int verbWriteIcons(CliSession& session, const QStringList& args);
int verbWriteMaintIcons(CliSession& session, const QStringList& args);
int verbWriteFont(CliSession& session, const QStringList& args);
int verbWriteAll(CliSession& session, const QStringList& args);
/// N as write-part takes it: 0 to 32 in decimal.
std::optional<int> parsePartNumber(const QString& text);
// CaptureVerbs.cpp
int verbCapture(CliSession& session, const QStringList& args);
int verbSend(CliSession& session, const QStringList& args);
