#pragma once
// One job talks to the unit at a time. While a job runs (a transfer thread, or a job on the UI thread that
// lets events run: bulk write, font write, memory test, reply lists, a capture, the history replay), every
// control of either window that would send a command is disabled; they come back when it ends.
// A job also holds a close (CloseGuard): the window closes once it has ended.

#include "CloseGuard.h"

#include <QObject>
#include <optional>

class JobGate : public QObject {
    Q_OBJECT
public:
    static JobGate& instance();
    /// True while a job runs.
    bool busy() const { return depth_ > 0; }
    /// The window that started the running job (it keeps its own stop control), or null.
    QObject* owner() const { return owner_; }

    void begin(QObject* owner);
    void end();

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    int depth_ = 0;
    QObject* owner_ = nullptr;
};

/// RAII form for jobs that run inside one handler on the UI thread.
class JobScope {
public:
    explicit JobScope(QObject* owner) { JobGate::instance().begin(owner); }
    ~JobScope() { JobGate::instance().end(); }
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;

private:
    CloseGuard guard_;
};
