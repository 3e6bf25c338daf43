#include "SingleInstance.h"

#include "InputFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <sys/stat.h>

QString SingleInstance::lockPath() const {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + QStringLiteral("/ORV TRUVAK9.lock");
}

bool SingleInstance::acquire(QString* refusal) {
    struct stat st;
    if (::lstat(QFile::encodeName(lockPath()).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const QString kind = S_ISLNK(st.st_mode) ? QStringLiteral("リンク") : nonRegularKind(lockPath());
        if (refusal)
            *refusal = QStringLiteral("ロックファイル「%1」が%2で、通常のファイルではないため起動できません。"
                                      "このファイルを取り除いてから起動してください")
                           .arg(QDir::toNativeSeparators(lockPath()), kind);
        return false;
    }
    lock_ = std::make_unique<QLockFile>(lockPath());
    lock_->setStaleLockTime(0); // held for the whole run; a crashed copy's lock is detected by its pid
    if (lock_->tryLock(0)) return true;
    if (lock_->error() == QLockFile::LockFailedError && lock_->removeStaleLockFile() && lock_->tryLock(0))
        return true;
    lock_.reset();
    return false;
}
