// slots, show, delete: the photo slots, through the same procedures as the main window.
#include "Messages.h"
#include "SlotJobs.h"
#include "Verbs.h"

namespace {

// The table of the slot verbs: a job's outcome as an exit status, its text told where there is one.
int status(CliSession& session, const JobOutcome& out) {
    switch (out.end) {
    case JobEnd::Done:
        return ExitDone;
    case JobEnd::TimedOut:
        return session.timedOut();
    case JobEnd::LinkLost:
        return session.usbError();
    default:
        session.message(out.text);
        return ExitRefused;
    }
}

// Reads the occupancy; ExitDone with *slots filled, otherwise the message written and the status returned.
int occupancy(CliSession& session, std::array<bool, 4>* slots) {
    const JobOutcome out = occupancyJob(session.usb());
    if (out.slots) *slots = *out.slots;
    return status(session, out);
}

void printOccupancy(CliSession& session, const std::array<bool, 4>& slots) {
    for (int n = 0; n < 4; ++n)
        session.print(QStringLiteral("%1 %2").arg(n + 1).arg(slots[size_t(n)] ? "photo" : "empty"));
}

} // namespace

int verbSlots(CliSession& session, const QStringList&) {
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    std::array<bool, 4> slots{};
    if (const int rc = occupancy(session, &slots); rc != ExitDone) return rc;
    printOccupancy(session, slots);
    return ExitDone;
}

int verbShow(CliSession& session, const QStringList& args) {
    const int slot = parseSlot(args.value(0)).value_or(0);
    if (slot < 1 || slot > 4) {
        session.message(QStringLiteral("SLOT must be 1 to 4"));
        return ExitUsage;
    }
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    std::array<bool, 4> slots{};
    if (const int rc = occupancy(session, &slots); rc != ExitDone) return rc;
    JobObserver quiet;
    return status(session, showSlotJob(session.usb(), slot - 1, slots[size_t(slot - 1)], quiet));
}

int verbDelete(CliSession& session, const QStringList& args) {
    const int slot = parseSlot(args.value(0)).value_or(0);
    if (slot < 1 || slot > 4) {
        session.message(QStringLiteral("SLOT must be 1 to 4"));
        return ExitUsage;
    }
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    JobObserver quiet;
    if (const int rc = status(session, deleteSlotJob(session.usb(), slot - 1, quiet)); rc != ExitDone)
        return rc;
    std::array<bool, 4> slots{};
    if (const int rc = occupancy(session, &slots); rc != ExitDone) return rc;
    printOccupancy(session, slots);
    return ExitDone;
}
