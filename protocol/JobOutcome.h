#pragma once
// How every job with the unit ends, and what it tells its front end on the way: one outcome type and one
// observer, so that the main window, the development tool and the command line only turn an outcome into a
// message box, a memo line or an exit status.

#include <QString>
#include <array>
#include <optional>

enum class JobEnd {
    Done,
    Stopped,     ///< a stop ended it; its stop sequence has run
    WrongScreen, ///< the unit is not on the job's screen
    Busy,        ///< the unit is busy with something of its own
    Refused,     ///< the unit refused; text says what is told
    TimedOut,    ///< the unit did not answer in time
    LinkLost,    ///< the device failed or a command could not be sent
    FileError,   ///< a file could not be read or written; text names it and why
    DataFault,   ///< the unit's data failed a check; text says which
};

/// Where a job ended: before the unit took it on, while it ran, or in its close.
enum class JobStep { Open, Run, Close };

struct JobOutcome {
    JobEnd end = JobEnd::Done;
    JobStep step = JobStep::Open;
    /// Refused, FileError, DataFault: the text told. Done, Stopped, WrongScreen: the job's own message. A
    /// TimedOut or LinkLost with a text: what is known besides (e.g. that a photo is not confirmed).
    QString text;
    std::optional<std::array<bool, 4>> slots; ///< the occupancy the unit reported on the way, if it did
    bool drained = false;                     ///< the receive side was emptied after the job's last reply
};

/// An outcome with its end, step and text, as every job makes them.
JobOutcome jobEnded(JobEnd end, JobStep step, const QString& text = {});

/// The stages a job reports to its observer besides its progress.
enum class JobState {
    Requested, ///< the request went out: the front end enters its busy state
    Received,  ///< everything came in, before the file is written
    Streamed,  ///< everything went out; the close comes next
    Stopping,  ///< a stop ended the job; its stop sequence begins
    Settled,   ///< the stop's wait is over; its last steps come next
};

/// What a job tells its front end while it runs. Progress and linkLost may come from a worker thread; the
/// rest come from the thread that runs the job's close.
class JobObserver {
public:
    virtual ~JobObserver() = default;
    /// A step of the progress: the percent and its caption text; return once shown.
    virtual void progress(int percent, const QString& text);
    /// A request went unanswered while the job ran: the window switches offline (once, before the end).
    virtual void linkLost();
    /// Asked while the job runs; true ends it as stopped. False by default: a front end without a stop
    /// (the windows' capture) lets the job run to its end.
    virtual bool stopNow();
    /// Asked once at the close, with whether a stop ended the job: whether its stop sequence runs. The
    /// window's stop button decides there (pressed after the last block, it still stops; a stop while
    /// offline does not). The job's own word by default.
    virtual bool takesStop(bool stoppedInJob);
    virtual void state(JobState state);
    /// Lets the unit settle for ms; sleeps by default (the window keeps itself painted).
    virtual void wait(int ms);
    /// A line of the unit's answer to show as it came (the development tool's memo).
    virtual void line(const QString& text);
    /// After each reply line a sequence reads, or each acknowledgement it sends (the window lets its events
    /// run).
    virtual void betweenLines();
};
