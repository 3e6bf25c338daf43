#include "FontStream.h"

#include "BlockReplies.h"
#include "Flags.h"
#include "InputFile.h"
#include "Protocol.h"

#include <QDir>
#include <QFile>
#include <climits>
#include <cstring>

namespace {

constexpr int kWordsPerBlock = proto::FontBlock / 2; // 64
constexpr int kCountEvery = 10000;                   // words between two count lines
constexpr qint64 kReadChunk = 64 * 1024;

QString fontFailed(const QString& path, const QString& what) {
    return QDir::toNativeSeparators(path) + QLatin1Char('\n') + what;
}

} // namespace

QByteArray fontCommand(qint64 length) {
    return QByteArray("L") + QByteArray::number(length);
}

FontWriteResult SendFontFile(TFtdiUSB& usb, QIODevice& file, qint64 length, const QString& path,
                             const std::function<void(int)>& count, bool stoppable) {
    FontWriteResult r;
    r.length = length;
    r.announced = true;
    const qint64 words = length / 2;

    QByteArray chunk;
    qint64 at = 0; // next unread byte of chunk
    QByteArray pending;
    pending.reserve(proto::FontFirstBlock);
    BlockReplies replies;
    const auto keep = [&r, &replies] {
        r.refused = replies.refused;
        r.unanswered = replies.unanswered;
    };

    // Word w joins the pending block; after word 64, 128, ... the block goes out and is answered, so the
    // first block holds 65 words and every later full one 64.
    for (qint64 w = 0; w < words; ++w) {
        if (chunk.size() - at < 2) {
            chunk = chunk.mid(at) + file.read(kReadChunk);
            at = 0;
            if (chunk.size() < 2) {
                keep();
                r.outcome = {
                    WriteEnd::FileError,
                    fontFailed(path,
                               QStringLiteral("ファイルを読み取れません。フォントの書き込みを中止しました"))};
                return r;
            }
        }
        pending.append(chunk.constData() + at, 2);
        at += 2;
        if (w > 0 && w % kWordsPerBlock == 0) {
            std::memcpy(TxBuffer, pending.constData(), size_t(pending.size()));
            usb.WriteRaw(int(pending.size()));
            usb.WaitReply();
            ++r.blocksSent;
            pending.clear();
            if (!replies.note(usb, r.blocksSent)) {
                keep();
                r.outcome = noAnswerOutcome(usb.lastWaitEnd(),
                                            QStringLiteral("フォントデータのブロック%1").arg(r.blocksSent));
                return r;
            }
            if (stoppable && StopRequested) {
                keep();
                r.outcome.end = WriteEnd::Stopped;
                return r;
            }
        }
        if (w % kCountEvery == 0 && count) count(int(w));
    }
    if (!pending.isEmpty()) {
        std::memcpy(TxBuffer, pending.constData(), size_t(pending.size()));
        usb.WriteRaw(int(pending.size()));
        r.shortBytes = int(pending.size());
    }
    keep();
    r.complete = true;
    r.outcome = judgeReplies({{QStringLiteral("フォントデータ"), replies}});
    return r;
}

FontWriteResult writeFont(TFtdiUSB& usb, const QString& path, const FontCallbacks& callbacks) {
    FontWriteResult r;
    QFile file(path);
    QString why;
    if (!openRegularFile(file, &why)) {
        r.outcome = {WriteEnd::FileError, fontFailed(path, why)};
        return r;
    }
    const qint64 length = file.size();
    r.length = length;
    if (length > INT_MAX) {
        r.outcome = {
            WriteEnd::FileError,
            fontFailed(path, QStringLiteral("フォントファイルが大きすぎます (%1 バイト)").arg(length))};
        return r;
    }
    if (length == 0) {
        // "L0" would have the unit replace its font with nothing.
        r.outcome = {WriteEnd::EmptyFont,
                     fontFailed(path, QStringLiteral("フォントファイルが空です (0 バイト)。書き込めません"))};
        return r;
    }
    if (length % 2 != 0) {
        r.outcome = {
            WriteEnd::OddFont,
            fontFailed(path,
                       QStringLiteral("フォントファイルの長さが奇数です (%1 バイト)。フォントは2バイト単位で"
                                      "送るため、書き込めません")
                           .arg(length))};
        return r;
    }

    const QByteArray command = fontCommand(length);
    r.outcome = announceWrite(usb, command, callbacks.announce);
    r.announced = r.outcome.end != WriteEnd::SendFailed;
    if (r.outcome.failed()) return r;
    if (callbacks.beforeStream) callbacks.beforeStream();
    return SendFontFile(usb, file, length, path, callbacks.count, callbacks.stoppable);
}
