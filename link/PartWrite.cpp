#include "PartWrite.h"

#include "Flags.h"
#include "PixelStream.h"
#include "Protocol.h"
#include "ReplyList.h"

QByteArray partCommand(int part) {
    return QByteArray("W") + QByteArray::number(part, 16).toUpper().rightJustified(2, '0');
}

QByteArray iconSetCommand(int kind) {
    return kind == 0 ? QByteArray("IW") : QByteArray("MW");
}

QString toolProgressText(int percent) {
    return QStringLiteral("ダウンロード %1 %完了").arg(percent);
}

WriteOutcome noAnswerOutcome(TFtdiUSB::WaitEnd end, const QString& what) {
    switch (end) {
    case TFtdiUSB::WaitEnd::Line:
        return {};
    case TFtdiUSB::WaitEnd::Timeout:
        return {WriteEnd::Silent,
                QStringLiteral("表示ユニットから%1への応答が届きません。書き込みを中止しました").arg(what)};
    case TFtdiUSB::WaitEnd::Failed:
        return {
            WriteEnd::LinkFailed,
            QStringLiteral("%1の送受信中にUSB通信にエラーが発生しました。書き込みを中止しました").arg(what)};
    case TFtdiUSB::WaitEnd::Closing:
        return {WriteEnd::LinkFailed, QStringLiteral("プログラムの終了のため書き込みを中止しました")};
    }
    return {};
}

QString commandLabel(const QByteArray& command) {
    return QStringLiteral("「%1」").arg(QString::fromLatin1(command));
}

WriteOutcome announceWrite(TFtdiUSB& usb, const QByteArray& command, const AnnounceCallbacks& callbacks) {
    AwaitingReply = 1;
    if (usb.SendCommand(command) != 0)
        return {WriteEnd::SendFailed,
                QStringLiteral("%1を送れません。USB通信にエラーが発生しました").arg(commandLabel(command))};
    const TFtdiUSB::WaitEnd end = readReplyList(
        usb,
        [&callbacks](uint8_t) {
            if (callbacks.eachLine) callbacks.eachLine();
        },
        callbacks.betweenLines);
    return noAnswerOutcome(end, commandLabel(command));
}

PartStreamResult sendPartPicture(TFtdiUSB& usb, const QImage& picture, bool stoppable,
                                 const std::function<void(int)>& progress) {
    StreamVariant variant = stoppable ? toolStreamVariant(progress) : bulkPartsStreamVariant(progress);
    // A block whose answer never came ends the stream too (see the header); the stop rule is asked after
    // every full block, right after its reply read.
    const std::function<bool()> stopRule = variant.shouldStop;
    variant.shouldStop = [&usb, stopRule] {
        return usb.lastWaitEnd() != TFtdiUSB::WaitEnd::Line || (stopRule && stopRule());
    };
    const StreamResult sent = SendPixelStream(usb, picture, proto::PartBlockPixels, variant);

    PartStreamResult r;
    r.blocksSent = sent.blocksSent;
    r.shortBytes = sent.shortBytes;
    if (sent.stopped) {
        const TFtdiUSB::WaitEnd end = usb.lastWaitEnd();
        if (end != TFtdiUSB::WaitEnd::Line)
            r.outcome = noAnswerOutcome(end, QStringLiteral("画像データのブロック%1").arg(sent.blocksSent));
        else
            r.outcome.end = WriteEnd::Stopped;
    }
    return r;
}

PartStreamResult writePicture(TFtdiUSB& usb, const QByteArray& command, const QImage& picture, bool stoppable,
                              const PartWriteCallbacks& callbacks) {
    PartStreamResult r;
    r.outcome = announceWrite(usb, command, callbacks.announce);
    if (r.outcome.failed()) return r;
    return sendPartPicture(usb, picture, stoppable, callbacks.progress);
}
