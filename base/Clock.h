#pragma once
// The millisecond clock and the short waits of the program.

#include <cstdint>

/// A 32-bit millisecond steady clock that wraps like the Windows one; compare with unsigned subtraction.
uint32_t timeGetTime();

/// Returns after at least ms milliseconds; sleeps instead of spinning. Runs no events.
void WaitMs(uint32_t ms);
