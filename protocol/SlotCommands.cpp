/*
 * Builds the slot commands and turns the unit's replies into outcome values. Deleting checks the
 * screen first, then reads its reply through the shared list runner. A failed send returns early.
 */
#include "SlotCommands.h"

#include "CommaText.h"
#include "Flags.h"
#include "ReplyList.h"

OccupancyResult readOccupancy(TFtdiUSB& usb, std::array<bool, 4>* slots) {
    if (usb.SendCommand("E") != 0) return OccupancyResult::SendFailed;
    if (usb.WaitReply() == 0) return OccupancyResult::NoAnswer;
    const QList<QByteArray> items = splitCommaText(usb.ReplyText);
    // The fifth item must be there but is not read; a failure leaves slots untouched.
    if (items.size() != 5) return OccupancyResult::BadList;
    for (int n = 0; n < 4; ++n)
        (*slots)[size_t(n)] = items[n] == "1";
    return OccupancyResult::Ok;
}

ListOutcome runListCommand(TFtdiUSB& usb, const QByteArray& command,
                           const std::function<void()>& betweenLines) {
    ListOutcome r;
    AwaitingReply = 1;
    if (usb.SendCommand(command) != 0) return r;
    r.sent = true;
    const TFtdiUSB::WaitEnd end = readReplyList(
        usb,
        [&](uint8_t result) {
            // A refusal sticks while last is overwritten: results 0 then 1 set anyRefused, yet
            // deleted() holds if the list ended.
            r.anyRefused = r.anyRefused || result == 0;
            r.last = result;
        },
        betweenLines);
    r.ended = end == TFtdiUSB::WaitEnd::Line;
    return r;
}

QByteArray viewCommand(int slot, bool hasPhoto) {
    return hasPhoto ? QByteArray("V") + QByteArray::number(slot) : QByteArray("V9");
}

QByteArray deleteCommand(int slot) {
    // Deletes count from one, views from zero: slot 2 gives H3 here, V2 above.
    return QByteArray("H") + QByteArray::number(slot + 1);
}

DeletionOutcome deletePhoto(TFtdiUSB& usb, int slot, const std::function<void()>& screenChecked,
                            const std::function<void()>& betweenLines) {
    DeletionOutcome r;
    // The default end, ScreenNotAsked, reports this case.
    if (usb.SendCommand("A1") != 0) return r;
    r.screen = usb.WaitReplyCode();
    if (r.screen != ScreenPhotoFrame) {
        r.end = PhotoDeletion::WrongScreen;
        return r;
    }
    if (screenChecked) screenChecked();
    const ListOutcome list = runListCommand(usb, deleteCommand(slot), betweenLines);
    // Tested first because an unsent command also makes deleted() false.
    r.end = !list.sent       ? PhotoDeletion::NotSent
            : list.deleted() ? PhotoDeletion::Deleted
                             : PhotoDeletion::NotDeleted;
    return r;
}
