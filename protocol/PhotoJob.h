#pragma once
// The photo download as one job: the announcement and the stream, then the stop sequence or the close,
// and the drain, ending in one JobOutcome. It owns SkipRxPurge and AwaitingReply for its length; the
// front ends only turn its outcome into what the user reads.

#include "JobOutcome.h"
#include "PhotoUpload.h"

#include <QImage>
#include <functional>

class TFtdiUSB;

class PhotoJob {
public:
    /// slot 1 to 4, 5 for the demo picture. render returns the 640 x 360 picture to send, built by the
    /// caller (the window renders it on its UI thread; this call waits for it).
    PhotoJob(TFtdiUSB& usb, int slot, std::function<QImage()> render, JobObserver& observer);

    /// The announcement and the stream, with SkipRxPurge set while they run (the window's worker thread).
    void send();
    /// After send(): the stop sequence or the close, then the drain (the window's UI thread).
    JobOutcome finish();
    /// Both, on the calling thread.
    JobOutcome run();

    const PhotoJobResult& sent() const { return result_; }

private:
    JobOutcome stop();
    JobOutcome close();
    JobOutcome drained(JobOutcome outcome);

    TFtdiUSB& usb_;
    int slot_;
    std::function<QImage()> render_;
    JobObserver& observer_;
    PhotoJobResult result_;
};
