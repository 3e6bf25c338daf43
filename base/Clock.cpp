#include "Clock.h"

#include "LinkSettings.h"

#include <chrono>
#include <thread>

uint32_t timeGetTime() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return uint32_t(uint64_t(ms)) + linkSettings().clockOffsetMs;
}

void WaitMs(uint32_t ms) {
    const uint32_t start = timeGetTime();
    for (;;) {
        const uint32_t elapsed = timeGetTime() - start;
        if (elapsed >= ms) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms - elapsed));
    }
}
