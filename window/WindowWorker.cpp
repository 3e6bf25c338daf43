#include "WindowWorker.h"

#include "CloseGuard.h"
#include "Flags.h"
#include "JobGate.h"
#include "UiThread.h"

WindowWorker::WindowWorker(QObject* window) : window_(window) {
    TransferRunning = 1;
    StopRequested = 0;
    JobGate::instance().begin(window);
    connect(this, &QThread::finished, window, [this] {
        closeGuard_.reset();
        JobGate::instance().end();
        deleteLater();
    });
}

WindowWorker::~WindowWorker() = default;

void WindowWorker::startUnlessSuspended(bool createSuspended) {
    if (!createSuspended) start(QThread::LowestPriority);
}

void WindowWorker::onUi(const std::function<void()>& step) {
    runOnUiThread(window_, step);
}

void WindowWorker::holdClose() {
    closeGuard_ = std::make_unique<CloseGuard>();
}

void WindowWorker::endTransfer() {
    TransferRunning = 0;
    StopRequested = 1;
}
