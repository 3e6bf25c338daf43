#pragma once
// A wait that keeps the windows painted: timers and paint events run, user input is held back.

/// Waits ms milliseconds with the windows painted but user input held back, under the busy pointer.
void waitPainted(int ms);
