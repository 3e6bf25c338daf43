#include "WireTrace.h"

#include "LinkSettings.h"
#include "SystemReason.h"

#include <QDateTime>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longest text record; a binary block is summarised after this many bytes' worth of hex when not "=all".
constexpr int kSummaryBytes = 16;
// Received bytes that never end in LF (a capture's screen data) are written in records of at most this.
constexpr size_t kLongestPending = 256;

std::atomic<WireTrace*> current{nullptr};
std::unique_ptr<WireTrace> owned;

uint64_t nowMicros() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

bool printable(const uint8_t* bytes, int n) {
    for (int i = 0; i < n; ++i)
        if ((bytes[i] < 0x20 || bytes[i] > 0x7E) && bytes[i] != '\r' && bytes[i] != '\n') return false;
    return true;
}

void appendHex(std::string& out, const uint8_t* bytes, int n) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
}

} // namespace

std::unique_ptr<WireTrace> WireTrace::open(const QString& fileAndMode, const QString& header,
                                           QString* error) {
    QString path = fileAndMode;
    const bool all = path.endsWith(QLatin1String("=all"));
    if (all) path.chop(4);
    if (path.isEmpty()) {
        *error = QStringLiteral("no trace file named");
        return nullptr;
    }
    // O_NONBLOCK: opening a FIFO without a reader (or a device that waits for a carrier) must not hang the
    // program; whatever opened is then refused unless it is a regular file or a terminal.
    // O_NOFOLLOW: a link planted at the name is never appended through; only a link to a terminal
    // (/dev/stderr) is followed, and then only to a terminal.
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(name.constData(), flags | O_CREAT | O_NOFOLLOW, 0644);
    bool linked = false;
    if (fd < 0 && errno == ELOOP) {
        linked = true;
        fd = ::open(name.constData(), flags);
    }
    const int openError = errno;
    const QString notAFile =
        QStringLiteral("トレースファイル「%1」は通常のファイルでも端末でもないため使いません").arg(path);
    if (fd < 0) {
        // ENXIO: a FIFO that nobody reads (or a device without its driver).
        *error = openError == ENXIO || linked ? notAFile
                                              : QStringLiteral("トレースファイル「%1」に書き込めません（%2）")
                                                    .arg(path, systemReason(openError));
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(linked ? ::isatty(fd) : S_ISREG(st.st_mode) || ::isatty(fd))) {
        ::close(fd);
        *error = notAFile;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); // writes wait as on any file
    std::FILE* f = ::fdopen(fd, "a");
    if (!f) {
        ::close(fd);
        *error = QStringLiteral("トレースファイル「%1」に書き込めません").arg(path);
        return nullptr;
    }
    std::unique_ptr<WireTrace> t(new WireTrace);
    t->file_ = f;
    t->path_ = QFile::encodeName(path).toStdString();
    t->program_ = header.section(QLatin1Char(' '), 0, 0).toStdString();
    t->complete_ = all;
    const QByteArray line = (QStringLiteral("# ") + header +
                             QStringLiteral(", %1, started %2\n")
                                 .arg(all ? QStringLiteral("complete") : QStringLiteral("blocks summarised"))
                                 .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)))
                                .toUtf8();
    t->put(line.constData());
    return t;
}

WireTrace::~WireTrace() {
    flush();
    if (file_) std::fclose(file_);
}

void WireTrace::write(const Record& r) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(r.bytes.data());
    const int n = int(r.bytes.size());
    std::string line = std::to_string(r.micros) + ' ' + r.arrow + ' ' + std::to_string(n) + ' ';
    if (!r.stream && printable(bytes, n)) {
        for (const char c : r.bytes) {
            if (c == '\r')
                line += "\\r";
            else if (c == '\n')
                line += "\\n";
            else if (c == '\\')
                line += "\\\\";
            else
                line += c;
        }
    } else if (complete_ || n <= kSummaryBytes) {
        line += "hex ";
        appendHex(line, bytes, n);
    } else {
        // A block of a stream: enough to tell blocks apart and to see that they were all there.
        uint32_t sum = 2166136261u; // FNV-1a
        for (int i = 0; i < n; ++i)
            sum = (sum ^ bytes[i]) * 16777619u;
        line += "block hex ";
        appendHex(line, bytes, 8);
        char tail[32];
        std::snprintf(tail, sizeof tail, " ... fnv1a %08x", sum);
        line += tail;
    }
    line += '\n';
    put(line.c_str());
}

void WireTrace::put(const char* text) {
    if (failed_) return;
    // Flushed at once: a trace is wanted most after a hang or a crash.
    if (std::fputs(text, file_) >= 0 && std::fflush(file_) == 0) return;
    // A full disk or a terminal gone: said once, and the trace ends there rather than going on with holes.
    failed_ = true;
    std::fprintf(stderr, "%s: cannot write the trace file %s (%s); the trace ends here\n", program_.c_str(),
                 path_.c_str(), std::strerror(errno));
}

void WireTrace::writeHeld() {
    for (const Record& r : held_)
        write(r);
    held_.clear();
}

// Writes a record, or holds it behind a reply line that waits for its LF.
void WireTrace::emit(Record r) {
    if (held_.empty()) {
        write(r);
        return;
    }
    held_.push_back(std::move(r));
    if (held_.size() > 8) writeHeld(); // no LF is coming
}

void WireTrace::endPending() {
    if (pending_.empty()) return;
    const bool line = printable(reinterpret_cast<const uint8_t*>(pending_.data()), int(pending_.size())) &&
                      (pending_.back() == '\r' || pending_.back() == '\n');
    emit({pendingSince_, "<-", std::move(pending_), !line});
    pending_.clear();
}

void WireTrace::sent(const uint8_t* bytes, int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    endPending();
    // A command line begins with the preamble (a few drawing commands may come without it: a printable
    // line ending in CR); everything else the program writes is stream data.
    const std::string text(reinterpret_cast<const char*>(bytes), size_t(n));
    const bool command =
        text.rfind(CommandPreamble, 0) == 0 || (n > 0 && printable(bytes, n) && text.back() == '\r');
    emit({nowMicros(), "->", text, !command});
}

void WireTrace::received(const uint8_t* bytes, int n) {
    if (n <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (n == 1 && bytes[0] == '\n' && pending_.empty() && !held_.empty()) {
        held_.front().bytes += '\n'; // the held line is complete
        writeHeld();
        return;
    }
    writeHeld();
    if (pending_.empty()) pendingSince_ = nowMicros();
    pending_.append(reinterpret_cast<const char*>(bytes), size_t(n));
    if (n == 1 && pending_.back() == '\r') {
        held_.push_back({pendingSince_, "<-", std::move(pending_), false});
        pending_.clear();
    } else if (n > 1 || pending_.back() == '\n' || pending_.size() >= kLongestPending) {
        endPending();
    }
}

void WireTrace::flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    endPending();
    writeHeld();
}

void WireTrace::note(const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    endPending();
    writeHeld();
    QByteArray line = QByteArray::number(qulonglong(nowMicros())) + " # " + text.toUtf8();
    line.replace('\n', ' ');
    std::fputs((line + '\n').constData(), file_);
    std::fflush(file_);
}

WireTrace* activeWireTrace() {
    return current.load(std::memory_order_relaxed);
}

bool startWireTrace(const QString& fileAndMode, const QString& program, const QString& device,
                    QString* error) {
    const QString chosen = fileAndMode.isEmpty() ? qEnvironmentVariable("KESTROVA_TRACE") : fileAndMode;
    if (chosen.isEmpty()) return true;
    stopWireTrace();
    owned = WireTrace::open(
        chosen, QStringLiteral("%1 %2, device %3").arg(program, QStringLiteral(KESTROVA_VERSION), device),
        error);
    current = owned.get();
    return owned != nullptr;
}

void stopWireTrace() {
    current = nullptr;
    owned.reset();
}
