#pragma once
// The screen capture as one job ending in one JobOutcome: the header, "Q", the screen and the file. The
// front ends only turn its outcome into a box, a memo line or an exit status.

#include "JobOutcome.h"

#include <QString>

class TFtdiUSB;

/// The capture into fileName behind the header of headerPath. The observer hears Requested once "Q" went
/// out, progress (the percent truncated, its text "%.0f") every 62000 bytes, betweenLines after each "K",
/// Received before the file is written; its stopNow ends the capture without another "K" and without
/// touching the file.
/// Ends Done (text: the done message), FileError (Open: no header, nothing sent; Close: the file; text:
/// which and why), TimedOut, LinkLost (Open: "Q" not sent) or Stopped.
JobOutcome runCapture(TFtdiUSB& usb, const QString& headerPath, const QString& fileName,
                      JobObserver& observer);
