#pragma once
// The single-instance lock named after "ORV TRUVAK9", in the user's runtime folder.

#include <QLockFile>
#include <memory>

class SingleInstance {
public:
    /// Tries to take the lock; false when another copy holds it.
    bool acquire();
    QString lockPath() const;

private:
    std::unique_ptr<QLockFile> lock_;
};
