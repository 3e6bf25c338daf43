#pragma once
// The bulk write: every screen part, both icon sets, the font and the demo picture, from the files of a
// folder (the program's current folder: never the shipped samples, which would silently end up in a real
// unit's flash). In this order: parts 0 to 18 ("W00".."W12", parts/<n>.bmp), the normal icon sets ("IW",
// parts/20_24.bmp), the maintenance icon sets ("MW", parts/25_29.bmp), part 30 ("W1E", parts/30.bmp), the
// font ("L<n>", kelfont.fontbin) and the demo picture into photo slot 5 ("D5", parts/demo.bmp, fitted to
// 640 x 360). A file error or a unit that stops answering ends the job at that step; the steps before it
// stay written. Widget-free: the tool window and the command-line front end pass callbacks.

#include "PartWrite.h"

#include <QImage>
#include <QString>
#include <functional>

/// The buttons that the steps switch off (and the font step on again) while they run.
enum class BulkControl { WriteParts, IconAllW, FontWR };

struct BulkWriteCallbacks {
    std::function<void(const QString& line)> log; ///< a job-log line ("開始:3", "フォント", a word count)
    std::function<void()> timeStamp;              ///< a time-stamp line in the job log
    std::function<void()> logReply;               ///< after each reply line of "W" and "L" (ReplyText)
    /// A picture was loaded: the window shows it (the main window's Image1); it is what is sent.
    std::function<void(const QImage& picture)> pictureLoaded;
    std::function<void(int percent)> progress;             ///< every 1000 pixels of a picture
    std::function<void()> processEvents;                   ///< let pending events run
    std::function<void(BulkControl, bool enabled)> enable; ///< switch a button of the window
    std::function<void(int slot)> targetSlot;              ///< the demo step sets the target slot to 5
    /// StopRequested ends the job after the block in flight and before the next step (the command line's
    /// interrupt); the tool window's bulk write cannot be stopped.
    bool stoppable = false;
};

/// The step the job is in, for messages and tests.
struct BulkStep {
    enum Kind { Part, IconSet, Font, Demo } kind = Part;
    int number = 0; ///< the part number (Part), 0 / 1 (IconSet)
};

struct BulkWriteResult {
    WriteOutcome outcome;
    BulkStep step; ///< where the job ended (the last step when it is Done)
};

/// The part files the bulk write reads, relative to its folder.
QString partFileName(int part);    ///< "parts/%d.bmp"
QString iconSetFileName(int kind); ///< "parts/20_24.bmp", "parts/25_29.bmp"
inline const QString DemoFileName = QStringLiteral("parts/demo.bmp");

/// The part numbers written one by one, in order: 0 to 18, then 30 (the icon sets come between).
const QList<int>& bulkPartNumbers();

/// Runs the whole job on the caller's thread, reading every file from folder. The window's busy and idle
/// state (and its last time stamp) are the caller's.
BulkWriteResult bulkWrite(TFtdiUSB& usb, const QString& folder, const BulkWriteCallbacks& callbacks);

/// The closing line of the font step in the job log.
inline const QString FontDoneLabel = QStringLiteral("フォント完了");
