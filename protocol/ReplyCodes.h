#pragma once
// What the reply readers return, by name. The screen codes are the unit's answers to "A0"/"A1" (and to the
// history requests); the N/X codes answer a photo announcement. Plain enums with a fixed type: the readers
// return int32_t, and callers compare it with these names, never with bare numbers.

#include <cstdint>

/// WaitReplyCode / WaitReplyStatus: which screen the unit shows, or why it cannot say.
enum ScreenCode : int32_t {
    ScreenDataTransfer = 1, ///< "D": the measurement-data-transfer screen
    ScreenPhotoFrame = 0,   ///< "P" (or any other line): the photo-frame screen
    ScreenNeither = -1,     ///< "X": neither working screen
    ScreenBusy = -2,        ///< "W": the unit is busy
    ScreenUnitError = -3,   ///< "E": the unit is in its error state
    ScreenUnitDemo = -4,    ///< "S": the unit is in demo mode
};

/// WaitReplyNX: the answer to a photo announcement ("D1".."D5").
enum AnnounceCode : int32_t {
    AnnounceReady = 0,        ///< any other line: the unit takes the pixels
    AnnounceWrongScreen = -1, ///< "N": not on the photo-frame screen
    AnnounceRefused = -2,     ///< "X"
};

/// Every reader that returns int32_t: the wait ended without a line.
enum ReplyCode : int32_t {
    ReplyPlainLine = 0, ///< WaitReplyStatus: a line without a status letter (a history record)
    ReplyTimeout = -8,  ///< no complete line within linkSettings().replyTimeoutMs
    ReplyFailed = -9,   ///< the queue or a read failed (also: the command could not be sent)
};
