/*
 * Collects the unit's answer to each block of a write and turns them into one verdict. note is
 * called after each wait and tells the sender whether to go on; judgeReplies words the result
 * afterwards.
 */
#include "BlockReplies.h"

#include "FtdiUSB.h"

#include <QStringList>

bool BlockReplies::note(const TFtdiUSB& usb, int block) {
    switch (usb.lastWaitEnd()) {
    case TFtdiUSB::WaitEnd::Line:
        missedInARow = 0;
        if (usb.ReplyText.startsWith('X')) refused << block;
        return true;
    case TFtdiUSB::WaitEnd::Timeout:
        unanswered << block;
        // One miss is tolerated: if block 4 times out and 5 answers, the count restarts; if 4 and
        // 5 both time out, the stream ends at 5.
        return ++missedInARow < 2;
    case TFtdiUSB::WaitEnd::Failed:
    case TFtdiUSB::WaitEnd::Closing:
        unanswered << block;
        return false;
    }
    return false;
}

QString blockListText(const QList<int>& blocks) {
    QStringList runs;
    for (qsizetype i = 0; i < blocks.size();) {
        qsizetype j = i;
        while (j + 1 < blocks.size() && blocks[j + 1] == blocks[j] + 1)
            ++j;
        runs << (j == i ? QString::number(blocks[i]) : QStringLiteral("%1-%2").arg(blocks[i]).arg(blocks[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

WriteOutcome judgeReplies(const QList<NamedReplies>& streams) {
    QStringList lines;
    bool silent = false;
    for (const NamedReplies& s : streams) {
        if (!s.replies.unanswered.isEmpty()) {
            silent = true;
            lines << QStringLiteral("表示ユニットから%1のブロック %2 への応答が届きませんでした")
                         .arg(s.what, blockListText(s.replies.unanswered));
        }
        if (!s.replies.refused.isEmpty())
            lines << QStringLiteral("表示ユニットが%1のブロック %2 を受け付けませんでした")
                         .arg(s.what, blockListText(s.replies.refused));
    }
    // A stream cut short by note cannot pass as done, since each such stop has left an unanswered
    // block.
    if (lines.isEmpty()) return {};
    lines << QStringLiteral("書き込みは完了していません");
    // Silence in any stream outranks refusals in the others.
    return {silent ? WriteEnd::Silent : WriteEnd::Refused, lines.join(QLatin1Char('\n'))};
}
