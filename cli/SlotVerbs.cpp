// slots, show, delete: the photo slots, through the same procedures as the main window.
#include "Messages.h"
#include "SlotCommands.h"
#include "Verbs.h"

namespace {

// Reads the occupancy; ExitDone with *slots filled, otherwise the message written and the status returned.
int occupancy(CliSession& session, std::array<bool, 4>* slots) {
    switch (readOccupancy(session.usb(), slots)) {
    case OccupancyResult::Ok:
        return ExitDone;
    case OccupancyResult::SendFailed:
        return session.usbError();
    case OccupancyResult::NoAnswer:
        return session.refusedOrLost(msg::SetScreen);
    case OccupancyResult::BadList:
        session.message(msg::WaitRecovery);
        return ExitRefused;
    }
    return ExitDevice;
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
    const ListOutcome shown = runListCommand(session.usb(), viewCommand(slot - 1, slots[size_t(slot - 1)]));
    if (!shown.sent) return session.usbError();
    if (shown.viewRefused()) return session.refusedOrLost(msg::SetPhotoScreen);
    return ExitDone;
}

int verbDelete(CliSession& session, const QStringList& args) {
    const int slot = parseSlot(args.value(0)).value_or(0);
    if (slot < 1 || slot > 4) {
        session.message(QStringLiteral("SLOT must be 1 to 4"));
        return ExitUsage;
    }
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    const DeletionOutcome outcome = deletePhoto(session.usb(), slot - 1);
    switch (outcome.end) {
    case PhotoDeletion::Deleted:
        break;
    case PhotoDeletion::ScreenNotAsked:
    case PhotoDeletion::NotSent:
        return session.usbError();
    case PhotoDeletion::WrongScreen:
        // A reader that failed or waited out is told as such; any answer is the wrong screen.
        if (outcome.screen == ReplyTimeout) return session.timedOut();
        if (outcome.screen == ReplyFailed) return session.usbError();
        session.message(msg::SetPhotoScreen);
        return ExitRefused;
    case PhotoDeletion::NotDeleted:
        return session.refusedOrLost(msg::SetPhotoScreen);
    }
    std::array<bool, 4> slots{};
    if (const int rc = occupancy(session, &slots); rc != ExitDone) return rc;
    printOccupancy(session, slots);
    return ExitDone;
}
