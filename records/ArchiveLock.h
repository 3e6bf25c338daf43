#pragma once
// The archive's writer lock: an advisory lock (flock) on a regular file in the archive folder. The kernel
// lets it go when its holder ends, however it ends, so a killed merge never blocks the next; the file's text
// (process and host) only says who holds it. Widget-free.

#include <QString>
#include <functional>

class ArchiveLock {
public:
    ArchiveLock() = default;
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;
    ~ArchiveLock() { release(); }

    enum Outcome { Taken, Busy, Refused, Interrupted };
    /// Takes the lock of folder, waiting for another holder up to waitMs; interrupted() is asked every few
    /// milliseconds while it waits and ends the wait at once. Busy and Refused leave a message in *error
    /// (who holds it; why the file cannot be a lock, naming it). *notice gets a line when the file named a
    /// holder that has gone (taken over).
    Outcome take(const QString& folder, int waitMs, const std::function<bool()>& interrupted, QString* error,
                 QString* notice);
    /// Empties the file's text and lets go.
    void release();

    static QString fileName() { return QStringLiteral(".kestrova-archive.lock"); }

private:
    int fd_ = -1;
};
