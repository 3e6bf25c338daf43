#pragma once
// The photo download job, free of widgets: announce the picture for a slot, have the caller render it, stream
// it. The main window's worker and the command-line front end both run it.

#include <QImage>
#include <QString>
#include <functional>

class TFtdiUSB;

struct PhotoJobCallbacks {
    /// Returns the 640 x 360 picture to send. The window renders it on the UI thread; this call waits for it.
    std::function<QImage()> render;
    /// A pixel block was refused or lost: the window switches offline (called once, before the job ends).
    std::function<void()> goOffline;
    /// Asked after each accepted block; true ends the stream. Without it, StopRequested decides.
    std::function<bool()> stopRule;
    /// Every 1000 pixels: the percent and its caption text ("%d %完了"); the caller waits until it is shown.
    std::function<void(int percent, const QString& text)> progress;
};

struct PhotoJobResult {
    bool ReplyOk = true;          ///< cleared when the unit refused or did not answer the announcement
    bool RequestAnswered = false; ///< the unit answered the announcement with a complete line
    bool WrongMode = false;       ///< the unit answered "N": not on its photo-frame screen
    bool stopped = false;         ///< ended by a stop, before or during the stream
    bool refused = false;         ///< a pixel block was refused or lost (goOffline was called)
    bool badPicture = false; ///< render gave no 640 x 360 picture; nothing was sent after the announcement
    int blocksSent = 0;      ///< full pixel blocks written
};

/// Sends "D<slot>" (slot 1 to 4, 5 for the demo picture), reads the answer and, when the unit is ready,
/// streams the rendered picture in 128-pixel blocks. Runs on the caller's thread (the worker). The caller
/// owns TransferRunning and SkipRxPurge; AwaitingReply is left as the unit's answer leaves it when no pixel
/// goes out, and cleared after a stream.
PhotoJobResult sendPhoto(TFtdiUSB& usb, int targetSlot, const PhotoJobCallbacks& callbacks);

/// The window's stop sequence after a job that ended by a stop, without its message: wait(ms) lets the unit
/// settle for linkSettings().stopWaitMs; when the announcement had not been answered, its reply list is read
/// to its end; then, while the unit still answers, one more line and "DN". Returns whether "DN" went out.
bool closeStoppedPhoto(TFtdiUSB& usb, PhotoJobResult& result, const std::function<void(int ms)>& wait,
                       const std::function<void()>& betweenLines = {});

/// The caption text of a progress step.
QString photoProgressText(int percent);
