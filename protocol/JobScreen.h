#pragma once
// The opening step of the jobs the owner starts: the unit is asked which screen it shows and its answer
// becomes the job's JobOutcome at its Open step. Which refusals have their own message is the job's own data,
// so that a front end only turns the outcome into its box, line or exit status.

#include "JobOutcome.h"
#include "ReplyCodes.h"

#include <QString>

class TFtdiUSB;

/// The refusals of a screen check that are told as what they are; any other answer is the wrong screen.
struct ScreenTells {
    bool busy = false;    ///< "W": the unit is busy (Busy, the busy message)
    bool timeout = false; ///< no answer in time (TimedOut)
    static constexpr ScreenTells all() { return {true, true}; }
};

/// A job's screen: the one it needs, what is told when the unit shows another, and which refusals the
/// window tells at its first check (before its question or folder) and again just before the job starts.
/// The command line tells every refusal (each has its exit status).
struct JobScreen {
    ScreenCode wanted = ScreenPhotoFrame;
    QString otherScreen;
    ScreenTells first;
    ScreenTells again;
};

/// The photo download's and the history transfer's screens.
JobScreen photoJobScreen();
JobScreen historyJobScreen();

/// An answer to the screen question as the job's outcome (step Open): Done when it is the wanted screen;
/// LinkLost for ReplyFailed; Busy (text: the busy message) and TimedOut (text: the time-out message) where
/// tells has them; otherwise WrongScreen with the job's otherScreen. An offline window passes ScreenNeither.
JobOutcome screenOutcome(int32_t answer, const JobScreen& screen, ScreenTells tells);

/// "A1" and its answer as the job's outcome; *answer (if given) gets the reader's code.
JobOutcome openAtScreen(TFtdiUSB& usb, const JobScreen& screen, ScreenTells tells, int32_t* answer = nullptr);
