#pragma once
// The verbs of kestrova-cli. A new verb is one function here and one row in the table of Verbs.cpp;
// verbs of a feature live together in their own file (StatusVerbs.cpp, ...).

#include "CliSession.h"
#include "HistoryReport.h"

#include <QStringList>
#include <vector>

/// A verb gets the words after its name and returns a CliExit status. It opens the unit itself
/// (CliSession::openUnit) when it needs it; the session closes it afterwards.
using VerbFunction = int (*)(CliSession& session, const QStringList& args);

struct Verb {
    const char* name;
    const char* synopsis; ///< the arguments, as the usage text shows them
    const char* summary;
    int minArgs;
    int maxArgs; ///< -1: the verb checks its arguments itself
    VerbFunction run;
};

const std::vector<Verb>& cliVerbs();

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
