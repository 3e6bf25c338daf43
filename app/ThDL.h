#pragma once
// TThDL: the main window's worker. Runs the photo download or the history transfer (and its archive step)
// off the UI thread; every change of a window is handed to the UI thread, and the worker waits until it is
// done.

#include "JobOutcome.h"
#include "PhotoSetJob.h"
#include "WindowWorker.h"

#include <QImage>
#include <QPointer>
#include <memory>

class BusyCursor;
class HistoryTransferJob;
class PhotoJob;
class TfrmMain;

/// Who follows a set of photos besides the main window (the four-slot dialog): its progress and its end,
/// on the UI thread.
class PhotoSetView {
public:
    virtual ~PhotoSetView() = default;
    virtual void setProgress(int percent, const QString& text) = 0;
    virtual void setEnded(const PhotoSetOutcome& outcome) = 0;
};

class TThDL : public WindowWorker, private JobObserver {
    Q_OBJECT
public:
    /// Sets the shared flags as a new transfer starts; start() runs it. The object deletes itself when done.
    TThDL(TfrmMain* window, bool createSuspended = true);
    ~TThDL() override;

    QString ProgressText;
    QImage PhotoBitmap;

    /// Makes this worker download the prepared pictures into their slots instead of the one photo; view
    /// (a QObject, may be null) follows it while it lives.
    void sendPhotoSet(QList<PhotoSetItem> items, PhotoSetView* view);

    /// Empties the receive side: the unit's late bytes must not reach the next command's reader.
    static void DrainRx();

protected:
    void run() override; // Execute

private:
    void SendPhoto();
    void RenderPhoto();
    void ShowProgress();
    void FinishTransfer();
    void finishPhoto();
    void finishPhotoSet();
    /// The window's table for how a download ended; false when the window stays busy (offline).
    bool tellPhotoOutcome(const JobOutcome& out);
    // What the photo job tells the window.
    void progress(int percent, const QString& text) override;
    void linkLost() override;
    bool stopNow() override;
    bool takesStop(bool stoppedInJob) override;
    void state(JobState state) override;
    void wait(int ms) override;
    void betweenLines() override;
    void finishHistory();
    void finishArchive();
    void tellArchive();
    void showOfflineError();

    TfrmMain* w;
    std::unique_ptr<PhotoJob> photo_;
    std::unique_ptr<HistoryTransferJob> history_;
    bool archives_ = false;  ///< a complete transfer was told: the archive step follows, then the idle state
    QString archiveProblem_; ///< why the owner's jobs.conf could not be read, if it could not
    std::unique_ptr<PhotoSetJob> set_;
    PhotoSetView* setView_ = nullptr;
    QPointer<QObject> setViewAlive_;
    bool stopTold_ = false;            ///< the stop's wait is over and was told
    std::unique_ptr<BusyCursor> busy_; ///< through the photo's stop until its wait is over
};
