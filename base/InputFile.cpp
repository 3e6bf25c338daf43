#include "InputFile.h"

#include "FileNames.h"
#include "FileReasons.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QString kindOf(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISFIFO(mode)) return QStringLiteral("名前付きパイプ (FIFO)");
    if (S_ISCHR(mode)) return QStringLiteral("キャラクタデバイス");
    if (S_ISBLK(mode)) return QStringLiteral("ブロックデバイス");
    if (S_ISSOCK(mode)) return QStringLiteral("ソケット");
    if (S_ISDIR(mode)) return QStringLiteral("フォルダ");
    return QStringLiteral("特殊なファイル");
}

QString notRegular(const QString& kind) {
    return QStringLiteral("%1 (%2)").arg(fileReasonText(FileReason::NotRegular), kind);
}

// Our words for the owner, the system's in the trace.
QString openFailed(const QString& path, int error) {
    traceFileDetail(path, QString::fromLocal8Bit(std::strerror(error)));
    return fileReasonText(fileReasonOf(error));
}

std::function<void(const QString&)>& openHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

} // namespace

void setFileOpenHook(std::function<void(const QString& path)> hook) {
    openHook() = std::move(hook);
}

bool runAbandonable(std::function<void()> work, const std::function<bool()>& abandon) {
    if (!abandon) {
        work();
        return true;
    }
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    const auto state = std::make_shared<State>();
    std::thread([state, work = std::move(work)] {
        work();
        const std::lock_guard lock(state->mutex);
        state->done = true;
        state->ended.notify_all();
    }).detach();
    std::unique_lock lock(state->mutex);
    for (;;) {
        if (state->ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return state->done; }))
            return true;
        lock.unlock();
        const bool stop = abandon();
        lock.lock();
        if (state->done) return true;
        if (stop) return false;
    }
}

QString nonRegularKind(const QString& path) {
    struct stat st;
    if (::stat(nativeFileName(path).constData(), &st) != 0) return {};
    return kindOf(st.st_mode);
}

bool openRegularFile(QFile& file, QString* why) {
    if (openHook()) openHook()(file.fileName());
    const QByteArray name = nativeFileName(file.fileName());
    // Looked at before opening, so that a device is never opened at all; checked again on the open
    // descriptor, since the path may have been replaced in between.
    if (const QString kind = nonRegularKind(file.fileName()); !kind.isEmpty()) {
        *why = notRegular(kind);
        return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = openFailed(file.fileName(), errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *why = openFailed(file.fileName(), errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = notRegular(kindOf(st.st_mode));
        ::close(fd);
        return false;
    }
    // Reads of a regular file never block; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        traceFileDetail(file.fileName(), file.errorString());
        *why = fileReasonText(FileReason::Unreadable);
        ::close(fd);
        return false;
    }
    return true;
}
