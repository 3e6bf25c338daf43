#pragma once
// The hardware checks and read-outs of the development tool: one command each, its answer read as a single
// line, as a list of lines up to the unit's "?", or not at all; and the buffer dump into a CSV file. The
// unit formats its answers; they are shown unchanged. A list ends when the unit stops answering (the reply
// time-out, a failed link) instead of waiting for ever. Widget-free: the window passes where lines go.

#include "FtdiUSB.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

/// How a command's answer is read.
enum class DiagReading {
    Single,         ///< one line
    List,           ///< lines up to and including "?"
    ListWithoutEnd, ///< lines up to "?", which is not shown (the version read-out)
    None,           ///< nothing
};

/// "PR%.2X": read back part 0..32 (PR00 .. PR20).
QByteArray partReadCommand(int part);
/// "R%.2X": the error screen for code 2..24 (R02 .. R18).
QByteArray errorScreenCommand(int code);
/// The error screen is refused for codes 0 and 1.
bool errorCodeAllowed(int code);
inline const QString ErrorCodeTooLowText = QStringLiteral("エラーコードは2以上にしてください");
/// "B%d": the photo pseudo verification of slot 1..4.
QByteArray photoTestCommand(int slot);
/// "H%d": delete slot 1..4's photo.
QByteArray photoDeleteCommand(int slot);
/// The line the photo delete shows for the count the unit answered to "E": 格納枚数：<reply>枚.
QString storedCountText(const QString& reply);

/// What the memo shows when a wait ended without a line; empty for a line.
QString noAnswerText(TFtdiUSB::WaitEnd end);

/// Sends command (SendCommand) and reads as reading says. show gets every line to be shown (ReplyText,
/// unchanged); betweenLines runs after each line of a list (let events run). When the unit stops answering,
/// show gets noAnswerText instead of a stale reply and the reading ends. Returns how the last wait ended
/// (Line when nothing was read).
TFtdiUSB::WaitEnd runDiagnostic(TFtdiUSB& usb, const QByteArray& command, DiagReading reading,
                                const std::function<void(const QString& line)>& show,
                                const std::function<void()>& betweenLines = {});

/// The dump file's name for a local time: "yyyymmddhhmmss.csv".
QString dumpFileName(const QDateTime& localTime);

enum class DumpEnd {
    Done,
    NoBlock,     ///< the 8192 bytes did not all come within the reply time-out; no file
    ListCut,     ///< the "XA" lines stopped before "?"; no file
    SendFailed,  ///< "XB" or "XA" could not be sent; no file
    WriteFailed, ///< the file could not be written; nothing of it is left
};

struct DumpResult {
    DumpEnd end = DumpEnd::Done;
    QString fileName; ///< the file written (or that would have been)
    QString message;  ///< for the user when end is not Done
};

/// "XB", its block of 8192 bytes, then "XA" and its lines up to "?" (each also to show), into
/// folder/<dumpFileName>: one line "0x%.2X" per byte, then the lines as received, every line ended by
/// CR LF, no byte-order mark. The file appears only complete; an existing file of that name is replaced.
/// now: the time that names the file (the current time, taken after "XB", when invalid).
DumpResult dumpBuffer(TFtdiUSB& usb, const QString& folder,
                      const std::function<void(const QString& line)>& show, const QDateTime& now = {});
