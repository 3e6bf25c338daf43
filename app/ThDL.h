#pragma once
// TThDL: the main window's worker. Runs the photo download or the history transfer off the UI thread;
// every change of a window is handed to the UI thread, and the worker waits until it is done.

#include "HistoryTransfer.h"
#include "WindowWorker.h"

#include <QImage>

class TfrmMain;

class TThDL : public WindowWorker {
    Q_OBJECT
public:
    /// Sets the shared flags as a new transfer starts; start() runs it. The object deletes itself when done.
    TThDL(TfrmMain* window, bool createSuspended = true);
    ~TThDL() override;

    uint8_t ReplyOk = 1;
    uint8_t UnitInError = 0;
    uint8_t UnitInDemo = 0;
    uint8_t RequestAnswered = 0;
    uint8_t WrongMode = 0;
    int RefusedBlock = 0; ///< the pixel block (from 1) the unit refused with a line; 0: none
    QString ProgressText;
    QImage PhotoBitmap;
    HistoryResult History;

    /// Empties the receive side: the unit's late bytes must not reach the next command's reader.
    static void DrainRx();

protected:
    void run() override; // Execute

private:
    void SendPhoto();
    void RunHistory();
    void RenderPhoto();
    void ShowProgress();
    void FinishTransfer();
    void finishPhotoStop();
    void finishStoredPhoto();
    void finishHistory();
    void showOfflineError();

    TfrmMain* w;
};
