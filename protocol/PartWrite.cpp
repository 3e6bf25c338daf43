#include "PartWrite.h"

#include "BlockReplies.h"
#include "Flags.h"
#include "PixelStream.h"
#include "Protocol.h"
#include "ReplyList.h"

#include <QRegularExpression>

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
    const StreamVariant variant = stoppable ? toolStreamVariant(progress) : bulkPartsStreamVariant(progress);
    const StreamResult sent = SendPixelStream(usb, picture, proto::PartBlockPixels, variant);

    PartStreamResult r;
    r.blocksSent = sent.blocksSent;
    r.shortBytes = sent.shortBytes;
    r.refused = sent.replies.refused;
    r.unanswered = sent.replies.unanswered;
    if (sent.unitLost) {
        r.outcome =
            noAnswerOutcome(usb.lastWaitEnd(), QStringLiteral("画像データのブロック%1").arg(sent.blocksSent));
    } else if (sent.stopped) {
        r.outcome.end = WriteEnd::Stopped;
    } else {
        r.complete = true;
        r.outcome = judgeReplies({{QStringLiteral("画像データ"), sent.replies}});
    }
    return r;
}

std::optional<QSize> announcedSize(const QByteArray& line) {
    static const QRegularExpression size(QStringLiteral("(\\d{1,5})x(\\d{1,5}) \\d+ BYTES"));
    const QRegularExpressionMatch m = size.match(QString::fromLatin1(line));
    if (!m.hasMatch()) return std::nullopt;
    return QSize(m.captured(1).toInt(), m.captured(2).toInt());
}

WriteOutcome announcePicture(TFtdiUSB& usb, const QByteArray& command, QSize pictureSize,
                             const AnnounceCallbacks& callbacks) {
    std::optional<QSize> expected;
    AnnounceCallbacks cb = callbacks;
    cb.eachLine = [&usb, &expected, &callbacks] {
        if (const auto s = announcedSize(usb.ReplyText)) expected = s;
        if (callbacks.eachLine) callbacks.eachLine();
    };
    const WriteOutcome announced = announceWrite(usb, command, cb);
    if (announced.failed() || !expected || *expected == pictureSize) return announced;
    usb.SendCommand(QByteArray());
    return {WriteEnd::WrongSize,
            QStringLiteral("画像の大きさ (%1 x %2) が、表示ユニットが%3に求める大きさ (%4 x %5) と違います。"
                           "何も送っていません")
                .arg(pictureSize.width())
                .arg(pictureSize.height())
                .arg(commandLabel(command))
                .arg(expected->width())
                .arg(expected->height())};
}
