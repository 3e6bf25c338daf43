#pragma once
// Writing into the unit's flash: a screen part ("W%.2X") or an icon set ("IW", "MW") is announced, the unit
// answers with lines that end with "?", then the picture goes out as 64-pixel blocks. The announcement wait
// is shared with the font ("L%d", FontStream.h). Widget-free: the tool window, its thread and the
// command-line front end pass callbacks for logging, progress and letting events run.

#include "FtdiUSB.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

/// How a write (or one step of the bulk write) ended. Everything but Done and Stopped is a failure with a
/// message for the user.
enum class WriteEnd {
    Done,
    Stopped,    ///< the stop button ended the picture stream (single part or icon set only)
    FileError,  ///< a picture or font file is missing or unreadable; nothing of the step was sent
    OddFont,    ///< a font file of odd length, refused before its announcement
    SendFailed, ///< the command line could not be written
    Silent,     ///< the unit did not answer within the reply time-out ("?" or a block reply missing)
    LinkFailed, ///< the device failed while waiting for the unit
    Refused,    ///< the unit refused the demo picture's announcement, or refused blocks of a stream
    WrongSize,  ///< the picture's size is not the one the unit announced for it; no pixel was sent
    EmptyFont,  ///< a font file of no bytes, refused before its announcement
};

struct WriteOutcome {
    WriteEnd end = WriteEnd::Done;
    QString message; ///< what the user is told when the write failed; empty for Done and Stopped
    bool failed() const { return end != WriteEnd::Done && end != WriteEnd::Stopped; }
};

/// "W" and the part number as two upper-case hex digits: W00 .. W20.
QByteArray partCommand(int part);
/// "IW" for the normal icon sets (kind 0), "MW" for the maintenance icon sets (kind 1).
QByteArray iconSetCommand(int kind);
/// The tool's progress caption "ダウンロード %d %完了".
QString toolProgressText(int percent);

struct AnnounceCallbacks {
    std::function<void()> eachLine;     ///< after each reply line (the windows log ReplyText)
    std::function<void()> betweenLines; ///< after eachLine (let pending events run)
};

/// Sets AwaitingReply, sends the command and reads reply lines until the unit's "?" clears it. Never waits
/// for ever: a wait that ends without a line (the unit silent for the reply time-out, the link failed, the
/// program closing) ends the announcement with a message naming the command.
WriteOutcome announceWrite(TFtdiUSB& usb, const QByteArray& command, const AnnounceCallbacks& callbacks = {});

/// The size a reply line of an announcement states ("W0B ... 18x30 1080 BYTES"), if it states one.
std::optional<QSize> announcedSize(const QByteArray& line);

/// announceWrite for a picture of pictureSize. When the unit's answer states another size, no pixel goes out:
/// the unit's stream is closed with an empty command line (a block that begins with a command line ends a
/// stream, and nothing is stored, as after a refused block) and the outcome (WrongSize) names both sizes.
WriteOutcome announcePicture(TFtdiUSB& usb, const QByteArray& command, QSize pictureSize,
                             const AnnounceCallbacks& callbacks = {});

/// The outcome of a wait that ended without a line; what names what was waiting ("「W07」").
WriteOutcome noAnswerOutcome(TFtdiUSB::WaitEnd end, const QString& what);
/// A command as the messages name it: 「W07」.
QString commandLabel(const QByteArray& command);

struct PartStreamResult {
    /// Done only when every block was accepted: Refused or Silent name the refused and unanswered blocks
    /// of a stream that went out whole.
    WriteOutcome outcome;
    int blocksSent = 0;    ///< full blocks written, each followed by a reply read
    int shortBytes = 0;    ///< bytes of the short last block, 0 if none went out
    bool complete = false; ///< every block went out, whatever the unit answered
    QList<int> refused;    ///< blocks the unit refused (1 = the first)
    QList<int> unanswered; ///< blocks whose answer never came
};

/// The picture, row by row, as 64-pixel blocks (PixelStream.h). A refused or unanswered block does not end
/// the stream; the answers are judged at its end. The link failing, or a second block in a row without an
/// answer, ends it (the unit is gone, and each further block would wait the whole reply time-out).
/// stoppable: StopRequested
/// ends the stream after the current block, with nothing more sent (the tool window's single writes); the
/// bulk write cannot be stopped. progress gets sent * 100 / total every 1000 pixels.
PartStreamResult sendPartPicture(TFtdiUSB& usb, const QImage& picture, bool stoppable,
                                 const std::function<void(int percent)>& progress = {});
