#include "FileCommit.h"

#include "SystemReason.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileFaultHook& faultHook() {
    static FileFaultHook hook;
    return hook;
}

// The injected errno of a step, or 0.
int injected(FileStep step, const QString& path) {
    return faultHook() ? faultHook()(step, path) : 0;
}

bool fail(FileFailure* failure, const QString& path, int error) {
    if (failure) *failure = {path, error};
    return false;
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Runs a system call through the seam; false with the failure on error.
template <typename Call> bool step(FileStep s, const QString& path, FileFailure* failure, Call call) {
    if (const int error = injected(s, path)) return fail(failure, path, error);
    int rc;
    do {
        rc = call();
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? fail(failure, path, errno) : true;
}

} // namespace

void setFileFaultHook(FileFaultHook hook) {
    faultHook() = std::move(hook);
}

QString FileFailure::text() const {
    return QStringLiteral("ファイル「%1」を書き込めませんでした（%2）")
        .arg(QDir::toNativeSeparators(path), systemReason(error));
}

bool writeSyncedFile(const QString& path, const QByteArray& bytes, FileFailure* failure) {
    if (const int error = injected(FileStep::Create, path)) return fail(failure, path, error);
    const int fd =
        ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return fail(failure, path, errno);
    const auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(native(path).constData());
        return fail(failure, path, error);
    };
    if (const int error = injected(FileStep::Write, path)) return abandon(error);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return abandon(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (const int error = injected(FileStep::Sync, path)) return abandon(error);
    if (::fsync(fd) != 0) return abandon(errno);
    if (const int error = injected(FileStep::Close, path)) return abandon(error);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(native(path).constData());
        return fail(failure, path, error);
    }
    return true;
}

bool replaceFile(const QString& path, const QByteArray& bytes, FileFailure* failure) {
    const QFileInfo target(path);
    const QDir folder = target.dir();
    // A name no one can have planted in time: ours, and random; a clash is tried again, not reused.
    for (int attempt = 0;; ++attempt) {
        const QString temporary =
            folder.filePath(QStringLiteral(".%1.%2-%3.tmp")
                                .arg(target.fileName().left(100))
                                .arg(QCoreApplication::applicationPid())
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        FileFailure written;
        if (!writeSyncedFile(temporary, bytes, &written)) {
            if (written.error == EEXIST && attempt < 16) continue;
            return fail(failure, path, written.error);
        }
        FileFailure renamed;
        if (!renamePath(temporary, path, &renamed)) {
            ::unlink(native(temporary).constData());
            return fail(failure, path, renamed.error);
        }
        syncFolder(folder.path(), nullptr);
        return true;
    }
}

bool makeFolder(const QString& path, FileFailure* failure) {
    return step(FileStep::MakeFolder, path, failure, [&] { return ::mkdir(native(path).constData(), 0777); });
}

bool linkFile(const QString& existing, const QString& path, FileFailure* failure) {
    return step(FileStep::Link, path, failure, [&] {
        // Without AT_SYMLINK_FOLLOW: a link planted at existing is kept as the link, never its target.
        return ::linkat(AT_FDCWD, native(existing).constData(), AT_FDCWD, native(path).constData(), 0);
    });
}

bool makeSymlink(const QString& target, const QString& path, FileFailure* failure) {
    return step(FileStep::Symlink, path, failure,
                [&] { return ::symlink(native(target).constData(), native(path).constData()); });
}

bool renamePath(const QString& from, const QString& to, FileFailure* failure) {
    return step(FileStep::Rename, to, failure,
                [&] { return ::rename(native(from).constData(), native(to).constData()); });
}

bool removePath(const QString& path, FileFailure* failure) {
    return step(FileStep::Remove, path, failure, [&] {
        struct stat st;
        if (::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return ::rmdir(native(path).constData());
        return ::unlink(native(path).constData());
    });
}

bool syncFolder(const QString& path, FileFailure* failure) {
    if (const int error = injected(FileStep::SyncFolder, path)) return fail(failure, path, error);
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(failure, path, errno);
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // A file system that cannot sync a folder (EINVAL) has nothing more to make durable.
    return rc != 0 && error != EINVAL ? fail(failure, path, error) : true;
}

bool processAlive(qint64 pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}
