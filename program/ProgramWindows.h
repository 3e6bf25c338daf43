#pragma once
// The program's windows, created in their fixed order and shut down in the reverse one. Shared by the entry
// and the user-level tests, so both start exactly the same windows.

#include "Startup.h"

#include <QRect>

class TfrmMain;
class TfrmtoolMain;
class UnitPanel;

class ProgramWindows {
public:
    ProgramWindows() = default;
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    /// Main window (it opens the unit), tool window, the virtual unit's panel when on it, splash. False when
    /// the unit's identity was wrong: the program then ends without further windows.
    bool create(const StartOptions& options);

    TfrmMain* main = nullptr;
    TfrmtoolMain* tool = nullptr;
    UnitPanel* panel = nullptr; ///< only on the in-process virtual unit
};

/// Where a window of frame size `size` goes: right of `beside` when there is room, else as far right as fits,
/// always inside `available` (shrunk to it when larger).
QRect placeBeside(QSize size, QRect beside, QRect available);
