#pragma once
// The single-instance lock named after "ORV TRUVAK9", in the user's runtime folder.

#include <QLockFile>
#include <QString>
#include <memory>

class SingleInstance {
public:
    /// Tries to take the lock; false when another copy holds it, or (with *refusal set) when something other
    /// than a regular file lies at the lock's name: a FIFO would hang the look at a stale lock, a link would
    /// send it elsewhere, so neither is ever opened.
    bool acquire(QString* refusal = nullptr);
    QString lockPath() const;

private:
    std::unique_ptr<QLockFile> lock_;
};
