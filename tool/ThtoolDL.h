#pragma once
// TThtoolDL: keeps a screen-part or icon-set transfer marked as running while the UI thread sends the picture
// and reports. It does no device work itself: the stream and the report are handed to the UI thread, and the
// worker waits for each. While it lives, the job gate keeps every other command off the link and a close of
// the main window waits.

#include "PartWrite.h"
#include "WindowWorker.h"

class TfrmtoolMain;

class TThtoolDL : public WindowWorker {
    Q_OBJECT
public:
    /// TransferRunning 1, StopRequested 0; start() runs it (at the lowest priority). Deletes itself when
    /// done.
    explicit TThtoolDL(TfrmtoolMain* window, bool createSuspended = true);
    ~TThtoolDL() override;

protected:
    void run() override; // Execute

private:
    void SendPartStream();     // UI thread
    void FinishToolTransfer(); // UI thread

    TfrmtoolMain* w;
    WriteOutcome outcome_;
};
