#include "ScreenCapture.h"

#include "Clock.h"
#include "DataFiles.h"
#include "FileCommit.h"
#include "FtdiUSB.h"
#include "InputFile.h"
#include "LinkSettings.h"
#include "SystemReason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

uint8_t ScreenBuffer[proto::ScreenBytes];

namespace {
// How long one blocking wait lasts before the loop looks at the queue and the silence again.
constexpr uint32_t kWaitSliceMs = 10;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool stopAsked(const CaptureCallbacks& callbacks) {
    return callbacks.stopRule && callbacks.stopRule();
}
} // namespace

CaptureEnd receiveScreen(TFtdiUSB& usb, uint8_t* buffer, const CaptureCallbacks& callbacks) {
    const uint32_t limit = uint32_t(linkSettings().replyTimeoutMs);
    uint32_t lastArrival = timeGetTime();
    int total = 0;
    while (total < proto::ScreenBytes) {
        // Checked before every read and wait slice, so no "K" follows a stop and a silent unit is left at
        // once.
        if (stopAsked(callbacks)) return CaptureEnd::Stopped;
        if (usb.PollRxQueue() != 0) return CaptureEnd::LinkFailed;
        int n = 0;
        if (RxQueued > 0) {
            n = usb.ReadRaw(std::min<int>(RxQueued, RxBufferSize));
            if (n < 0) return CaptureEnd::LinkFailed;
        }
        if (n == 0) {
            // The unit sends the next piece only after "K"; a long silence means it has stopped.
            const uint32_t silent = timeGetTime() - lastArrival;
            if (silent > limit) return CaptureEnd::Silent;
            usb.WaitReadable(int(std::min(limit - silent + 1, kWaitSliceMs)));
            continue;
        }
        lastArrival = timeGetTime();
        // Bytes beyond the screen have no place in the buffer.
        const int keep = std::min(n, proto::ScreenBytes - total);
        for (int i = 0; i < keep; ++i)
            buffer[screenBufferIndex(total + i)] = RxBuffer[i];
        total += n;
        if (total % proto::CapturePiece == 0) {
            if (usb.SendCommand("K") != 0) return CaptureEnd::LinkFailed;
            if (callbacks.afterAck) callbacks.afterAck();
        }
        if (total % CaptureProgressStep == 0 && callbacks.progress)
            callbacks.progress(double(total) * 100.0 / double(proto::ScreenBytes));
    }
    return CaptureEnd::Done;
}

QString captureHeaderPath() {
    return dataFilePath(QStringLiteral("head.hex"));
}

QByteArray readCaptureHeader(const QString& headerPath, QString* error) {
    QFile file(headerPath);
    QString reason, why;
    if (!QFileInfo::exists(headerPath)) {
        reason = QStringLiteral("ファイル「%1」が見つかりません").arg(shown(headerPath));
    } else if (!openRegularFile(file, &why)) {
        reason = QStringLiteral("ファイル「%1」を読み込めません（%2）").arg(shown(headerPath), why);
    } else {
        const QByteArray header = file.read(proto::HeadHexSize);
        if (header.size() == proto::HeadHexSize) return header;
        reason = QStringLiteral("ファイル「%1」は%2バイトに足りません")
                     .arg(shown(headerPath))
                     .arg(proto::HeadHexSize);
    }
    if (error) *error = reason;
    return {};
}

bool writeCaptureFile(const QString& fileName, const QByteArray& header, const uint8_t* buffer,
                      QString* error) {
    if (header.size() != proto::HeadHexSize) return false;
    // Replaced, never written through: a link planted at the name in a shared folder stays untouched.
    FileFailure failure;
    const bool ok = replaceFile(
        fileName, header + QByteArray(reinterpret_cast<const char*>(buffer), proto::ScreenBytes), &failure);
    if (!ok && error)
        *error = QStringLiteral("キャプチャファイル「%1」を書き込めません（%2）")
                     .arg(shown(fileName), systemReason(failure.error));
    return ok;
}

CaptureEnd captureScreen(TFtdiUSB& usb, const QString& headerPath, const QString& fileName,
                         const CaptureCallbacks& callbacks, QString* error) {
    const QByteArray header = readCaptureHeader(headerPath, error);
    if (header.isEmpty()) return CaptureEnd::NoHeader;
    if (usb.SendCommand("Q") != 0) return CaptureEnd::SendFailed;
    if (callbacks.requested) callbacks.requested();
    const CaptureEnd end = receiveScreen(usb, ScreenBuffer, callbacks);
    if (end != CaptureEnd::Done) return end;
    if (stopAsked(callbacks)) return CaptureEnd::Stopped; // the old file stays as it was
    if (callbacks.received) callbacks.received();
    if (!writeCaptureFile(fileName, header, ScreenBuffer, error)) return CaptureEnd::WriteFailed;
    return CaptureEnd::Done;
}
