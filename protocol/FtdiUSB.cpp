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
TFtdiUSB* UsbDevice = nullptr;

namespace {
// How long one blocking wait may last before the reader looks at ClosingFlag again.
constexpr int kFlagCheckMs = 10;
// RxBuffer bytes that reads have written since the readers last zeroed it: clearing all 64000 bytes after
// every reply line cost more than the rest of a transfer. The start of the buffer is always cleared too
// (a reply line's worth), whoever put something there.
int rxWritten = 0;
constexpr int kAlwaysCleared = 1024;
constexpr int kReplyLineRoom = 128;
} // namespace

TFtdiUSB::TFtdiUSB(std::unique_ptr<DeviceDriver> driver)
    : driver_(std::move(driver)), injected_(driver_ != nullptr) {}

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
    open_ = true;
    return 0;
}

QString TFtdiUSB::openError() const {
    return QString::fromStdString(openError_);
}

int TFtdiUSB::CloseDevice() {
    if (!driver_ || !open_) return -1;
    if (WireTrace* trace = activeWireTrace()) trace->flush();
    open_ = false;
    return driver_->close() == FT_OK ? 0 : -1;
}

void TFtdiUSB::GetDeviceIds(uint32_t* vendor, uint32_t* product) {
    uint32_t id = 0;
    if (!open_ || driver_->getDeviceInfo(&id) != FT_OK) id = 0;
    *vendor = id >> 16;
    *product = id & 0xFFFF;
}

int TFtdiUSB::PurgeRx() {
    return open_ && driver_->purge(FT_PURGE_RX) == FT_OK ? 0 : -1;
}
int TFtdiUSB::PurgeTx() {
    return open_ && driver_->purge(FT_PURGE_TX) == FT_OK ? 0 : -1;
}

int TFtdiUSB::WriteRaw(int n) {
    if (!open_ || n < 0 || n > TxBufferSize) return -1;
    if (WireTrace* trace = activeWireTrace()) trace->sent(TxBuffer, n);
    answerPending_ = true;
    uint32_t written = 0;
    return driver_->write(TxBuffer, uint32_t(n), &written) == FT_OK ? 0 : -1;
}

int TFtdiUSB::ReadRaw(int n) {
    if (!open_ || n < 0 || n > RxBufferSize) return -1;
    uint32_t got = 0;
    const FtStatus status = driver_->read(RxBuffer, uint32_t(n), &got);
    // A failed read may have left anything in the part it was given.
    rxWritten = std::max(rxWritten, status == FT_OK ? int(std::min<uint32_t>(got, uint32_t(n))) : n);
    if (status != FT_OK) return -1;
    if (WireTrace* trace = activeWireTrace()) trace->received(RxBuffer, int(got));
    return int(got);
}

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
    if (status < 1 || status > 6) return;
    if (WireTrace* trace = activeWireTrace())
        trace->note(QString::fromLatin1(name) + QString::fromLatin1(texts[status - 1]));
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
    if (!SkipRxPurge) PurgeRx();
    int n = 0;
    auto put = [&n](const char* p, int len) {
        for (int i = 0; i < len && p[i] != '\0'; ++i)
            TxBuffer[n++] = uint8_t(p[i]);
        return n;
    };
    put(CommandPreamble, CommandPreambleLength);
    // The line ends at its first NUL, wherever it stands.
    if (n == CommandPreambleLength) put(text.constData(), int(text.size()));
    TxBuffer[n] = '\r';
    const bool pending = answerPending_;
    const int result = WriteRaw(n + 1);
    // The closing commands have no answer: the unit says nothing more after them than it owed before.
    if (text == "DN" || text == "DM") answerPending_ = pending;
    return result;
}

int TFtdiUSB::ReadBlock() {
    // The unit sends 8192 bytes at once; a cable pull or a short block must not hang the program.
    const uint32_t start = timeGetTime();
    const uint32_t limit = uint32_t(linkSettings().replyTimeoutMs);
    for (;;) {
        if (PollRxQueue() == 0 && RxQueued >= 8192) break;
        if (!open_ || timeGetTime() - start > limit) return -1;
        WaitReadable(kFlagCheckMs);
    }
    return ReadRaw(8192);
}

int TFtdiUSB::takeHeld(int upTo) {
    // The wire trace records a reply as it is read, byte by byte; and a close already asked for ends the
    // line at its next byte, as the byte reads do.
    if (!open_ || ClosingFlag == 1 || activeWireTrace()) return 0;
    const uint32_t n = driver_->takeHeldThrough(RxBuffer, uint32_t(std::min(upTo, RxBufferSize)), '\r');
    rxWritten = std::max(rxWritten, int(n));
    return int(n);
}

TFtdiUSB::WaitEnd TFtdiUSB::readLine(QByteArray& line) {
    const uint32_t start = timeGetTime();
    const uint32_t limit = uint32_t(linkSettings().replyTimeoutMs);
    // Room for a record line as the unit sends it; a longer one grows (a stored record keeps only this).
    line.reserve(kReplyLineRoom);
    // Bytes the last queue check counted and not yet taken: asking the device again for every byte of a line
    // costs a system call each on a tty, more than the rest of the reader.
    int32_t counted = 0;
    for (;;) {
        if (counted <= 0) {
            if (PollRxQueue() == -1) return WaitEnd::Failed;
            counted = RxQueued;
        }
        if (counted <= 0) {
            const uint32_t elapsed = timeGetTime() - start;
            if (elapsed > limit) return WaitEnd::Timeout;
            WaitReadable(int(std::min<uint32_t>(limit - elapsed + 1, kFlagCheckMs)));
        } else if (const int held = takeHeld(counted); held > 0) {
            counted -= held;
            // A CR can only be the last byte taken. The rest goes in by runs between LFs, kept to the
            // first ReplyLineMax bytes as byte by byte.
            const bool ended = RxBuffer[held - 1] == '\r';
            const char* p = reinterpret_cast<const char*>(RxBuffer);
            const char* const end = p + held - (ended ? 1 : 0);
            while (p < end) {
                const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
                const char* stop = lf ? lf : end;
                line.append(
                    p, std::min<qsizetype>(stop - p, std::max<qsizetype>(ReplyLineMax - line.size(), 0)));
                p = lf ? lf + 1 : end;
            }
            if (ended) return WaitEnd::Line;
        } else {
            --counted;
            if (ReadRaw(1) == -1) return WaitEnd::Failed;
            const uint8_t b = RxBuffer[0];
            if (b == '\r') return WaitEnd::Line;
            // LF is dropped wherever it stands; an over-long line keeps its first 1000 bytes.
            if (b != '\n' && line.size() < ReplyLineMax) line.append(char(b));
        }
        if (ClosingFlag == 1) return WaitEnd::Closing;
    }
}

namespace {
// The readers' tables: the code a line gets by its first character.
struct Letter {
    char first;
    int32_t code;
};
constexpr Letter kCodeLetters[] = {{'D', ScreenDataTransfer}, {'P', ScreenPhotoFrame}, {'X', ScreenNeither},
                                   {'W', ScreenBusy},         {'E', ScreenUnitError},  {'S', ScreenUnitDemo}};
constexpr Letter kStatusLetters[] = {
    {'X', ScreenNeither}, {'W', ScreenBusy}, {'E', ScreenUnitError}, {'S', ScreenUnitDemo}};
constexpr Letter kAnnounceLetters[] = {{'N', AnnounceWrongScreen}, {'X', AnnounceRefused}};

template <size_t N> const Letter* findLetter(const Letter (&table)[N], char first) {
    for (const Letter& l : table)
        if (l.first == first) return &l;
    return nullptr;
}
} // namespace

int32_t TFtdiUSB::waitLine(Reader kind) {
    QByteArray line;
    lastWaitEnd_ = readLine(line);
    if (lastWaitEnd_ == WaitEnd::Line) {
        const int nul = int(line.indexOf('\0'));
        ReplyText = nul >= 0 ? line.left(nul) : line;
        if (kind == Reader::Status || kind == Reader::NX || kind == Reader::Ack || line == "?")
            AwaitingReply = 0;
    }
    std::memset(RxBuffer, 0, size_t(std::max(rxWritten, kAlwaysCleared)));
    rxWritten = 0;
    answerPending_ = false;
    lastLine_ = line; // shared, not copied

    const char first = line.isEmpty() ? '\0' : line.at(0);
    const bool timedOut = lastWaitEnd_ == WaitEnd::Timeout, failed = lastWaitEnd_ == WaitEnd::Failed;
    if (kind == Reader::Ack || kind == Reader::Reply) return (timedOut || failed || first == 'X') ? 0 : 1;
    if (timedOut) return ReplyTimeout;
    const Letter* letter = kind == Reader::Code     ? findLetter(kCodeLetters, first)
                           : kind == Reader::Status ? findLetter(kStatusLetters, first)
                                                    : findLetter(kAnnounceLetters, first);
    // A letter already collected counts even when the read then failed.
    if (letter) return letter->code;
    return failed ? ReplyFailed : 0;
}

int32_t TFtdiUSB::WaitReplyCode() {
    return waitLine(Reader::Code);
}
int32_t TFtdiUSB::WaitReplyStatus() {
    return waitLine(Reader::Status);
}
int32_t TFtdiUSB::WaitReplyNX() {
    return waitLine(Reader::NX);
}
uint8_t TFtdiUSB::WaitAck() {
    return uint8_t(waitLine(Reader::Ack));
}
uint8_t TFtdiUSB::WaitReply() {
    return uint8_t(waitLine(Reader::Reply));
}
