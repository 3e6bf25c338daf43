#pragma once
// The wire trace: every exchange with the device appended to a file, for a bug report from a real unit.
// Off unless KESTROVA_TRACE or --trace names a file; when off it costs one pointer test per device read or
// write. Each record is one line:
//
//   <monotonic µs> <-> or <-- > <byte count> <bytes>
//
// or "<monotonic µs> # text" for a note of the program's own (note()).
//
// "->" is what the program sends to the unit, "<-" what the unit sends back (the same in the virtual unit's
// own trace, so that both sides line up by time). The bytes are shown as text when they are printable, with
// CR and LF written \r and \n (and a backslash \\), otherwise as hex. Blocks of a pixel, font or screen
// stream (anything sent that is not a command line, anything read in bulk that is not a line) are
// summarised (count, first bytes, a checksum) unless the trace was asked for "=all", then shown in hex.

#include <QString>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class WireTrace {
public:
    /// fileAndMode: the trace file's name, with "=all" after it to record binary blocks completely. header:
    /// the first line (program, version, device; its first word names the program in messages). Null with
    /// *error when the file cannot be opened for appending or is neither a regular file nor a terminal (a
    /// FIFO, a socket or another device is refused at once, never waited on). A write that fails later is
    /// reported once on standard error, and the trace stops.
    static std::unique_ptr<WireTrace> open(const QString& fileAndMode, const QString& header, QString* error);
    ~WireTrace();

    /// Bytes the program sent to the unit.
    void sent(const uint8_t* bytes, int n);
    /// Bytes the unit sent to the program. A reply line read byte by byte becomes one record at its LF.
    void received(const uint8_t* bytes, int n);
    /// Writes out a partly received record.
    void flush();
    /// A line of the program's own: "<monotonic µs> # text" (what a decoder or the system said about a
    /// file the owner was told about in the program's own words).
    void note(const QString& text);

    bool complete() const { return complete_; }

private:
    WireTrace() = default;
    struct Record {
        uint64_t micros;
        const char* arrow;
        std::string bytes;
        bool stream; ///< pixel, font or screen data, not a command or reply line
    };
    void write(const Record& r);
    void put(const char* text);
    void emit(Record r);
    void endPending();
    void writeHeld();

    std::mutex mutex_; // the window's worker and the UI thread take turns on the device
    std::FILE* file_ = nullptr;
    bool complete_ = false;
    bool failed_ = false; // a write failed: reported, nothing more is written
    std::string path_;    // for the report of a failed write
    std::string program_;
    std::string pending_;       // received bytes of a line not yet complete
    uint64_t pendingSince_ = 0; // when the first of them came
    // A reply line is read up to its CR; its LF is taken by the next read, after the program's next command.
    // The line and what follows it are held until that LF joins it, so that a line stays one record.
    std::vector<Record> held_;
};

/// The process's trace, or null when off. The link's device calls record through it.
WireTrace* activeWireTrace();

/// Starts the process's trace from fileAndMode (--trace), or from KESTROVA_TRACE when fileAndMode is empty;
/// nothing when both are empty. program names the program in the header line. False with *error when the file
/// cannot be opened (the program says so and goes on without a trace).
bool startWireTrace(const QString& fileAndMode, const QString& program, const QString& device,
                    QString* error);

/// Ends the process's trace (writes what is pending). Safe to call when none runs.
void stopWireTrace();
