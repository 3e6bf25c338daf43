#pragma once
// Writing the unit's font: "L" and the file's length in decimal, the unit's lines up to "?", then the file's
// bytes unchanged: a first block of 65 words (130 bytes), then blocks of 64 words (128 bytes), each answered
// by the unit, and the rest without an answer. The stream carries whole 16-bit words only, so a file of odd
// length is refused before anything is sent: its last byte could never follow the announced length.

#include "PartWrite.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class QIODevice;

/// The font file of the bulk write and the font write, in the current folder.
inline const QString FontFileName = QStringLiteral("kelfont.fontbin");

/// "L" and the length in decimal: L0, L1000000.
QByteArray fontCommand(qint64 length);

struct FontCallbacks {
    AnnounceCallbacks announce;          ///< each reply line of the announcement (log it, let events run)
    std::function<void()> beforeStream;  ///< once "?" has come, before the first byte (let events run)
    std::function<void(int word)> count; ///< at words 0, 10000, 20000, ...: the window logs the number
    /// StopRequested ends the stream after the block in flight (the command line's interrupt); the windows
    /// cannot stop a font.
    bool stoppable = false;
};

struct FontWriteResult {
    WriteOutcome outcome;
    qint64 length = -1;     ///< bytes of the file; -1 when it could not be opened
    int blocksSent = 0;     ///< answered blocks
    int shortBytes = 0;     ///< bytes of the unanswered last block, 0 if none
    bool announced = false; ///< "L" went out
    bool complete = false;  ///< every block went out, whatever the unit answered
    QList<int> refused;     ///< blocks the unit refused (1 = the first)
    QList<int> unanswered;  ///< blocks whose answer never came
};

/// Opens the font file, refuses an empty file or an odd length (or one that "L%d" cannot state), announces
/// it, waits for
/// "?" (never for ever, see announceWrite) and streams it with SendFontFile. File errors name the file.
FontWriteResult writeFont(TFtdiUSB& usb, const QString& path, const FontCallbacks& callbacks = {});

/// The stream after the answered announcement: length / 2 words from file. A refused or unanswered block
/// does not end the stream; the answers are judged at its end (outcome Refused or Silent naming the
/// blocks). The link failing or a second block in a row without an answer ends it (BlockReplies::note). A
/// file that ends early ends it with a FileError.
FontWriteResult SendFontFile(TFtdiUSB& usb, QIODevice& file, qint64 length, const QString& path,
                             const std::function<void(int word)>& count = {}, bool stoppable = false);
