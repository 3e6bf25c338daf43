#pragma once
// A worker's hand-over to the UI thread: run a step there and wait until it has run.

#include <functional>

class QObject;

/// Runs step on context's thread (the UI thread) and returns once it has run, like a blocking queued call.
/// The wait is a mutex and condition variable of our own instead of Qt's semaphore, so the thread checker
/// sees the order too: what the worker wrote before comes before the step, what the step wrote comes
/// before the return. Returns as well when the call is dropped unrun because context is gone.
/// Never call it from context's own thread (it would wait for itself).
void runOnUiThread(QObject* context, const std::function<void()>& step);
