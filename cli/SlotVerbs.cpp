// slots, show, delete: the photo slots, through the same procedures as the main window.
#include "Messages.h"
#include "SlotCommands.h"
#include "Verbs.h"

namespace {

const QString kSetPhoto = QStringLiteral("本体画面を「フォトフレーム」に設定してください");
const QString kWaitRecovery = QStringLiteral("通信が復帰するまでお待ちください");

// Reads the occupancy; ExitDone with *slots filled, otherwise the message written and the status returned.
int occupancy(CliSession& session, std::array<bool, 4>* slots) {
    switch (readOccupancy(session.usb(), slots)) {
    case OccupancyResult::Ok: return ExitDone;
    case OccupancyResult::SendFailed: return session.usbError();
    case OccupancyResult::NoAnswer: session.message(msg::SetScreen); return ExitRefused;
    case OccupancyResult::BadList: session.message(kWaitRecovery); return ExitRefused;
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
    if (shown.viewRefused()) {
        session.message(kSetPhoto);
        return ExitRefused;
    }
    return ExitDone;
}

int verbDelete(CliSession& session, const QStringList& args) {
    const int slot = parseSlot(args.value(0)).value_or(0);
    if (slot < 1 || slot > 4) {
        session.message(QStringLiteral("SLOT must be 1 to 4"));
        return ExitUsage;
    }
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    int32_t code = 0;
    if (const int rc = session.queryMode(true, &code); rc != ExitDone) return rc;
    if (code != 0) {
        session.message(kSetPhoto);
        return ExitRefused;
    }
    const ListOutcome outcome = runListCommand(session.usb(), deleteCommand(slot - 1));
    if (!outcome.sent) return session.usbError();
    if (!outcome.deleted()) {
        session.message(kSetPhoto);
        return ExitRefused;
    }
    std::array<bool, 4> slots{};
    if (const int rc = occupancy(session, &slots); rc != ExitDone) return rc;
    printOccupancy(session, slots);
    return ExitDone;
}
