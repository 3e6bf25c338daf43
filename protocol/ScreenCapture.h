#pragma once
// The unit's screen as a bitmap file: "Q", the screen in pieces of 62 bytes each acknowledged with "K",
// the rows turned bottom-up, and the file written behind the 66-byte header that head.hex holds.
// Widget-free: the windows and the command-line front end pass callbacks for their progress and busy state.

#include "Protocol.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

class TFtdiUSB;

/// The last screen received, in the row order of a bottom-up bitmap (the unit's top row last).
extern uint8_t ScreenBuffer[proto::ScreenBytes];

constexpr int ScreenRowBytes = proto::ScreenWidth * 2;

/// Where received byte k (counted over the whole transfer, k < ScreenBytes) is stored in ScreenBuffer.
constexpr int screenBufferIndex(int k) {
    return k % ScreenRowBytes + (proto::ScreenHeight - 1 - k / ScreenRowBytes) * ScreenRowBytes;
}

/// Bytes of a capture file: the header and the screen.
constexpr int CaptureFileBytes = proto::HeadHexSize + proto::ScreenBytes; // 614466

/// Every how many received bytes the progress is reported (10 % steps, roughly).
constexpr int CaptureProgressStep = 62000;

struct CaptureCallbacks {
    std::function<void()> requested; ///< "Q" went out: the caller enters its busy state
    std::function<void(double percent)>
        progress;                   ///< total * 100 / 614400, after each total that is a multiple of 62000
    std::function<void()> afterAck; ///< after each "K" (the main window lets events run here)
    std::function<void()> received; ///< the whole screen is in, before the file is written
    /// Asked while the screen comes in and once more before the file is written; true ends the capture
    /// without another "K" and without touching the file (Stopped). The windows pass none: their capture
    /// runs to its end.
    std::function<bool()> stopRule;
};

enum class CaptureEnd {
    Done,
    NoHeader,    ///< head.hex missing, unreadable or shorter than 66 bytes; nothing was sent
    SendFailed,  ///< "Q" could not be sent
    Silent,      ///< the unit sent nothing for the reply time-out before the screen was complete
    LinkFailed,  ///< the device failed while receiving ("K" not sent, queue or read failed)
    WriteFailed, ///< the capture file could not be written
    Stopped,     ///< the stop rule ended it; no more "K" went out and the file was not touched
};

/// Receives the screen after "Q" into buffer (ScreenBytes bytes) with the row mapping of screenBufferIndex.
/// Sends "K" after each read that leaves the total a multiple of 62. Ends when the screen is complete (Done),
/// after linkSettings().replyTimeoutMs without a byte (Silent), when the link fails (LinkFailed), or when the
/// stop rule says so (Stopped).
/// Bytes beyond the screen in the last read are dropped, never stored.
CaptureEnd receiveScreen(TFtdiUSB& usb, uint8_t* buffer, const CaptureCallbacks& callbacks = {});

/// Where the capture files' header is read from: head.hex, looked for as dataFilePath looks (DataFiles.h).
QString captureHeaderPath();

/// The first 66 bytes of the header file; empty with *error naming the file when it is missing, unreadable
/// or too short.
QByteArray readCaptureHeader(const QString& headerPath, QString* error);

/// Writes header + ScreenBytes of buffer to fileName under a temporary name, renamed into place once
/// complete: a failure leaves no empty or partial file. false with *error naming the file.
bool writeCaptureFile(const QString& fileName, const QByteArray& header, const uint8_t* buffer,
                      QString* error);

/// The whole capture: header, "Q", receive into ScreenBuffer, file. *error holds the reason when the result
/// is NoHeader or WriteFailed.
CaptureEnd captureScreen(TFtdiUSB& usb, const QString& headerPath, const QString& fileName,
                         const CaptureCallbacks& callbacks, QString* error = nullptr);
