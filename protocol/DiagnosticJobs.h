#pragma once
// The development tool's hardware checks, read-outs and buffer dump as jobs ending in one JobOutcome, over
// the procedures of Diagnostics.h. Each clears AwaitingReply when it ends: a list the unit left unfinished
// must not keep the main window's photo view from the mouse.

#include "Diagnostics.h"
#include "JobOutcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class TFtdiUSB;

/// One command, its answer read as reading says: line gets every line to show (the unit's, unchanged, or
/// what is shown for a missing answer), betweenLines after each line of a list when eventsBetweenLines. Done
/// when the last wait ended with a line (or nothing was to be read); TimedOut or LinkLost (step Run) when
/// the unit stopped answering.
JobOutcome diagnosticJob(TFtdiUSB& usb, const QByteArray& command, DiagReading reading, JobObserver& observer,
                         bool eventsBetweenLines = false);

/// The buffer dump into folder (dumpBuffer): line gets the "XA" lines. Done (text: the file written);
/// LinkLost (Open: "XB" or "XA" not sent); TimedOut (Run: the block or the list cut short, no file);
/// FileError (Close: the file could not be written). The text of a failure is the user's message.
JobOutcome dumpJob(TFtdiUSB& usb, const QString& folder, JobObserver& observer, const QDateTime& now = {});

/// Any one command line, its answer read up to "?": line gets each line as the unit sent it. Done when the
/// list ended, or when lines came and then the wait ran out (a one-line answer has no "?"); LinkLost (Open)
/// when it could not be sent; TimedOut or LinkLost (Run) when nothing came or the link failed.
JobOutcome commandJob(TFtdiUSB& usb, const QByteArray& command, JobObserver& observer);
