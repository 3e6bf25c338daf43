// The slot occupancy: whatever the unit answers to "E" is split by the comma-text rules and read as four
// slot flags and a count. Checked: the split loses nothing (quoting its items and splitting again gives the
// same items), and readOccupancy's verdict follows from the items alone.
#include "CommaText.h"
#include "FuzzSupport.h"
#include "SlotCommands.h"

namespace {

QByteArray quoted(const QList<QByteArray>& items) {
    QByteArray text;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i) text += ',';
        text += '"' + QByteArray(items[i]).replace("\"", "\"\"") + '"';
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));

    // The split on its own.
    const QList<QByteArray> items = splitCommaText(answer);
    for (const QByteArray& item : items)
        FUZZ_CHECK(!item.contains('\0'));
    if (!items.isEmpty()) FUZZ_CHECK(splitCommaText(quoted(items)) == items);
    FUZZ_CHECK(items.size() <= answer.size() + 1);

    // Through the device: the answer arrives after "E", CR added when the input has none.
    fuzz::ScriptedLink link;
    QByteArray sent = answer;
    if (!sent.contains('\r')) sent += '\r';
    link.driver->onWrite = [&sent](ScriptedDriver& d, const QByteArray&) { d.feed(sent); };
    std::array<bool, 4> slots{};
    const OccupancyResult r = readOccupancy(*link.usb, &slots);
    FUZZ_CHECK(r != OccupancyResult::SendFailed);
    const QByteArray& line = link.usb->ReplyText;
    FUZZ_CHECK(line.size() <= ReplyLineMax);
    if (r == OccupancyResult::Ok || r == OccupancyResult::BadList) {
        const QList<QByteArray> got = splitCommaText(line);
        FUZZ_CHECK((r == OccupancyResult::Ok) == (got.size() == 5));
        if (r == OccupancyResult::Ok)
            for (int n = 0; n < 4; ++n)
                FUZZ_CHECK(slots[size_t(n)] == (got[n] == "1"));
    } else {
        FUZZ_CHECK(r == OccupancyResult::NoAnswer && line.startsWith('X'));
    }
    return 0;
}
