#pragma once
// The development tool's flash writes as jobs ending in one JobOutcome: a screen part or an icon set, the
// font, and the bulk write of every part, the font and the demo picture. Each owns AwaitingReply (set while
// the unit owes an answer, clear once the job has ended, however it ended); the tool window and the verbs
// keep only their table from outcome to box or exit status. The procedures underneath (PartWrite.h,
// FontStream.h, BulkWrite.h) say their ends as WriteOutcome; their messages are the outcome's text.

#include "BulkWrite.h"
#include "JobOutcome.h"
#include "PartWrite.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

class TFtdiUSB;

/// A write's end as a job's: Done; Stopped (text: the stopped message); FileError (a file missing,
/// unreadable or too large); DataFault (what was to go out failed a check before it went: an empty or odd
/// font, a picture of another size than the unit asks for); LinkLost (a command not sent, the link failed,
/// the program closing); TimedOut (the unit fell silent); Refused. The text is the write's own message.
JobOutcome writeJobOutcome(const WriteOutcome& outcome, JobStep step);

/// What the bulk write and the font tell besides what every job tells.
class WriteObserver : public JobObserver {
public:
    virtual void logLine(const QString& line);         ///< a job-log line ("開始:3", a font word count)
    virtual void timeStamp();                          ///< a time stamp in the job log
    virtual void pictureLoaded(const QImage& picture); ///< a part picture was loaded: what is sent
    virtual void enable(BulkControl control, bool enabled);
    virtual void targetSlot(int slot); ///< the demo step sets the target slot to 5
};

/// A screen part ("W%.2X") or an icon set ("IW", "MW"): the announcement, then the picture as 64-pixel
/// blocks. stoppable: StopRequested ends the stream after the block in flight, or before the first one.
class PictureWriteJob {
public:
    PictureWriteJob(TFtdiUSB& usb, QByteArray command, JobObserver& observer, bool stoppable = true);

    /// The announcement for a picture of pictureSize: line gets each reply line (betweenLines after it when
    /// eventsBetweenLines). Done (step Open) when the stream may follow; otherwise the job's end.
    JobOutcome announce(QSize pictureSize, bool eventsBetweenLines = true);
    /// After a Done announce(): the stream, with progress (its text the tool's caption); the job's end.
    JobOutcome send(const QImage& picture);
    /// Both.
    JobOutcome run(const QImage& picture);

private:
    JobOutcome ended(const WriteOutcome& outcome, JobStep step);

    TFtdiUSB& usb_;
    QByteArray command_;
    JobObserver& observer_;
    bool stoppable_;
};

/// The font of path ("L<n>", its lines, its stream). line gets the announcement's lines, betweenLines runs
/// after each and before the stream; at words 0, 10000, ... logLine gets the word number and progress the
/// share of the file sent.
JobOutcome fontWriteJob(TFtdiUSB& usb, const QString& path, WriteObserver& observer, bool stoppable);

/// The bulk write from folder's files (BulkWrite.h): every step's lines, stamps and pictures through the
/// observer; progress every 1000 pixels; betweenLines where the tool lets events run. stoppable: the command
/// line's interrupt ends it after the block in flight (the tool's bulk write cannot be stopped).
JobOutcome bulkWriteJob(TFtdiUSB& usb, const QString& folder, WriteObserver& observer, bool stoppable,
                        BulkStep* step = nullptr);
