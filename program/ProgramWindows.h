#pragma once
// The program's windows, created in their fixed order and shut down in the reverse one. Shared by the entry
// and the user-level tests, so both start exactly the same windows.

#include "Startup.h"

#include <QList>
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

/// A room the virtual unit's panel may take: a frame rectangle, and the corner of it the panel goes to.
struct PanelRoom {
    QRect frame;
    Qt::Alignment alignment;
};

/// The rooms for the virtual unit's panel in their order: right of the main window's frame, left of it, and
/// on a screen with no room beside it the main window's photo `view` (below its menu and buttons, above its
/// status line, clear of the scroll bars; screen coordinates), where it covers none of its controls.
QList<PanelRoom> panelRooms(QRect mainFrame, QRect view, QRect available);
