#pragma once
// TFtdiUSB: the device link. Raw operations over the driver, command framing and the five reply readers.
// The buffers are process-wide: one party talks to the unit at a time.

#include "DeviceDriver.h"
#include "ReplyCodes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

constexpr int TxBufferSize = 32768;
constexpr int RxBufferSize = 64000;
constexpr int ReplyLineMax = 1000;
constexpr int MaxCommandText = TxBufferSize - 1 - 18; // 32749

extern uint8_t TxBuffer[TxBufferSize];
extern uint8_t RxBuffer[RxBufferSize];
extern int32_t RxQueued;

class TFtdiUSB {
public:
    /// Without a driver the device is created from linkSettings().deviceAddress at OpenDevice.
    explicit TFtdiUSB(std::unique_ptr<DeviceDriver> driver = nullptr);
    ~TFtdiUSB();

    QByteArray ReplyText; ///< last complete reply line, bytes as received (no CR, no LF, cut at NUL)

    // Device access, 0 / -1 unless said otherwise.
    int OpenDevice();
    int CloseDevice();
    void GetDeviceIds(uint32_t* vendor, uint32_t* product);
    int PurgeRx();
    int PurgeTx();
    int WriteRaw(int n);
    int ReadRaw(int n); ///< bytes read, or -1
    int PollRxQueue();
    FtStatus SetLatency(uint8_t ms);
    FtStatus SetTimeouts();
    bool isOpen() const { return open_; }

    /// Why the last OpenDevice failed (no device, device in use, bad address); empty otherwise.
    QString openError() const;

    // Framing and replies.
    int SendCommand(const QByteArray& text);
    int ReadBlock();
    int32_t WaitReplyCode();
    int32_t WaitReplyStatus();
    int32_t WaitReplyNX();
    uint8_t WaitAck();
    uint8_t WaitReply();

    /// How the last reader wait ended: a complete line, the time-out, a device failure, or ClosingFlag.
    enum class WaitEnd { Line, Timeout, Failed, Closing };
    WaitEnd lastWaitEnd() const { return lastWaitEnd_; }
    /// The last reader's line as it came (without CR and LF, not cut at NUL; what was collected when the wait
    /// ended without a CR): for a report of exactly what the unit said.
    const QByteArray& lastLine() const { return lastLine_; }

    /// Not a D2XX call: blocks on the device until bytes may be waiting (at most timeoutMs).
    void WaitReadable(int timeoutMs);

    /// Whether the unit may still be sending: something it answers was written since the last reader took a
    /// complete line, or that reader ended without one. Past a complete answer only its LF can follow, and
    /// the closing "DN" and "DM" have no answer.
    bool unitMaySend() const { return answerPending_ || lastWaitEnd_ != WaitEnd::Line; }

    DeviceDriver* driver() const { return driver_.get(); }

private:
    enum class Reader { Code, Status, NX, Ack, Reply };
    int32_t waitLine(Reader kind);
    /// Reads one reply line (without its CR) until CR, the time-out, a failure or ClosingFlag.
    WaitEnd readLine(QByteArray& line);
    /// Moves what the backend holds, up to a line's CR and at most upTo bytes, into RxBuffer at once; 0 when
    /// the bytes are to be read one at a time (a wire trace, a close, a backend without its own buffer).
    int takeHeld(int upTo);
    /// Notes a failed setting call with the driver's status text in the wire trace (never shown to the
    /// owner).
    void ReportFtError(const char* name, FtStatus status);

    std::unique_ptr<DeviceDriver> driver_;
    bool injected_ = false;
    bool open_ = false;
    std::string openError_;
    WaitEnd lastWaitEnd_ = WaitEnd::Line;
    bool answerPending_ = false; ///< a write the unit answers since the last reader ended
    QByteArray lastLine_;
};

/// The single instance; created by the main window (or the command-line front end).
extern TFtdiUSB* UsbDevice;
