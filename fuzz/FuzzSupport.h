#pragma once
// Helpers the fuzz targets share: a scripted device with shrunk waits, a picture file in memory, and a
// check that reports a broken promise as a crash (libFuzzer keeps the input that caused it).

#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #cond);                  \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace fuzz {

/// An open device over a scripted driver; the reply time-out is 0, so a reader that runs out of bytes
/// ends within a millisecond instead of waiting 20 s.
struct ScriptedLink {
    ScriptedDriver* driver;
    std::unique_ptr<TFtdiUSB> usb;

    ScriptedLink() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 0;
        auto d = std::make_unique<ScriptedDriver>();
        driver = d.get();
        usb = std::make_unique<TFtdiUSB>(std::move(d));
        usb->OpenDevice();
        UsbDevice = usb.get();
    }
    ~ScriptedLink() { UsbDevice = nullptr; }
};

/// The input as a file that the loaders can open by name: an anonymous memory file, reached through
/// /proc/self/fd (no disk, nothing left behind).
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("fuzz-input", 0)) {}
    ~MemoryFile() {
        if (fd_ >= 0) close(fd_);
    }
    bool set(const uint8_t* data, size_t size) {
        if (fd_ < 0 || ftruncate(fd_, 0) != 0) return false;
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, off_t(done));
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(fd_); }

private:
    int fd_;
};

} // namespace fuzz
