#pragma once
// TThtoolDL: keeps a screen-part or icon-set transfer marked as running while the UI thread sends the picture
// and reports. It does no device work itself: the stream of the announced write job and the report are
// handed to the UI thread, and the worker waits for each. While it lives, the job gate keeps every other
// command off the link and a close of the main window waits.

#include "JobOutcome.h"
#include "ToolObserver.h"
#include "WindowWorker.h"
#include "WriteJobs.h"

#include <memory>

class TfrmtoolMain;

/// A picture write whose announcement the unit has answered, and what it tells the window.
struct ToolPictureWrite {
    ToolPictureWrite(TfrmtoolMain& w, TFtdiUSB& usb, const QByteArray& command);
    ToolObserver observer;
    PictureWriteJob job;
};

class TThtoolDL : public WindowWorker {
    Q_OBJECT
public:
    /// TransferRunning 1, StopRequested 0; start() runs it (at the lowest priority). Deletes itself when
    /// done.
    TThtoolDL(TfrmtoolMain* window, std::unique_ptr<ToolPictureWrite> write, bool createSuspended = true);
    ~TThtoolDL() override;

protected:
    void run() override; // Execute

private:
    void SendPartStream();     // UI thread
    void FinishToolTransfer(); // UI thread

    TfrmtoolMain* w;
    std::unique_ptr<ToolPictureWrite> write_;
    JobOutcome outcome_;
};
