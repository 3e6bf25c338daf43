#include "UiThread.h"

#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// One lock for every hand-over: it exists before any worker does, so taking it is never the first touch of
// something another thread has just made. Few workers wait at a time; each checks its own flag.
std::mutex handoffMutex;
std::condition_variable handoffRan;

struct Handoff {
    bool done = false; ///< under handoffMutex
};

// Lives in the queued call and dies with it, on the UI thread: after the step, or unrun when Qt drops the
// call.
struct Release {
    explicit Release(std::shared_ptr<Handoff> h) : handoff(std::move(h)) {}
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;
    ~Release() {
        std::lock_guard lock(handoffMutex);
        handoff->done = true;
        handoffRan.notify_all();
    }
    std::shared_ptr<Handoff> handoff;
};

} // namespace

void runOnUiThread(QObject* context, const std::function<void()>& step) {
    auto handoff = std::make_shared<Handoff>();
    auto release = std::make_shared<Release>(handoff);
    {
        std::lock_guard lock(handoffMutex); // publishes the worker's writes to the step below
    }
    QMetaObject::invokeMethod(
        context,
        [release = std::move(release), &step] {
            { std::lock_guard lock(handoffMutex); }
            step();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(handoffMutex);
    handoffRan.wait(lock, [&handoff] { return handoff->done; });
}
