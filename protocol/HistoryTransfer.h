#pragma once
// The measurement-history job: requests every record slot of the unit ("N000".."N50A"), collects the
// hourly, daily and monthly lists, checks their date order and writes the three files. Widget-free: the
// main window's worker and the command-line front end run the same code and turn the result into messages.

#include "FtdiUSB.h"
#include "HistoryArchive.h"
#include "HistoryFiles.h"
#include "Messages.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

struct HistoryCallbacks {
    std::function<QDate()> today; ///< asked once at the start; local today when unset
    /// Every 129 slots: the percent and its caption text ("N ％完了"); return once shown.
    std::function<void(int percent, const QString& text)> progress;
    std::function<bool()> stopPressed; ///< the stop button or the close; read after each record
    std::function<void()> setOffline;  ///< a failure switches the main window offline
    std::function<void(const QString& caption)>
        complete; ///< every record read: msg::Complete (half-width percent sign, unlike the progress texts)
    /// Only a transfer that read every record in order writes files (the command line: a script gets all
    /// the files or none). The window writes what its stop or a failure left, as it always has.
    bool allOrNone = false;
};

struct HistoryResult {
    bool WrongMode = false;   ///< "X" during the hourly stage: the unit is off its transfer screen
    bool UnitInError = false; ///< "E": the unit is in its error state
    bool UnitInDemo = false;  ///< "S": the unit is in demo mode
    bool failure = false;     ///< a request failed (reply, time-out, USB) or a list failed its order check
    int badOrderKind = -1;    ///< the HistoryKind whose list failed the order check, -1 if none
    bool stopped = false;     ///< the job left at a stop check (stop button, or the close cut a reply short)
    bool fileError = false;   ///< a file could not be written: not a USB failure
    QString fileErrorText; ///< the file that could not be written, the system's reason, the files not written
    QString orderProblem;  ///< what the order check found: the list, the record and the one before it
    QString stamp;         ///< the date stamp of the file names ("YYYYMMDD")
    QStringList filesWritten; ///< paths, in the order written
    bool complete = false; ///< every record read and every list in order: the transfer may go into an archive
    QList<QByteArray> lists[HistoryKindCount];      ///< the data lines received, in slot order
    QList<HistoryRecord> records[HistoryKindCount]; ///< the same lines, each read once as it came
    int emptySlots[HistoryKindCount] = {};          ///< slots answered "INVALID"
    /// Records kept in the lists (as the unit sent them) that fail historyRecordProblem: a wrong number of
    /// fields, a value that is no number, a line cut short or run on.
    int malformed[HistoryKindCount] = {};
    QStringList malformedRecords; ///< "N123: reason", one per malformed record
};

/// Runs the history job on the calling thread. Clears HistoryComplete at the start and sets it once every
/// record is read. Run through HistoryTransferJob (HistoryJob.h), which sets SkipRxPurge around it.
/// A close (ClosingFlag with stopPressed) that cuts a reply short adds nothing to the lists; the lists
/// gathered so far are checked and written as after a stop. The lists to be written are written together
/// (writeHistoryFiles): all of them or, on a file error, none; see fileError.
/// encoding: how the header lines of the files are written (the window always writes CP932).
HistoryResult ReadHistory(TFtdiUSB& usb, const QString& folder, const HistoryCallbacks& callbacks,
                          HistoryEncoding encoding = HistoryEncoding::Cp932);

/// The end of a transfer on the unit: "A0" and, while the unit shows its transfer screen, "DM", on which it
/// leaves its transfer mode.
void closeHistoryTransfer(TFtdiUSB& usb);

/// The end of a stopped transfer on the unit (the job has sent "X" and read its answer): "DM" at once.
void closeStoppedHistory(TFtdiUSB& usb);
