#include "JobGate.h"

JobGate& JobGate::instance() {
    static JobGate gate;
    return gate;
}

void JobGate::begin(QObject* owner) {
    if (depth_++ == 0) {
        owner_ = owner;
        Q_EMIT busyChanged(true);
    }
}

void JobGate::end() {
    if (depth_ == 0) return;
    if (--depth_ == 0) {
        owner_ = nullptr;
        Q_EMIT busyChanged(false);
    }
}
