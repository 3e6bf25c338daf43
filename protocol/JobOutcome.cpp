#include "JobOutcome.h"

#include <chrono>
#include <thread>

JobOutcome jobEnded(JobEnd end, JobStep step, const QString& text) {
    JobOutcome out;
    out.end = end;
    out.step = step;
    out.text = text;
    return out;
}

void JobObserver::progress(int, const QString&) {}
void JobObserver::linkLost() {}
bool JobObserver::stopNow() {
    return false;
}
bool JobObserver::takesStop(bool stoppedInJob) {
    return stoppedInJob;
}
void JobObserver::state(JobState) {}
void JobObserver::wait(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
void JobObserver::line(const QString&) {}
void JobObserver::betweenLines() {}
