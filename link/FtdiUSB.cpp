/*
 * Sends command lines to the unit through an FtdiDriver and reads back either a text line ended by
 * CR or a block of 8192 bytes. The device has to be opened first; SendCommand then builds its line
 * in TxBuffer, and a line reader or ReadBlock takes the answer through RxBuffer. The line readers
 * share waitLine and differ in how they turn the first letter of the reply into a number. Both
 * buffers and RxQueued are globals, so a block must be used before the next exchange starts.
 */
#include "FtdiUSB.h"

#include "Clock.h"
#include "Flags.h"
#include "LinkSettings.h"
#include "WireTrace.h"

#include <algorithm>
#include <cstring>

uint8_t TxBuffer[TxBufferSize];
uint8_t RxBuffer[RxBufferSize];
int32_t RxQueued = 0;
uint8_t ShowFtErrors = 1;
TFtdiUSB* UsbDevice = nullptr;

namespace {
// How long one blocking wait may last before the reader looks at ClosingFlag again.
constexpr int kFlagCheckMs = 10;
} // namespace

// A driver handed in here is kept across every OpenDevice; with null, OpenDevice creates one from
// the settings.
TFtdiUSB::TFtdiUSB(std::unique_ptr<FtdiDriver> driver) : driver_(std::move(driver)), injected_(driver_ != nullptr) {}

TFtdiUSB::~TFtdiUSB() {
    if (open_ && driver_) driver_->close();
}

int TFtdiUSB::OpenDevice() {
    openError_.clear();
    if (open_) {
        // Reopening: drop the old handle first, as a fresh FT_Open would.
        driver_->close();
        open_ = false;
    }
    if (!injected_) {
        std::string error;
        // Created anew on each open, so a changed deviceAddress takes effect at the next one.
        driver_ = createDriver(linkSettings().deviceAddress, &error);
        if (!driver_) {
            openError_ = error;
            return -1;
        }
    }
    if (!driver_) return -1;
    if (driver_->open(0) != FT_OK) {
        openError_ = driver_->lastError();
        return -1;
    }
    // Set only after the driver has opened, so open_ implies a non-null driver_; the other methods
    // rely on that and test open_ alone.
    open_ = true;
    return 0;
}

QString TFtdiUSB::openError() const { return QString::fromStdString(openError_); }

int TFtdiUSB::CloseDevice() {
    if (!driver_ || !open_) return -1;
    if (WireTrace* trace = activeWireTrace()) trace->flush();
    // Cleared before the close, so the device counts as closed even if the driver reports an
    // error, and a second call returns -1.
    open_ = false;
    return driver_->close() == FT_OK ? 0 : -1;
}

void TFtdiUSB::GetDeviceIds(uint32_t* vendor, uint32_t* product) {
    uint32_t id = 0;
    // The id carries the vendor in its upper and the product in its lower 16 bits: 0x12345678
    // gives 0x1234 and 0x5678. A closed device or a failed query gives 0 for both.
    if (!open_ || driver_->getDeviceInfo(&id) != FT_OK) id = 0;
    *vendor = id >> 16;
    *product = id & 0xFFFF;
}

int TFtdiUSB::PurgeRx() { return open_ && driver_->purge(FT_PURGE_RX) == FT_OK ? 0 : -1; }
int TFtdiUSB::PurgeTx() { return open_ && driver_->purge(FT_PURGE_TX) == FT_OK ? 0 : -1; }

int TFtdiUSB::WriteRaw(int n) {
    if (!open_ || n < 0 || n > TxBufferSize) return -1;
    // Traced before the write, so the trace also holds bytes whose write then fails.
    if (WireTrace* trace = activeWireTrace()) trace->sent(TxBuffer, n);
    uint32_t written = 0;
    return driver_->write(TxBuffer, uint32_t(n), &written) == FT_OK ? 0 : -1;
}

// Returns the number of bytes the driver delivered, which may be below n; only that many are
// traced.
int TFtdiUSB::ReadRaw(int n) {
    if (!open_ || n < 0 || n > RxBufferSize) return -1;
    uint32_t got = 0;
    if (driver_->read(RxBuffer, uint32_t(n), &got) != FT_OK) return -1;
    if (WireTrace* trace = activeWireTrace()) trace->received(RxBuffer, int(got));
    return int(got);
}

// On failure RxQueued keeps its earlier count, so the result has to be tested before RxQueued is
// used.
int TFtdiUSB::PollRxQueue() {
    if (!open_) return -1;
    uint32_t queued = 0;
    if (driver_->getQueueStatus(&queued) != FT_OK) return -1;
    RxQueued = int32_t(queued);
    return 0;
}

void TFtdiUSB::ReportFtError(const char* name, FtStatus status) {
    static const char* const texts[] = {" - Invalid Handle...",         " - Device Not Found....",
                                        " - Device Not Opened...",      " - General IO Error...",
                                        " - Insufficient Resources...", " - Invalid Parameter ..."};
    // The texts start at status 1, so status 4 picks index 3, the general IO error. Any other
    // status leaves lastFtError_ as it was.
    if (!ShowFtErrors || status < 1 || status > 6) return;
    lastFtError_ = QString::fromLatin1(name) + QString::fromLatin1(texts[status - 1]);
}

FtStatus TFtdiUSB::SetLatency(uint8_t ms) {
    FtStatus s = open_ ? driver_->setLatencyTimer(ms) : FtStatus(FT_INVALID_HANDLE);
    if (s != FT_OK) ReportFtError("FT_SetLatencyTimer ", s);
    return s;
}

FtStatus TFtdiUSB::SetTimeouts() {
    FtStatus s = open_ ? driver_->setTimeouts(20000, 20000) : FtStatus(FT_INVALID_HANDLE);
    if (s != FT_OK) ReportFtError("FT_SetTimeouts ", s);
    return s;
}

void TFtdiUSB::WaitReadable(int timeoutMs) {
    if (open_ && timeoutMs > 0) driver_->waitReadable(timeoutMs);
}

int TFtdiUSB::SendCommand(const QByteArray& text) {
    if (text.size() > MaxCommandText) return -1;
    // Bytes left from an earlier reply would otherwise be read as the start of this command's
    // reply.
    if (!SkipRxPurge) PurgeRx();
    int n = 0;
    auto put = [&n](const char* p, int len) {
        for (int i = 0; i < len && p[i] != '\0'; ++i) TxBuffer[n++] = uint8_t(p[i]);
        return n;
    };
    // put stops at a NUL, so a NUL in the preamble leaves n short and the text is skipped. A NUL
    // in the text cuts it there: "AB\0C" goes out as A, B and the CR.
    put(CommandPreamble, CommandPreambleLength);
    // The line ends at its first NUL, wherever it stands.
    if (n == CommandPreambleLength) put(text.constData(), int(text.size()));
    TxBuffer[n] = '\r';
    return WriteRaw(n + 1);
}

int TFtdiUSB::ReadBlock() {
    // The unit sends 8192 bytes at once; a cable pull or a short block must not hang the program.
    const uint32_t start = timeGetTime();
    const uint32_t limit = uint32_t(linkSettings().replyTimeoutMs);
    for (;;) {
        // The queue is checked before the clock, so a block that is complete at the last moment is
        // still taken. The unsigned difference holds across a clock wrap: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        if (PollRxQueue() == 0 && RxQueued >= 8192) break;
        if (!open_ || timeGetTime() - start > limit) return -1;
        WaitReadable(kFlagCheckMs);
    }
    return ReadRaw(8192);
}

// Collects bytes up to a CR, then turns the first letter into the result for kind. The time limit
// runs from the call, not from the last byte, and is tested only while no bytes are queued.
int32_t TFtdiUSB::waitLine(Reader kind) {
    const uint32_t start = timeGetTime();
    const uint32_t limit = uint32_t(linkSettings().replyTimeoutMs);
    QByteArray line;
    line.reserve(ReplyLineMax);
    bool failed = false, timedOut = false, done = false, gotLine = false;
    // Bytes the last queue check counted and not yet taken: asking the device again for every byte of a line
    // costs a system call each on a tty, more than the rest of the reader.
    int32_t counted = 0;
    while (!done) {
        if (counted <= 0) {
            if (PollRxQueue() == -1) {
                failed = true;
                break;
            }
            counted = RxQueued;
        }
        if (counted <= 0) {
            const uint32_t elapsed = timeGetTime() - start;
            if (elapsed > limit) {
                timedOut = true;
                break;
            }
            // elapsed is at most limit here, so the wait is at least 1 ms and ends just past the
            // limit: with limit 500 and elapsed 495 it is 6 ms, with elapsed 100 it is 10.
            WaitReadable(int(std::min<uint32_t>(limit - elapsed + 1, kFlagCheckMs)));
        } else {
            --counted;
            if (ReadRaw(1) == -1) {
                failed = true;
                break;
            }
            const uint8_t b = RxBuffer[0];
            if (b == '\n') {
                // dropped wherever it stands
            } else if (b == '\r') {
                const int nul = int(line.indexOf('\0'));
                // Set only by a finished line; after a timeout, failure or closing the previous
                // text remains.
                ReplyText = nul >= 0 ? line.left(nul) : line;
                const bool question = line == "?";
                // Code and Reply leave AwaitingReply alone unless the whole line is "?".
                if (kind == Reader::Status || kind == Reader::NX || kind == Reader::Ack || question)
                    AwaitingReply = 0;
                done = gotLine = true;
            } else if (line.size() < ReplyLineMax) {
                line.append(char(b)); // an over-long line keeps its first 1000 bytes
            }
        }
        if (ClosingFlag == 1) done = true;
    }

    // A line finished in the same pass in which ClosingFlag was seen still counts as Line.
    lastWaitEnd_ = timedOut ? WaitEnd::Timeout
                   : failed ? WaitEnd::Failed
                   : gotLine ? WaitEnd::Line
                            : WaitEnd::Closing;
    const char first = line.isEmpty() ? '\0' : line.at(0);
    int32_t result = 0;
    switch (kind) {
    case Reader::Code:
    case Reader::Status:
    case Reader::NX:
        if (timedOut) {
            result = ReplyTimeout;
            break;
        }
        // A known first letter below replaces this value, even when the read failed after that
        // letter. Other letters and an empty line keep it.
        result = failed ? ReplyFailed : 0;
        if (kind == Reader::Code) {
            switch (first) {
            case 'D': result = 1; break;
            case 'P': result = 0; break;
            case 'X': result = -1; break;
            case 'W': result = -2; break;
            case 'E': result = -3; break;
            case 'S': result = -4; break;
            default: break;
            }
        } else if (kind == Reader::Status) {
            switch (first) {
            case 'X': result = -1; break;
            case 'W': result = -2; break;
            case 'E': result = -3; break;
            case 'S': result = -4; break;
            default: break;
            }
        } else {
            // X is -2 here, because N takes the -1 that X has in the Code and Status readers.
            if (first == 'N') result = -1;
            else if (first == 'X') result = -2;
        }
        break;
    case Reader::Ack:
    // An empty line, or an end by ClosingFlag without a leading X, also gives 1; lastWaitEnd_
    // tells these cases apart.
    case Reader::Reply: result = (timedOut || failed || first == 'X') ? 0 : 1; break;
    }
    // Wipes the whole buffer, including a block from ReadBlock that has not been copied out yet.
    std::memset(RxBuffer, 0, sizeof RxBuffer);
    return result;
}

int32_t TFtdiUSB::WaitReplyCode() { return waitLine(Reader::Code); }
int32_t TFtdiUSB::WaitReplyStatus() { return waitLine(Reader::Status); }
int32_t TFtdiUSB::WaitReplyNX() { return waitLine(Reader::NX); }
uint8_t TFtdiUSB::WaitAck() { return uint8_t(waitLine(Reader::Ack)); }
uint8_t TFtdiUSB::WaitReply() { return uint8_t(waitLine(Reader::Reply)); }
