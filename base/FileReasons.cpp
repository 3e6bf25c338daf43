#include "FileReasons.h"

#include "Messages.h"
#include "WireTrace.h"

#include <cerrno>

const char NoMemoryText[] = "必要なメモリが不足しているため処理を続行できません";

QString fileReasonText(FileReason reason, const QString& format) {
    switch (reason) {
    case FileReason::NotFound:
        return QStringLiteral("ファイルが見つかりません");
    case FileReason::NoPermission:
        return QStringLiteral("ファイルを読む権限がありません");
    case FileReason::NotRegular:
        return QStringLiteral("通常のファイルではないため読み込めません");
    case FileReason::Unreadable:
        return QStringLiteral("ファイルを読み取れません");
    case FileReason::CutShort:
        return QStringLiteral("%1 形式のデータが途中で切れています").arg(format);
    case FileReason::Broken:
        return QStringLiteral("%1 形式のデータが壊れています").arg(format);
    case FileReason::FormatNotRead:
        return QStringLiteral("%1 形式の画像は読み込めません").arg(format);
    case FileReason::TooLarge:
        return QString::fromUtf8(NoMemoryText);
    case FileReason::TooSmall:
        return msg::PhotoTooSmall;
    }
    return {};
}

FileReason fileReasonOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileReason::NotFound;
    case EACCES:
    case EPERM:
        return FileReason::NoPermission;
    case EISDIR:
        return FileReason::NotRegular;
    case EFBIG:
    case ENOMEM:
        return FileReason::TooLarge;
    }
    return FileReason::Unreadable;
}

void traceFileDetail(const QString& path, const QString& detail) {
    if (WireTrace* trace = activeWireTrace()) trace->note(path + QStringLiteral(": ") + detail);
}
