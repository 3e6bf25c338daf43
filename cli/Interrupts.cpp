#include "Interrupts.h"

#include "Flags.h"
#include "FtdiUSB.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> firstSignal{0};
std::mutex deviceMutex;
TFtdiUSB* device = nullptr; // guarded by deviceMutex

sigset_t interruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&set, s);
    return set;
}

void say(const char* text) {
    // Standard error may be gone as well; nothing more to do about it.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
}

[[noreturn]] void endNow(int signal) {
    deviceMutex.lock(); // never released: a close in progress finishes first, then nothing touches the device
    if (device && device->driver()) device->driver()->releaseNow();
    say("kestrova-cli: 中断しました (2 度目のシグナル)\n");
    ::_exit(interruptExitStatus(signal));
}

void takeSignals(sigset_t set) {
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        int none = 0;
        if (!firstSignal.compare_exchange_strong(none, signal)) endNow(signal);
        StopRequested = 1;
        if (signal != SIGPIPE) say("kestrova-cli: 中断しています。本体との処理を閉じてから終了します\n");
    }
}

} // namespace

void installCliInterrupts() {
    static std::once_flag once;
    std::call_once(once, [] {
        const sigset_t set = interruptSignals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread(takeSignals, set).detach();
    });
}

int cliInterruptSignal() {
    return firstSignal.load();
}

void noteCliInterrupt(int signal) {
    int none = 0;
    if (firstSignal.compare_exchange_strong(none, signal)) StopRequested = 1;
}

void resetCliInterrupts() {
    firstSignal = 0;
}

void setInterruptibleDevice(TFtdiUSB* usb) {
    std::lock_guard<std::mutex> lock(deviceMutex);
    device = usb;
}

void closeInterruptibleDevice() {
    std::lock_guard<std::mutex> lock(deviceMutex);
    if (!device) return;
    device->CloseDevice();
    device = nullptr;
}
