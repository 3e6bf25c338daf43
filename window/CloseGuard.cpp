#include "CloseGuard.h"

#include <QTimer>

namespace {
int depth = 0;
std::function<void()> heldClose;

void releaseIfIdle() {
    if (depth > 0 || !heldClose) return;
    auto close = std::move(heldClose);
    heldClose = nullptr;
    // Queued: the guard's owner finishes its own step before the window starts closing.
    QTimer::singleShot(0, [close] { close(); });
}
} // namespace

CloseGuard::CloseGuard() {
    ++depth;
}

CloseGuard::~CloseGuard() {
    --depth;
    releaseIfIdle();
}

bool CloseGuard::active() {
    return depth > 0;
}

void CloseGuard::holdClose(std::function<void()> close) {
    heldClose = std::move(close);
    releaseIfIdle();
}

bool CloseGuard::closeHeld() {
    return bool(heldClose);
}
