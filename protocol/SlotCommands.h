#pragma once
// The photo-slot commands without widgets: occupancy ("E"), showing a slot ("V0".."V3", "V9") and deleting
// ("H1".."H4"), each read as the unit answers it. The main window and the command-line front end share them.

#include "FtdiUSB.h"

#include <array>
#include <functional>

enum class OccupancyResult {
    Ok,         ///< slots holds the unit's answer
    SendFailed, ///< "E" could not be sent
    NoAnswer,   ///< time-out, failure or a refusal ("X"): the unit is on neither working screen
    BadList,    ///< the answer is not a list of exactly five items
};

/// Sends "E" and reads the occupancy: slot n holds a photo when item n + 1 is exactly "1".
OccupancyResult readOccupancy(TFtdiUSB& usb, std::array<bool, 4>* slots);

struct ListOutcome {
    bool sent = false;       ///< false: the command could not be sent
    bool ended = false;      ///< the list ended with "?" (false: the unit stopped answering)
    bool anyRefused = false; ///< some line was refused ("X")
    uint8_t last = 0;        ///< WaitReply's result for the last line read
    /// A view counts as refused when a line was refused or the list never ended.
    bool viewRefused() const { return anyRefused || !ended; }
    /// A delete succeeded when its list ended on a line that was taken.
    bool deleted() const { return ended && last == 1; }
};

/// Sets AwaitingReply, sends a command answered by a reply list, reads it up to "?" (betweenLines runs after
/// each line, e.g. to let the window process events).
ListOutcome runListCommand(TFtdiUSB& usb, const QByteArray& command,
                           const std::function<void()>& betweenLines = {});

/// The view command of slot 0..3 ("V0".."V3"), or "V9" for an empty one.
QByteArray viewCommand(int slot, bool hasPhoto);
/// The delete command of slot 0..3 ("H1".."H4").
QByteArray deleteCommand(int slot);

/// How deleting a slot's photo ended.
enum class PhotoDeletion {
    Deleted,
    ScreenNotAsked, ///< "A1" could not be sent
    WrongScreen,    ///< the unit answered "A1" with anything but its photo-frame screen (see screen)
    NotSent,        ///< "H<n>" could not be sent
    NotDeleted,     ///< the unit refused or did not end the list
};
struct DeletionOutcome {
    PhotoDeletion end = PhotoDeletion::ScreenNotAsked;
    int32_t screen = ReplyFailed; ///< the answer to "A1"
};

/// Deletes the photo of slot 0..3: the unit must show its photo-frame screen ("A1"), then "H<n>" and its
/// reply list. screenChecked runs once the screen is right, before "H"; betweenLines after each line.
DeletionOutcome deletePhoto(TFtdiUSB& usb, int slot, const std::function<void()>& screenChecked = {},
                            const std::function<void()>& betweenLines = {});
