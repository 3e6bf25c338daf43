#pragma once
// The firmware model behind VirtualUnit: reads command lines and streams byte by byte and answers them.
// Not locked: VirtualUnit holds the lock around every call.

#include "Canvas.h"
#include "ScreenMode.h"
#include "UnitFaults.h"
#include "UnitHistory.h"

#include <QByteArray>
#include <QStringList>
#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <vector>

class UnitCore {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int DefaultStreamTimeoutMs = 5000;
    static constexpr int ReceivedLinesKept = 50000; ///< older command lines are dropped from the log
    static constexpr int EventsKept = 2000;
    static constexpr int MaxLine = 32768; ///< a longer line is dropped up to its CR
    static constexpr uint16_t WrongProductId = 0x6015;

    UnitCore();

    // Link side.
    void receive(const uint8_t* data, size_t n, Clock::time_point now);
    /// When the stream, capture or partial line under way times out; none when nothing waits.
    std::optional<Clock::time_point> deadline() const;
    /// Handles a time-out whose deadline has passed.
    void expire(Clock::time_point now);
    QByteArray takeOutput();
    std::vector<QByteArray> takeNewLines();

    // Screen and mode.
    void setMode(ScreenMode mode);
    void redrawModeScreen();

    // Faults.
    void injectFault(UnitFault fault, int param);
    void clearFaults();
    bool hasFault(UnitFault fault) const { return faults_.count(fault) != 0; }
    uint32_t deviceId() const;

    // State, read by VirtualUnit under its lock.
    ScreenMode mode = ScreenMode::PhotoFrame;
    Canvas screen;
    std::array<QByteArray, 6> photos; ///< index 1..4 slots, 5 the demo picture; empty when none
    std::array<QByteArray, 33> flash; ///< parts 0..32; empty until written
    QByteArray font;
    bool fontWritten = false;
    UnitHistory history;
    uint16_t vendorId, productId;
    int streamTimeoutMs = DefaultStreamTimeoutMs;
    bool cablePulled = false;
    bool stalled = false;
    std::deque<QByteArray> received; ///< command texts without preamble
    qint64 receivedTotal = 0;        ///< lines ever received (the deque keeps the last ones)
    QStringList events;              ///< what the unit did, for the panel and failing tests
    qint64 eventsTotal = 0;
    int shownSlot = 0; ///< photo on the photo-frame screen (0 none, 1..5)
    int errorCode = 0;

private:
    enum class Input { Line, Skip, Stream };
    enum class StreamKind { Photo, Part, IconSet, Font };
    struct Stream {
        StreamKind kind;
        int target = 0;
        int total = 0, received = 0;
        int blockStart = 0, blockSize = 0, laterBlockSize = 0;
        int blocks = 0;      ///< full blocks taken
        int probedAt = -1;   ///< block start whose first bytes were found not to be a command line
        bool failed = false; ///< a block was refused: nothing is stored
        QByteArray data;
    };
    struct Capture {
        QByteArray data;
        int sent = 0;
    };

    void consume(uint8_t b);
    void lineByte(uint8_t b);
    void streamByte(uint8_t b);
    void handleLine(const QByteArray& raw);
    void record(const QByteArray& text);
    void event(const QString& text);
    bool countdownStops();

    // Answers.
    void reply(const QByteArray& line);
    void replyList(const QList<QByteArray>& lines); ///< the lines, then "?"
    void sendRaw(const QByteArray& bytes);

    // Streams and capture.
    void startStream(StreamKind kind, int target, int total, int firstBlock, int block);
    void blockDone();
    void finishStream();
    void abandonStream(const QString& why, bool tellPc);
    void sendPiece();

    // Commands (UnitCommands.cpp).
    void execute(const QByteArray& text);
    bool executeSlotCommand(const QByteArray& text);
    bool executeFlashCommand(const QByteArray& text);
    bool executeDiagnostic(const QByteArray& text);
    void historyRecord(int slot);
    void storeTestPhoto(int slot);

    // Drawing (UnitDrawing.cpp).
    bool executeDrawing(const QByteArray& text);
    void drawPart(int part, const QRect& cell, int x, int y, const QByteArray& label);

    // Screens and texts (UnitScreens.cpp).
    void showPhoto(int slot);
    void drawBanner(const QByteArray& title, uint16_t bg, const QByteArray& subtitle);
    /// The lines of a diagnostic read-out (the closing "?" is added by the caller); nullopt if not one.
    std::optional<QList<QByteArray>> diagnosticLines(const QByteArray& command) const;

    Input input_ = Input::Line;
    QByteArray line_, probe_;
    std::optional<Stream> stream_;
    std::optional<Capture> capture_;
    QByteArray pendingPhoto_;
    int pendingSlot_ = 0;
    Clock::time_point lastInput_{};
    QByteArray out_;
    std::vector<QByteArray> newLines_;
    QByteArray lastBytes_; ///< the last DumpBlock bytes received: the buffer "XB" dumps
    std::map<UnitFault, int> faults_;
    int repliesSent_ = 0;
    std::map<UnitFault, int> replyFaultAt_; ///< reply number a one-shot reply fault applies to
};
