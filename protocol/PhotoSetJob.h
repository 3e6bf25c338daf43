#pragma once
// Several prepared pictures downloaded one after the other over the open link, each by its own PhotoJob:
// one progress over all of them, one stop (the download in flight ends as a stopped download, the slots
// done stay), one outcome naming the slots the unit stored.

#include "JobOutcome.h"

#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class PhotoJob;
class TFtdiUSB;

struct PhotoSetItem {
    int slot = 1;                   ///< 1 to 4
    std::function<QImage()> render; ///< the 640 x 360 picture to send, asked for as its download starts
};

/// A prepared picture as an item.
PhotoSetItem photoSetItem(int slot, const QImage& picture);

struct PhotoSetOutcome {
    /// Done when every slot was stored. Otherwise how the download of `slot` ended, as one photo's would
    /// (Stopped with slot 0: the stop came between two downloads, nothing was in flight).
    JobOutcome outcome;
    int slot = 0;
    QList<int> stored; ///< the slots the unit confirmed, in the order sent
};

class PhotoSetJob {
public:
    PhotoSetJob(TFtdiUSB& usb, QList<PhotoSetItem> items, JobObserver& observer);
    ~PhotoSetJob();

    /// The downloads, each closed as it ends, until one does not end stored or a stop comes (the window's
    /// worker thread). The download that ended the set is left to finish().
    void send();
    /// After send(): the stop sequence, the refusal or the loss of the download that ended the set, as
    /// PhotoJob::finish() runs it (the window's UI thread).
    PhotoSetOutcome finish();
    /// Both, on the calling thread.
    PhotoSetOutcome run();

    /// The slot whose download runs or ran last (0 before the first).
    int current() const;

private:
    class SlotObserver;

    TFtdiUSB& usb_;
    QList<PhotoSetItem> items_;
    JobObserver& observer_;
    std::unique_ptr<SlotObserver> slotObserver_;
    std::unique_ptr<PhotoJob> open_; ///< the download that ended the set, its finish still to run
    PhotoSetOutcome result_;
    int current_ = 0;
};

/// The caption text of a step of the set's progress: the slot in flight, its place, the overall percent.
QString photoSetProgressText(int slot, int index, int count, int percent);
