#pragma once
// What the main window shows once the user has stopped a job: the stop is taken at once, and until the
// unit has settled the status line counts down the seconds the wait has left, under the busy pointer.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

class BusyCursor;
class QLabel;
class QStatusBar;

class StopNotice : public QObject {
    Q_OBJECT
public:
    /// Adds its line (hidden) to `statusBar`.
    explicit StopNotice(QStatusBar* statusBar);
    ~StopNotice() override;

    /// The stop is taken: the line "中断しています…" with `waitMs` to count down, and the busy pointer.
    void begin(int waitMs);
    /// The wait that the count stands for begins now (the unit's own settling time): count `waitMs` from
    /// here.
    void countFrom(int waitMs);
    /// The job has ended: the line goes and the pointer is given back.
    void end();
    bool active() const { return bool(busy_); }
    QLabel* line() const { return line_; }

private:
    void show();

    QLabel* line_;
    QTimer tick_;
    QElapsedTimer since_;
    int waitMs_ = 0;
    std::unique_ptr<BusyCursor> busy_;
};
