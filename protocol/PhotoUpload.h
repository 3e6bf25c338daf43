#pragma once
// The photo download job, free of widgets: announce the picture for a slot, have the caller render it, stream
// it. The main window's worker and the command-line front end both run it.

#include "ReplyCodes.h"

#include <QImage>
#include <QString>
#include <array>
#include <functional>

class TFtdiUSB;

struct PhotoJobCallbacks {
    /// Returns the 640 x 360 picture to send. The window renders it on the UI thread; this call waits for it.
    std::function<QImage()> render;
    /// A pixel block got no answer: the window switches offline (called once, before the job ends). A block
    /// the unit refused with a line does not call it (refusedBlock says which).
    std::function<void()> goOffline;
    /// Asked after each accepted block; true ends the stream. Without it, StopRequested decides.
    std::function<bool()> stopRule;
    /// Every 1000 pixels: the percent and its caption text ("%d %完了"); the caller waits until it is shown.
    std::function<void(int percent, const QString& text)> progress;
};

struct PhotoJobResult {
    bool ReplyOk = true; ///< cleared when the unit refused or did not answer the announcement
    int32_t announceAnswer = ReplyFailed; ///< WaitReplyNX's last answer to it (ReplyFailed: not sent)
    bool RequestAnswered = false;         ///< the unit answered the announcement with a complete line
    bool WrongMode = false;               ///< the unit answered "N": not on its photo-frame screen
    bool stopped = false;                 ///< ended by a stop, before or during the stream
    bool refused = false;                 ///< a pixel block was refused or lost
    int refusedBlock =
        0; ///< with refused: the block (from 1) the unit refused; 0: lost (goOffline was called)
    bool badPicture = false; ///< render gave no 640 x 360 picture; nothing was sent after the announcement
    int blocksSent = 0;      ///< full pixel blocks written
};

/// Sends "D<slot>" (slot 1 to 4, 5 for the demo picture), reads the answer and, when the unit is ready,
/// streams the rendered picture in 128-pixel blocks. Runs on the caller's thread (the worker). PhotoJob
/// sets SkipRxPurge around it; AwaitingReply is left as the unit's answer leaves it when no pixel goes out,
/// and cleared after a stream.
PhotoJobResult sendPhoto(TFtdiUSB& usb, int targetSlot, const PhotoJobCallbacks& callbacks);

/// What the stop sequence lets its caller do between its steps.
struct PhotoStopHooks {
    std::function<void(int ms)> wait;   ///< lets the unit settle for linkSettings().stopWaitMs
    std::function<void()> betweenLines; ///< after each line of the announcement's reply list
    std::function<void()> settled;      ///< before the last line and "DN" (the window tells the stop here)
};

/// The stop sequence after a job that ended by a stop: the wait; when the announcement had not been answered,
/// its reply list read to its end; then, while the unit still answers, one more line and "DN". Returns
/// whether "DN" went out.
bool closeStoppedPhoto(TFtdiUSB& usb, PhotoJobResult& result, const PhotoStopHooks& hooks);

enum class PhotoClose {
    Stored,        ///< "DN" went out and the occupancy shows the slot filled: the unit keeps the photo
    NotSent,       ///< "A0" or "DN" could not be sent, or the answer to "A0" could not be read
    TimedOut,      ///< the unit did not answer "A0" in time
    NotStored,     ///< the unit answered "A0" with another screen; no "DN"
    NotKept,       ///< "DN" went out but the occupancy shows the slot empty, or the unit refused to give it
    CheckTimedOut, ///< "DN" went out but the unit did not answer "E" in time
    CheckFailed,   ///< "DN" went out but "E" could not be sent or its answer read
};

struct PhotoCloseResult {
    PhotoClose end = PhotoClose::NotSent;
    bool slotsRead = false;      ///< slots holds the unit's answer to "E"
    std::array<bool, 4> slots{}; ///< the occupancy after "DN"
};

/// After a complete stream: "A0" and, while the unit shows its photo frame, a drain, "DN" and the occupancy
/// ("E"). Only a slot the unit then reports filled counts as stored: "DN" has no answer, so a lost or ignored
/// one shows here and nowhere else. The demo picture (slot 5) has no slot in the list: "DN" decides.
PhotoCloseResult closePhotoDownload(TFtdiUSB& usb, int targetSlot);

/// The caption text of a progress step.
QString photoProgressText(int percent);
