// Transfers against their floors: the photo download, the history transfer and the screen capture, each run
// by the program and by a minimal client (plain POSIX calls on the pseudo-terminal, the same exchanges)
// against the same kestrova-unit in the same run, best of N each, alternating. Also the CPU a reply wait
// costs while the unit is silent. Prints Markdown table rows:
//   | measure | Kestrova | floor | ratio | CPU of wall |
//   bench_transfer [--runs N] [--latency-ms MS] [--byte-rate BYTES]
// The programs are found beside this one in the build tree (../unit/kestrova-unit, ../cli/kestrova-cli).
#include "Backends.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "HistoryArchive.h"
#include "HistoryTransfer.h"
#include "LinkSettings.h"
#include "OpenSequence.h"
#include "PhotoUpload.h"
#include "Protocol.h"
#include "ReplyList.h"
#include "ScreenCapture.h"
#include "SharedFlags.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Each transfer is measured three ways in turn: the floor client, the command-line program and the
// procedure called directly, each in its own forked child so that wait4 can charge its CPU time
// separately. All three talk to one unit process per transfer, and Best keeps the fastest
// successful run for the table row. The fork also keeps the flags and link settings that the
// procedures change out of the parent, which opens a link itself only in the final silent wait.
// This limit bounds each single wait for bytes in the floor client, not a whole reply or transfer.
constexpr int kFloorReplyMs = 20000;

// The defaults describe a run that failed: ok stays false and wallMs negative unless the child was
// started and reaped.
struct Sample {
    double wallMs = -1;
    double cpuMs = 0;
    bool ok = false;
};

// User and system time together, in milliseconds: 1 s and 250000 us make 1000 + 250 = 1250.
double cpuMs(const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Runs body in a child process and measures it as a whole: wall time from fork to exit, the child's CPU.
Sample inChild(const std::function<int()>& body) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    // _exit skips the exit handlers and the stdio flush, so rows still buffered in the parent's
    // stdout are not printed a second time by the child.
    if (pid == 0) _exit(body());
    Sample s;
    int status = 0;
    rusage u{};
    // wait4 rather than waitpid, because it also hands back the resource use of this one child;
    // getrusage for children would add up all runs so far.
    if (pid < 0 || wait4(pid, &status, 0, &u) != pid) return s;
    s.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    s.cpuMs = cpuMs(u);
    // A child killed by a signal counts as failed, as does any exit status other than 0, including
    // the 127 of a program that could not be executed.
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return s;
}

// Runs a program and measures it the same way.
Sample program(const QString& path, const QStringList& args) {
    // The strings must be complete before argv takes pointers into them, since a growing vector
    // may move them. The child works on its own copy of this memory after the fork.
    std::vector<std::string> words{path.toStdString()};
    for (const QString& a : args)
        words.push_back(a.toStdString());
    return inChild([&words] {
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        // The program's own output is discarded so that it does not mix with the table rows.
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // execv returns only when it fails, so reaching the next line means the program did not
        // start.
        execv(argv[0], argv.data());
        return 127;
    });
}

// ---- the minimal client: what any program must do at least, with nothing of ours ----

class Floor {
public:
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal. A
    // failed open shows up in ok(), which the callers test before their first command.
    explicit Floor(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {}
    ~Floor() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // Sends the preamble, the text and a closing CR in one buffer. It does not wait for a reply; a
    // caller that expects one calls line() or raw() next.
    bool command(const char* text) {
        std::string line = CommandPreamble;
        line += text;
        line += '\r';
        return put(line.data(), line.size());
    }
    // write may accept only part of the data, so the loop moves on by what was taken: of 256 bytes
    // with 100 accepted, the next call offers 156. An interrupted call is repeated; any other
    // error ends it.
    bool put(const void* data, size_t n) {
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            const ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= size_t(w);
        }
        return true;
    }
    /// One reply line (CR ends it, LF dropped); false on time-out or a failed link.
    bool line(std::string* out = nullptr) {
        std::string l;
        for (;;) {
            // Bytes that arrived behind the CR stay in the buffer between begin_ and end_ for the
            // next line() or raw(), so two replies read in one go are both delivered.
            while (begin_ < end_) {
                const char c = buf_[begin_++];
                if (c == '\r') {
                    if (out) *out = l;
                    return true;
                }
                if (c != '\n') l += c;
            }
            if (!fill()) return false;
        }
    }
    /// Up to n raw bytes, as they come.
    ssize_t raw(char* to, size_t n) {
        // Buffered bytes go out first and the link is read only when none are left, so a result
        // shorter than n is normal and the caller has to loop.
        if (begin_ == end_ && !fill()) return -1;
        const size_t k = std::min(n, end_ - begin_);
        std::memcpy(to, buf_ + begin_, k);
        begin_ += k;
        return ssize_t(k);
    }

private:
    // Overwrites the buffer from its start, so it may be called only once begin_ has reached end_;
    // otherwise unread bytes would be lost. A time-out, a poll error and a closed link all give
    // false.
    bool fill() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kFloorReplyMs) <= 0 || !(p.revents & POLLIN)) return false;
        const ssize_t r = ::read(fd_, buf_, sizeof buf_);
        if (r <= 0) return false;
        begin_ = 0;
        end_ = size_t(r);
        return true;
    }
    int fd_;
    char buf_[4096];
    size_t begin_ = 0, end_ = 0;
};

// Same exchange as procedurePhoto, with a made-up pattern for pixels. The reply to A1 must be P,
// where floorHistory needs D, so the unit has to be in the matching mode before the run.
int floorPhoto(const std::string& tty) {
    Floor f(tty);
    std::string reply;
    if (!f.ok() || !f.command("A1") || !f.line(&reply) || reply != "P") return 1;
    if (!f.command("D1") || !f.line(&reply)) return 1;
    std::vector<uint8_t> block(256);
    for (int b = 0; b < proto::PhotoWidth * proto::PhotoHeight / proto::PhotoBlockPixels; ++b) {
        // The pattern shifts by one from block to block and wraps at 256: block 1 starts with 1
        // and its last byte, 1 + 255, becomes 0.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = uint8_t(b + i);
        // Each block waits for its OK before the next is sent, so the link's delay is paid once
        // per block.
        if (!f.put(block.data(), block.size()) || !f.line(&reply) || reply != "OK") return 1;
    }
    if (!f.command("A0") || !f.line() || !f.command("DN") || !f.command("K")) return 1;
    return 0;
}

int floorHistory(const std::string& tty) {
    Floor f(tty);
    std::string reply;
    if (!f.ok() || !f.command("A1") || !f.line(&reply) || reply != "D") return 1;
    for (int slot = 0; slot < proto::HistorySlots; ++slot) {
        char text[8];
        // Three upper-case hex digits: slot 10 is asked for as N00A. With the terminating zero
        // that takes 5 of the 8 characters.
        std::snprintf(text, sizeof text, "N%.3X", unsigned(slot));
        if (!f.command(text) || !f.line(&reply) || reply.empty() || reply[0] == 'X') return 1;
    }
    if (!f.command("A0") || !f.line() || !f.command("DM") || !f.command("K")) return 1;
    return 0;
}

int floorCapture(const std::string& tty) {
    Floor f(tty);
    if (!f.ok() || !f.command("Q")) return 1;
    std::vector<char> screen(proto::ScreenBytes);
    int total = 0;
    while (total < proto::ScreenBytes) {
        const ssize_t n = f.raw(screen.data() + total, size_t(proto::ScreenBytes - total));
        if (n <= 0) return 1;
        total += int(n);
        // The K goes out only when the total stands exactly on a piece boundary; a read that ends
        // inside a piece just goes round for the rest.
        if (total % proto::CapturePiece == 0 && !f.command("K")) return 1;
    }
    return f.command("K") ? 0 : 1;
}

// ---- the program ----

QString beside(const QString& relative) {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../" + relative);
}

// The procedures in-process on the tty backend, with the exchanges around them as the front end has them but
// without its process start and picture loading: the program's own cost per exchange.
bool openHere(TFtdiUSB& usb, const std::string& address) {
    resetSharedFlags();
    linkSettings().deviceAddress = address;
    if (openUnitDevice(usb) != OpenOutcome::Accepted) return false;
    UsbDevice = &usb;
    return true;
}

int procedurePhoto(const std::string& address) {
    TFtdiUSB usb;
    if (!openHere(usb, address) || usb.SendCommand("A1") != 0 || usb.WaitReplyCode() != 0) return 1;
    QImage picture(proto::PhotoWidth, proto::PhotoHeight, QImage::Format_RGB32);
    picture.fill(qRgb(40, 120, 200));
    PhotoJobCallbacks cb;
    // Hands over the ready picture, so no loading or scaling is timed. It captures by reference,
    // and picture outlives the sendPhoto call.
    cb.render = [&picture] { return picture; };
    SkipRxPurge = 1;
    const PhotoJobResult r = sendPhoto(usb, 1, cb);
    SkipRxPurge = 0;
    AwaitingReply = 0;
    // A transfer that ended early in any of these ways fails the run, so that a shortened one
    // cannot become the best time.
    if (r.refused || !r.ReplyOk || r.stopped || r.WrongMode || usb.SendCommand("A0") != 0) return 1;
    if (usb.WaitReplyCode() == 0) {
        drainRx(usb);
        usb.SendCommand("DN");
    }
    drainRx(usb);
    return usb.SendCommand("K") == 0 ? 0 : 1;
}

int procedureHistory(const std::string& address, const QString& folder) {
    TFtdiUSB usb;
    if (!openHere(usb, address) || usb.SendCommand("A1") != 0 || usb.WaitReplyCode() != 1) return 1;
    SkipRxPurge = 1;
    const HistoryResult r = ReadHistory(usb, folder, {});
    SkipRxPurge = 0;
    // Success needs one written file for each history kind, not merely the absence of a failure.
    if (r.failure || r.WrongMode || r.filesWritten.size() != HistoryKindCount) return 1;
    if (usb.SendCommand("A0") == 0 && usb.WaitReplyCode() == 1) usb.SendCommand("DM");
    drainRx(usb);
    return usb.SendCommand("K") == 0 ? 0 : 1;
}

int procedureCapture(const std::string& address, const QString& headHex, const QString& file) {
    TFtdiUSB usb;
    if (!openHere(usb, address)) return 1;
    const CaptureEnd end = captureScreen(usb, headHex, file, {});
    usb.SendCommand("K");
    // Only the capture's own outcome decides; the result of the closing K is not looked at.
    return end == CaptureEnd::Done ? 0 : 1;
}

// Owns one kestrova-unit process for the length of a scope. Its address is complete only after
// start() has returned true.
struct Unit {
    QProcess process;
    QString address;
    std::string tty;

    bool start(const QStringList& args) {
        process.start(beside("unit/kestrova-unit"), args);
        if (!process.waitForStarted(10000)) return false;
        // Waits for the whole first line, which may arrive in parts. If the unit stays silent for
        // 10 s or exits, the line read below is empty and start() returns false.
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        address = QString::fromLatin1(process.readLine()).trimmed();
        // The floor client needs the bare path: "tty:/dev/pts/5?x=1" becomes "/dev/pts/5". The
        // program gets the full address.
        tty = address.mid(4).section('?', 0, 0).toStdString();
        return address.startsWith("tty:");
    }
    ~Unit() {
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
    }
};

struct Best {
    Sample s;
    std::vector<double> walls; ///< every run that ended well
    void take(const Sample& x) {
        if (!x.ok) return;
        walls.push_back(x.wallMs);
        if (!s.ok || x.wallMs < s.wallMs) s = x;
    }
    double median() const {
        std::vector<double> w = walls;
        std::sort(w.begin(), w.end());
        const size_t n = w.size();
        return n == 0 ? -1 : n % 2 ? w[n / 2] : (w[n / 2 - 1] + w[n / 2]) / 2;
    }
};

// CPU of wall: the program's share, then the floor's.
void row(const char* measure, const Best& ours, const Best& floor) {
    // With either side failed there is no ratio to give; the side that worked is left blank.
    if (!ours.s.ok || !floor.s.ok) {
        std::printf("| %s | %s | %s | | |\n", measure, ours.s.ok ? "" : "failed", floor.s.ok ? "" : "failed");
        return;
    }
    std::printf("| %s | %.0f ms | %.0f ms | %.2f | %.1f %% (floor %.1f %%) |\n", measure, ours.s.wallMs,
                floor.s.wallMs, ours.s.wallMs / floor.s.wallMs, 100.0 * ours.s.cpuMs / ours.s.wallMs,
                100.0 * floor.s.cpuMs / floor.s.wallMs);
}

// The program's own cost: the procedure in-process against the minimal client sending the same bytes, the
// median of the runs each (the runs alternate, so a busy moment of the machine falls on both).
void ownCostRow(const char* measure, const Best& ours, const Best& floor) {
    if (!ours.s.ok || !floor.s.ok) {
        std::printf("| %s | %s | %s | | |\n", measure, ours.s.ok ? "" : "failed", floor.s.ok ? "" : "failed");
        return;
    }
    std::printf("| %s (median of %zu) | %.1f ms | %.1f ms | %.2f | |\n", measure, ours.walls.size(),
                ours.median(), floor.median(), ours.median() / floor.median());
}

// The same without the three files written durably (each synced, then the folder): their write, timed
// alone on the files the runs left (replacing them as every run does), is taken off the procedure's median.
void ownCostWithoutFiles(const Best& ours, const Best& floor, const QString& folder) {
    const QString stamp = historyDateStamp(QDate::currentDate());
    QList<HistoryFileJob> jobs;
    for (int k = 0; k < HistoryKindCount; ++k) {
        HistoryFileData data;
        QString error;
        if (!readHistoryFile(QDir(folder).filePath(historyFileName(HistoryKind(k), stamp)), &data, &error))
            return;
        jobs.append({HistoryKind(k), data.records.lines});
    }
    Best write;
    for (size_t i = 0; i < std::max<size_t>(ours.walls.size(), 1); ++i) {
        const auto start = Clock::now();
        Sample s;
        s.ok = writeHistoryFiles(folder, stamp, jobs);
        s.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        write.take(s);
    }
    if (!ours.s.ok || !floor.s.ok || !write.s.ok) return;
    std::printf(
        "| history transfer: writing the three files durably, alone (median of %zu) | %.1f ms | | | |\n",
        write.walls.size(), write.median());
    std::printf("| history transfer: the program's own cost without the files (the procedure's median less "
                "the write's) | %.1f ms | %.1f ms | %.2f | |\n",
                ours.median() - write.median(), floor.median(),
                (ours.median() - write.median()) / floor.median());
}

// The CPU a reader costs while the unit says nothing: one wait for a reply that never comes.
void silentWait(const QStringList& link) {
    Unit unit;
    if (!unit.start(link + QStringList{"--fault", "stall=0"})) return;
    linkSettings().deviceAddress = unit.address.toStdString();
    linkSettings().replyTimeoutMs = 3000;
    TFtdiUSB usb;
    if (openUnitDevice(usb) != OpenOutcome::Accepted) return;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    usb.SendCommand("A0");
    const int32_t code = usb.WaitReplyCode();
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    if (code != ReplyTimeout) return;
    std::printf("| reply wait on a silent unit (3 s time-out) | %.0f ms | | | %.1f %% |\n", wall,
                100.0 * (cpuMs(after) - cpuMs(before)) / wall);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    registerLinkBackends();
    int runs = 3;
    QStringList link;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--runs")
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--latency-ms" || args[i] == "--byte-rate")
            link << args[i] << args[i + 1];
    }
    const QString cli = beside("cli/kestrova-cli");
    QTemporaryDir dir;
    const QString photo = dir.filePath("photo.bmp");
    QImage picture(proto::PhotoWidth, proto::PhotoHeight, QImage::Format_RGB32);
    picture.fill(qRgb(40, 120, 200));
    if (!picture.save(photo, "BMP")) return 1;
    const QString headHex = QDir(QStringLiteral(KESTROVA_SOURCE_DATA_DIR)).filePath("head.hex");

    {
        Unit unit;
        if (!unit.start(link)) return 1;
        Best ours, here, floor;
        for (int i = 0; i < runs; ++i) {
            floor.take(inChild([&] { return floorPhoto(unit.tty); }));
            ours.take(program(cli, {"--device", unit.address, "photo", "1", photo}));
            here.take(inChild([&] { return procedurePhoto(unit.address.toStdString()); }));
        }
        row("photo download (1800 blocks): kestrova-cli photo", ours, floor);
        row("photo download: the procedure in-process", here, floor);
        ownCostRow("photo download: the program's own cost, in-process against the minimal client", here,
                   floor);
    }
    {
        Unit unit;
        if (!unit.start(link + QStringList{"--mode", "data"})) return 1;
        Best ours, here, floor;
        for (int i = 0; i < runs; ++i) {
            floor.take(inChild([&] { return floorHistory(unit.tty); }));
            ours.take(program(cli, {"--device", unit.address, "history", dir.path()}));
            here.take(inChild([&] { return procedureHistory(unit.address.toStdString(), dir.path()); }));
        }
        row("history transfer (1291 records): kestrova-cli history", ours, floor);
        row("history transfer: the procedure in-process", here, floor);
        ownCostRow("history transfer: the program's own cost, in-process against the minimal client", here,
                   floor);
        ownCostWithoutFiles(here, floor, dir.path());
    }
    {
        Unit unit;
        if (!unit.start(link)) return 1;
        Best ours, here, floor;
        const QString file = dir.filePath("capture.bmp");
        for (int i = 0; i < runs; ++i) {
            floor.take(inChild([&] { return floorCapture(unit.tty); }));
            ours.take(program(cli, {"--device", unit.address, "capture", file}));
            here.take(inChild([&] { return procedureCapture(unit.address.toStdString(), headHex, file); }));
        }
        row("screen capture (9910 pieces): kestrova-cli capture", ours, floor);
        row("screen capture: the procedure in-process", here, floor);
    }
    {
        // Four slots from a folder in one session against four single downloads of the same photos, one
        // program run each (what a script without `photos` would do).
        Unit unit;
        if (!unit.start(link)) return 1;
        const QString folder = dir.filePath("folder");
        QDir().mkpath(folder);
        qputenv("XDG_STATE_HOME", dir.filePath("state").toLocal8Bit()); // the runs' own record of the folder
        QStringList photos;
        for (int n = 0; n < 4; ++n) {
            picture.fill(qRgb(40 + 50 * n, 120, 200 - 40 * n));
            photos << QDir(folder).filePath(QStringLiteral("%1.bmp").arg(n));
            if (!picture.save(photos.last(), "BMP")) return 1;
        }
        Best set, singles;
        for (int i = 0; i < runs; ++i) {
            set.take(program(cli, {"--device", unit.address, "photos", folder}));
            Sample four{0, 0, true};
            for (int n = 0; n < 4 && four.ok; ++n) {
                const Sample one =
                    program(cli, {"--device", unit.address, "photo", QString::number(n + 1), photos[n]});
                four.ok = one.ok;
                four.wallMs += one.wallMs;
                four.cpuMs += one.cpuMs;
            }
            singles.take(four);
        }
        row("four slots from a folder: kestrova-cli photos, against four kestrova-cli photo runs", set,
            singles);
    }
    silentWait(link);
    return 0;
}
