#include "ArchiveLock.h"

#include "FileCommit.h"
#include "InputFile.h"
#include "SystemReason.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kSliceMs = 20; // how often a waiting merge looks at the lock and at an interruption

QString holderText(int fd) {
    char buffer[200];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    return n > 0 ? QString::fromUtf8(buffer, int(n)).trimmed() : QString();
}

// "1234 host": a process of this host that still runs.
bool liveHolder(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2 || parts[1] != QSysInfo::machineHostName()) return false;
    bool number = false;
    const qint64 pid = parts[0].toLongLong(&number);
    return number && processAlive(pid);
}

void sleepSlice() {
    const timespec slice{0, kSliceMs * 1000000L};
    ::nanosleep(&slice, nullptr);
}

} // namespace

ArchiveLock::Outcome ArchiveLock::take(const QString& folder, int waitMs,
                                       const std::function<bool()>& interrupted, QString* error,
                                       QString* notice) {
    release();
    const QString path = QDir(folder).filePath(fileName());
    const QString shown = QDir::toNativeSeparators(path);
    const QString archive = QDir::toNativeSeparators(folder);
    const auto refuse = [&](const QString& kind) {
        *error = QStringLiteral("ロック用のファイル「%1」は通常のファイルではないため使えません（%2）。"
                                "取り除いてからもう一度実行してください")
                     .arg(shown, kind);
        return Refused;
    };
    // A pipe, a folder or a link at the lock's name is never opened for a wait that could not end.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return refuse(S_ISLNK(st.st_mode) ? QStringLiteral("シンボリックリンク") : nonRegularKind(path));
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                 0644);
    if (fd_ < 0) {
        const int e = errno;
        if (e == ELOOP || e == EISDIR || e == ENXIO) return refuse(systemReason(e));
        *error =
            QStringLiteral("アーカイブ「%1」をロックできませんでした（%2）").arg(archive, systemReason(e));
        return Refused;
    }
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        release();
        return refuse(nonRegularKind(path));
    }
    QElapsedTimer waited;
    waited.start();
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        if (e != EWOULDBLOCK && e != EINTR) {
            ::close(fd_);
            fd_ = -1;
            *error = QStringLiteral("アーカイブ「%1」をロックできませんでした（%2）")
                         .arg(archive, systemReason(e));
            return Refused;
        }
        if (interrupted && interrupted()) {
            ::close(fd_);
            fd_ = -1;
            *error =
                QStringLiteral("アーカイブ「%1」のロックを待つのをやめました（中断されました）").arg(archive);
            return Interrupted;
        }
        if (waited.elapsed() >= waitMs) {
            const QString holder = holderText(fd_);
            ::close(fd_);
            fd_ = -1;
            *error = QStringLiteral("アーカイブ「%1」は他のプログラムが更新中です（%2）。"
                                    "終わってからもう一度実行してください")
                         .arg(archive, holder.isEmpty() ? QStringLiteral("ロック「%1」").arg(shown)
                                                        : QStringLiteral("プロセス %1").arg(holder));
            return Busy;
        }
        sleepSlice();
    }
    // Ours. Text left in the file is a run that ended without letting go (killed): said, then replaced.
    const QString left = holderText(fd_);
    if (!left.isEmpty() && notice)
        *notice = liveHolder(left)
                      ? QString()
                      : QStringLiteral("ロック「%1」は終了したプログラムのもの（%2）だったため引き継ぎました")
                            .arg(shown, left.left(60));
    const QByteArray text =
        QByteArray::number(qint64(::getpid())) + ' ' + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text.constData(), size_t(text.size()), 0) != text.size() ||
        ::fsync(fd_) != 0) {
        const int e = errno;
        release();
        *error =
            QStringLiteral("アーカイブ「%1」をロックできませんでした（%2）").arg(archive, systemReason(e));
        return Refused;
    }
    return Taken;
}

void ArchiveLock::release() {
    if (fd_ < 0) return;
    // An empty file is a lock nobody holds; text left behind is a run that ended without this step.
    if (::ftruncate(fd_, 0) != 0) {
    }
    ::close(fd_); // closing lets the flock go
    fd_ = -1;
}
