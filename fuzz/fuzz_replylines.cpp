// The reply readers assembling lines from whatever comes over the cable: any bytes, cut anywhere, lines of
// any length, NULs, stray LFs. Each reader's line is compared with a plain model of the framing rules:
// a line ends at CR, LF is dropped wherever it stands, the first 1000 bytes are kept, the text ends at NUL.
#include "FuzzSupport.h"
#include "ReplyList.h"

#include <algorithm>
#include <set>

namespace {

enum Kind { Code, Status, NX, Ack, Reply, List, KindCount };

QByteArray expectedLine(const QByteArray& raw) {
    QByteArray line;
    for (char c : raw)
        if (c != '\n' && line.size() < ReplyLineMax) line.append(c);
    const qsizetype nul = line.indexOf('\0');
    return nul >= 0 ? line.left(nul) : line;
}

bool allowed(Kind kind, int32_t r) {
    static const std::set<int32_t> code{1, 0, -1, -2, -3, -4, ReplyTimeout, ReplyFailed};
    static const std::set<int32_t> status{0, -1, -2, -3, -4, ReplyTimeout, ReplyFailed};
    static const std::set<int32_t> nx{0, -1, -2, ReplyTimeout, ReplyFailed};
    switch (kind) {
    case Code:
        return code.count(r) > 0;
    case Status:
        return status.count(r) > 0;
    case NX:
        return nx.count(r) > 0;
    default:
        return r == 0 || r == 1;
    }
}

int32_t runReader(TFtdiUSB& usb, Kind kind) {
    switch (kind) {
    case Code:
        return usb.WaitReplyCode();
    case Status:
        return usb.WaitReplyStatus();
    case NX:
        return usb.WaitReplyNX();
    case Ack:
        return usb.WaitAck();
    default:
        return usb.WaitReply();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the order of the readers and where the close cuts a wait short.
    const uint8_t order = data[0], closeAt = data[1];
    const QByteArray input(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    fuzz::ScriptedLink link;
    link.driver->feed(input);

    qsizetype pos = 0;
    for (int call = 0; call < 200; ++call) {
        const Kind kind = Kind((order + call * (1 + (order >> 5))) % KindCount);
        const bool closing = closeAt != 0 && call == closeAt % 16;
        ClosingFlag = closing ? 1 : 0;
        AwaitingReply = 1;
        const int before = link.driver->queued();

        if (kind == List) {
            const TFtdiUSB::WaitEnd end = readReplyList(*link.usb, {});
            if (end == TFtdiUSB::WaitEnd::Line) FUZZ_CHECK(AwaitingReply == 0 && link.usb->ReplyText == "?");
            pos = input.size() - link.driver->queued();
            if (end != TFtdiUSB::WaitEnd::Line) break;
            continue;
        }

        const int32_t result = runReader(*link.usb, kind);
        FUZZ_CHECK(allowed(kind, result));
        const TFtdiUSB::WaitEnd end = link.usb->lastWaitEnd();
        const int consumed = before - link.driver->queued();
        FUZZ_CHECK(consumed >= 0);
        const QByteArray taken = input.mid(pos, consumed);
        pos += consumed;
        const QByteArray& text = link.usb->ReplyText;
        FUZZ_CHECK(text.size() <= ReplyLineMax);
        FUZZ_CHECK(!text.contains('\r') && !text.contains('\n') && !text.contains('\0'));

        switch (end) {
        case TFtdiUSB::WaitEnd::Line: {
            // Exactly one line was taken, CR included, and nothing after it.
            FUZZ_CHECK(!taken.isEmpty() && taken.endsWith('\r') && taken.count('\r') == 1);
            FUZZ_CHECK(text == expectedLine(taken.chopped(1)));
            const QByteArray raw = taken.chopped(1);
            QByteArray kept;
            for (char c : raw)
                if (c != '\n' && kept.size() < ReplyLineMax) kept.append(c);
            const bool clears = kind == Status || kind == NX || kind == Ack || kept == "?";
            FUZZ_CHECK(AwaitingReply == (clears ? 0 : 1));
            if (kind == Ack || kind == Reply) FUZZ_CHECK(result == (kept.startsWith('X') ? 0 : 1));
            break;
        }
        case TFtdiUSB::WaitEnd::Timeout:
            // Only an empty queue times out, and a reader that times out has read everything.
            FUZZ_CHECK(link.driver->queued() == 0 && !taken.contains('\r'));
            FUZZ_CHECK(kind == Ack || kind == Reply ? result == 0 : result == ReplyTimeout);
            break;
        case TFtdiUSB::WaitEnd::Closing:
            // The close ends the wait after at most one byte.
            FUZZ_CHECK(closing && consumed <= 1);
            break;
        case TFtdiUSB::WaitEnd::Failed:
            FUZZ_CHECK(false); // the scripted device never fails here
        }
        if (end == TFtdiUSB::WaitEnd::Timeout) break;
    }
    ClosingFlag = 0;
    return 0;
}
