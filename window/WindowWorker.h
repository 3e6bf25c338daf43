#pragma once
// The set-up both windows' transfer threads share (TThDL, TThtoolDL). Created on the UI thread: the shared
// flags say a transfer runs, the job gate keeps every other command off the link for the thread's life.
// When the thread has finished, its close guard and the gate are released and the object deletes itself on
// the UI thread.

#include <QThread>
#include <functional>
#include <memory>

class CloseGuard;

class WindowWorker : public QThread {
    Q_OBJECT
public:
    ~WindowWorker() override;

protected:
    /// TransferRunning 1, StopRequested 0; the job gate begins, owned by window.
    explicit WindowWorker(QObject* window);

    /// Starts the thread unless it was created suspended (start() then runs it). The lowest priority Linux
    /// grants an ordinary thread; an idle-class thread could starve behind a busy UI.
    void startUnlessSuspended(bool createSuspended);
    /// Runs step on the UI thread and returns once it has run.
    void onUi(const std::function<void()>& step);
    /// From now until the thread has finished, a close of the windows waits.
    void holdClose();
    /// The last step of run(): TransferRunning 0, StopRequested 1.
    static void endTransfer();

private:
    QObject* window_;
    std::unique_ptr<CloseGuard> closeGuard_;
};
