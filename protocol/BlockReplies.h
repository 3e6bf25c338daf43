#pragma once
// The unit's answers to the blocks of a flash write. The writes send every block whatever the unit answers
// (a refused block does not end a part, icon-set or font stream), so the answers are gathered here and
// judged once the stream is over: a write that any block went wrong in is never reported as done.

#include "PartWrite.h"

#include <QList>
#include <QString>

class TFtdiUSB;

struct BlockReplies {
    QList<int> refused;    ///< blocks answered with a line beginning "X" (1 = the first block)
    QList<int> unanswered; ///< blocks whose answer did not come within the reply time-out
    int missedInARow = 0;

    /// Notes the answer to block `block` as the last wait on usb left it. False when the stream must end
    /// now: the link failed, or a second block in a row went unanswered (the unit has stopped answering,
    /// and every further block would wait the whole reply time-out).
    bool note(const TFtdiUSB& usb, int block);
    bool clean() const { return refused.isEmpty() && unanswered.isEmpty(); }
};

/// One stream's answers, with what the messages call its data ("画像データ", "「W05」の画像データ").
struct NamedReplies {
    QString what;
    BlockReplies replies;
};

/// "1-3, 7, 9-12": block numbers in order, runs joined.
QString blockListText(const QList<int>& blocks);

/// Done when every block of every stream was accepted; otherwise Silent (some answer never came) or
/// Refused, with a message naming each stream's blocks.
WriteOutcome judgeReplies(const QList<NamedReplies>& streams);
