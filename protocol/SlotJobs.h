#pragma once
// The photo-slot commands as jobs ending in one JobOutcome: the occupancy ("E"), showing a slot ("V") and
// deleting one ("A1", "H"). A LinkLost without a text: a command could not be sent (the windows' USB error
// path); a TimedOut, LinkLost or Refused with a text: the unit's answer failed, was late or was a refusal,
// and the text is what the windows tell for it.

#include "JobOutcome.h"

class TFtdiUSB;

/// "E": Done with slots; DataFault (WaitRecovery) when the answer is not a list of five; otherwise SetScreen.
JobOutcome occupancyJob(TFtdiUSB& usb);

/// The view command of slot 0..3 ("V9" for an empty one); betweenLines after each line of its list.
JobOutcome showSlotJob(TFtdiUSB& usb, int slot, bool hasPhoto, JobObserver& observer);

/// Deletes the photo of slot 0..3: the unit must show its photo frame ("A1"; any other answer is
/// WrongScreen), then "H<n>" and its list. Requested once the screen is right, before "H"; betweenLines after
/// each line.
JobOutcome deleteSlotJob(TFtdiUSB& usb, int slot, JobObserver& observer);
