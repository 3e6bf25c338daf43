#pragma once
// Serves a virtual unit on a pseudo-terminal: what a client writes to the slave side reaches the unit, what
// the unit answers is written back. The slave is raw (no echo, no line editing) and stays open here, so the
// pty does not hang up between two clients. Waits block in poll(); answers go out as soon as they exist.

#include "SimBackend.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

class VirtualUnit;

class PtyServer {
public:
    explicit PtyServer(VirtualUnit& unit, SimLinkModel model = {});
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    /// Creates the pty; false with *error set when it cannot.
    bool open(QString* error);
    QString slavePath() const { return slavePath_; }
    /// What to pass to --device: "tty:/dev/pts/N?vid=0x0403&pid=0x6001" with the unit's identity.
    QString address() const;

    /// Runs until stop(). Call on one thread.
    void serve();
    /// Ends serve(); safe from any thread and from a signal handler.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Piece {
        Clock::time_point at;
        QByteArray bytes;
    };

    void fromUnit(const QByteArray& bytes);
    void flushOut();
    void pullCable();
    int pollTimeoutMs();

    VirtualUnit& unit_;
    const SimLinkModel model_;
    int master_ = -1, slave_ = -1;
    int wake_[2] = {-1, -1};
    QString slavePath_;
    std::atomic<bool> stopping_{false};
    std::mutex outMutex_;
    std::deque<Piece> out_; ///< the unit's answers, on their way to the client
    std::deque<Piece> in_;  ///< the client's bytes, on their way to the unit (link model)
    Clock::time_point upFree_{}, downFree_{};
};
