#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGPIPE for the command line. The first one stops the job in progress the way
// the window's stop button does (StopRequested); the verb then sends its closing commands, the session "K",
// and the program ends with 128 + the signal. A second one ends the program at once, after giving the
// device up. The signals are taken by a thread of their own, never by a handler that interrupts the link
// halfway through a call.

class TFtdiUSB;

/// Blocks the four signals in the calling thread, and so in every thread started after it, and starts the
/// thread that takes them. Call first in main, before anything else starts a thread.
void installCliInterrupts();

/// The first interrupting signal (0 while none came).
int cliInterruptSignal();

/// An interruption the program notices itself: standard output or error is a pipe nobody reads any more
/// (the signal for it is not delivered while blocked; the write fails instead).
void noteCliInterrupt(int signal);

/// Forgets an interruption: tests run several command lines in one process.
void resetCliInterrupts();

/// The device a second signal gives up before the program ends; null once it is closed. Closing and the
/// second signal exclude each other, so the device is never given up while it is being closed.
void setInterruptibleDevice(TFtdiUSB* usb);
/// Closes the device registered with setInterruptibleDevice, unless a second signal is giving it up.
void closeInterruptibleDevice();

/// Whether a signal came: what ends the wait for a user's file that is being read (loadPicture's abandon).
inline bool stopsReadingFile() {
    return cliInterruptSignal() != 0;
}

/// The exit status of an interrupted run: 128 + the signal.
constexpr int interruptExitStatus(int signal) {
    return 128 + signal;
}
