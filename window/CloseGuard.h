#pragma once
// No close runs inside another wait: while any guard lives (a job on the UI thread, a wait that runs
// events, a modal box), a close request is held and delivered once the last guard ends.

#include <functional>

class CloseGuard {
public:
    CloseGuard();
    ~CloseGuard();
    CloseGuard(const CloseGuard&) = delete;
    CloseGuard& operator=(const CloseGuard&) = delete;

    /// True while some guard lives.
    static bool active();
    /// Holds a close: run once the last guard ends (or at once, queued, when none lives).
    static void holdClose(std::function<void()> close);
    /// Whether a close is being held.
    static bool closeHeld();
};
