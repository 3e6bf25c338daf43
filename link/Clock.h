#pragma once
// The millisecond clock and the short waits of the program.

#include <cstdint>

/// A 32-bit millisecond steady clock that wraps like the Windows one; compare with unsigned subtraction.
uint32_t timeGetTime();

/// For tests: shifts timeGetTime() so that a wrap can be provoked.
void setClockOffsetForTest(uint32_t offset);

/// Returns after at least ms milliseconds; sleeps instead of spinning. Runs no events.
void WaitMs(uint32_t ms);
