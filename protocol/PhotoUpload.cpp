#include "PhotoUpload.h"

#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "PixelStream.h"
#include "Protocol.h"
#include "ReplyList.h"
#include "SlotCommands.h"

QString photoProgressText(int percent) {
    return QStringLiteral("%1 %完了").arg(percent);
}

PhotoJobResult sendPhoto(TFtdiUSB& usb, int targetSlot, const PhotoJobCallbacks& callbacks) {
    PhotoJobResult result;

    AwaitingReply = 1;
    if (usb.SendCommand(QByteArray("D") + QByteArray::number(targetSlot)) != 0) {
        // Nothing reached the unit: a USB failure, as the reader would report it after its wait.
        result.ReplyOk = false;
    } else {
        for (;;) {
            const int32_t answer = usb.WaitReplyNX();
            result.announceAnswer = answer;
            if (answer == AnnounceWrongScreen) {
                result.WrongMode = true;
                return result;
            }
            if (answer < AnnounceWrongScreen) {
                result.ReplyOk = false;
                break;
            }
            // A reader ended by the closing window has no line: read again until a line or a stop.
            if (!AwaitingReply || StopRequested) break;
        }
    }
    if (!AwaitingReply) result.RequestAnswered = true;
    if (StopRequested || !result.ReplyOk) {
        result.stopped = StopRequested != 0;
        return result;
    }

    AwaitingReply = 1;
    const QImage picture = callbacks.render ? callbacks.render() : QImage();
    if (picture.width() != proto::PhotoWidth || picture.height() != proto::PhotoHeight) {
        // Any other size would leave the unit waiting for bytes that never come, or read pixels as commands.
        result.badPicture = true;
        AwaitingReply = 0;
        return result;
    }

    auto stopRule = callbacks.stopRule ? callbacks.stopRule : [] { return StopRequested != 0; };
    auto progress = [&callbacks](int percent) {
        if (callbacks.progress) callbacks.progress(percent, photoProgressText(percent));
    };
    const StreamResult sent = SendPixelStream(usb, picture, proto::PhotoBlockPixels,
                                              photoStreamVariant(
                                                  [&callbacks] {
                                                      if (callbacks.goOffline) callbacks.goOffline();
                                                  },
                                                  stopRule, progress));
    result.blocksSent = sent.blocksSent;
    result.refused = sent.refused;
    result.refusedBlock = sent.refusedBlock;
    result.stopped = sent.stopped;
    AwaitingReply = 0;
    return result;
}

bool closeStoppedPhoto(TFtdiUSB& usb, PhotoJobResult& result, const PhotoStopHooks& hooks) {
    if (hooks.wait) hooks.wait(linkSettings().stopWaitMs);
    if (!result.RequestAnswered) {
        do {
            result.ReplyOk = usb.WaitReply() != 0;
            if (!result.ReplyOk) break;
            if (hooks.betweenLines) hooks.betweenLines();
        } while (AwaitingReply);
    }
    if (hooks.settled) hooks.settled();
    if (!result.ReplyOk) return false;
    usb.WaitAck();
    return usb.SendCommand("DN") == 0;
}

PhotoCloseResult closePhotoDownload(TFtdiUSB& usb, int targetSlot) {
    PhotoCloseResult r;
    if (usb.SendCommand("A0") != 0) return r;
    switch (usb.WaitReplyCode()) {
    case ScreenPhotoFrame:
        break;
    case ReplyTimeout:
        r.end = PhotoClose::TimedOut;
        return r;
    case ReplyFailed:
        return r;
    default:
        r.end = PhotoClose::NotStored;
        return r;
    }
    drainRx(usb);
    if (usb.SendCommand("DN") != 0) return r;
    switch (readOccupancy(usb, &r.slots)) {
    case OccupancyResult::Ok:
        r.slotsRead = true;
        break;
    case OccupancyResult::SendFailed:
        r.end = PhotoClose::CheckFailed;
        return r;
    case OccupancyResult::NoAnswer:
        if (usb.lastWaitEnd() == TFtdiUSB::WaitEnd::Timeout)
            r.end = PhotoClose::CheckTimedOut;
        else if (usb.lastWaitEnd() == TFtdiUSB::WaitEnd::Line)
            r.end = PhotoClose::NotKept; // refused ("X"): the unit does not say it holds the photo
        else
            r.end = PhotoClose::CheckFailed;
        return r;
    case OccupancyResult::BadList:
        r.end = PhotoClose::NotKept;
        return r;
    }
    const bool listed = targetSlot >= 1 && targetSlot <= 4;
    r.end = !listed || r.slots[size_t(targetSlot - 1)] ? PhotoClose::Stored : PhotoClose::NotKept;
    return r;
}
