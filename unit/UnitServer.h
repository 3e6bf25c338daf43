#pragma once
// Serves a virtual unit outside this process, on a pseudo-terminal or on a unix socket: what the client
// writes reaches the unit, what the unit answers is written back. Waits block in poll(); answers go out as
// soon as they exist.
//   pty:    the slave is raw (no echo, no line editing) and stays open here, so the pty does not hang up
//           between two clients; a pulled cable closes both ends, and plugging it in again (the fault
//           cleared) opens a new pty, most often at the same address. A client that ends while it holds the
//           tty exclusively (TIOCEXCL) does not lock out the next one: its close clears the exclusive mode.
//   socket: one connection at a time is the cable (QEMU's usb-serial chardev connects here); a pulled cable
//           closes the connection, and the next connection plugs the cable in again.

#include "SimBackend.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

class VirtualUnit;

class UnitServer {
public:
    explicit UnitServer(VirtualUnit& unit, SimLinkModel model = {});
    ~UnitServer();
    UnitServer(const UnitServer&) = delete;
    UnitServer& operator=(const UnitServer&) = delete;

    /// Creates the pty; false with *error set when it cannot.
    bool openPty(QString* error);
    /// Listens on a unix stream socket at path, for this user only. An old socket there is replaced;
    /// anything else at path is left alone and refused.
    bool listenUnix(const QString& path, QString* error);

    /// The pty's slave path or the socket's path.
    QString endpoint() const { return endpoint_; }
    /// What the client passes on: "tty:/dev/pts/N?vid=0x0403&pid=0x6001" with the unit's identity for a pty,
    /// "socket:PATH" for a socket.
    QString address() const;
    /// Called on the serving thread each time a client connects to the socket (the cable is plugged in).
    void setPlugInHook(std::function<void()> hook) { plugIn_ = std::move(hook); }
    /// Called on the serving thread with the new address when the pty's cable is plugged in again.
    void setAddressHook(std::function<void(const QString&)> hook) { addressChanged_ = std::move(hook); }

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
    void closeLink();
    void dropInFlight(); ///< bytes on their way in either direction
    void accept();
    bool openPtyPair(QString* error);
    void plugPtyInAgain();
    void clientClosed();
    void readLink(std::vector<char>& buf);
    /// How long the next poll may sleep; pendingOut: bytes already due wait for POLLOUT instead.
    int pollTimeoutMs(Clock::time_point now, bool pendingOut);

    VirtualUnit& unit_;
    const SimLinkModel model_;
    int link_ = -1;   ///< the pty's master or the connected socket
    int slave_ = -1;  ///< pty only
    int listen_ = -1; ///< socket only
    int closes_ = -1; ///< pty only: inotify on the slave, tells when a client closes it
    bool pty_ = false;
    int wake_[2] = {-1, -1};
    QString endpoint_;
    std::function<void()> plugIn_;
    std::function<void(const QString&)> addressChanged_;
    std::atomic<bool> stopping_{false};
    std::mutex outMutex_;
    std::deque<Piece> out_; ///< the unit's answers, on their way to the client
    std::deque<Piece> in_;  ///< the client's bytes, on their way to the unit (link model)
    Clock::time_point upFree_{}, downFree_{};
};
