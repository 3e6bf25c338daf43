#pragma once
// What a verb works with: the unit's link, opened and checked as the main window does, the output
// channels and the progress bar. Closing sends "K" and closes the device, as the program's close does.

#include "Cli.h"
#include "FtdiUSB.h"
#include "JobScreen.h"
#include "ProgressPrinter.h"

#include <memory>
#include <string>

class CliSession {
public:
    CliSession(const CliOutput& io, std::string deviceAddress);
    ~CliSession(); ///< closes the unit if a verb left it open

    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    /// A result line on standard output.
    void print(const QString& line);
    /// A message line on standard error (ends a progress bar's line first).
    void message(const QString& line);
    ProgressPrinter& progress() { return progress_; }

    /// Opens the device and checks its identity. ExitDone when the unit is accepted (UsbDevice is set);
    /// otherwise the message is written and the exit status returned.
    int openUnit();
    TFtdiUSB& usb() { return *usb_; }
    bool isOpen() const { return accepted_; }

    /// Asks the screen mode with "A0" (second false) or "A1", as the main window does. ExitDone with *code
    /// the reader's code (1 D, 0 P, -1 X, -2 W, -3 E, -4 S) when the unit answered; a USB failure or a
    /// time-out writes its message and returns ExitDevice.
    int queryMode(bool second, int32_t* code);

    /// The opening of a job: the unit opened and its screen asked ("A1"), every refusal told as what it is.
    /// ExitDone when it shows the job's screen; otherwise its message written and ExitRefused (busy, another
    /// screen) or ExitDevice (time-out, USB failure).
    int openForJob(const JobScreen& screen);

    /// The USB-error message; returns ExitDevice.
    int usbError();
    /// The time-out message; returns ExitDevice.
    int timedOut();
    /// A photo download's end as an exit status: Done ExitDone, time-out and lost link ExitDevice, anything
    /// else ExitRefused; the outcome's text written (for a time-out or lost link after its own message).
    int photoExit(const JobOutcome& out);

    /// "K" and close, once.
    void closeUnit();

    /// The job was interrupted (a signal, or nobody reads the output any more): it stops as the window's
    /// stop does, and the run ends with interruptExitStatus() once the unit is closed.
    bool interrupted() const;
    /// The job's outcome is settled (the history files are written or not): from now on, output that nobody
    /// reads any more is dropped without interrupting the run, so that the outcome decides the exit status.
    void outcomeSettled() { outcomeSettled_ = true; }

private:
    void write(QIODevice* device, const QString& line);

    CliOutput io_;
    std::string address_;
    ProgressPrinter progress_;
    std::unique_ptr<TFtdiUSB> usb_;
    bool accepted_ = false;
    bool outGone_ = false, errGone_ = false;
    bool outcomeSettled_ = false;
};
