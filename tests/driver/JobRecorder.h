#pragma once
// An observer for the job tables: it writes down what a job tells its front end (progress, states, the
// stop's waits, lost links) and answers the stop as a test sets it, never sleeping a wait.

#include "Flags.h"
#include "JobOutcome.h"

#include <QList>
#include <QMetaType>
#include <QStringList>

Q_DECLARE_METATYPE(JobEnd)
Q_DECLARE_METATYPE(JobStep)

class JobRecorder : public JobObserver {
public:
    int takes = -1;        ///< -1: the job's own word on a stop; 0 or 1: the front end's
    bool stopDown = false; ///< the stop button; StopRequested counts as well
    int lost = 0;
    QList<int> percents;
    QStringList texts; ///< the progress texts
    QList<int> waits;  ///< told, never slept
    QList<JobState> states;
    void progress(int percent, const QString& text) override {
        percents << percent;
        texts << text;
    }
    void linkLost() override { ++lost; }
    bool stopNow() override { return stopDown || StopRequested != 0; }
    bool takesStop(bool stoppedInJob) override { return takes < 0 ? stoppedInJob : takes == 1; }
    void state(JobState s) override { states << s; }
    void wait(int ms) override { waits << ms; }
};
