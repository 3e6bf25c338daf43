#include "SystemReason.h"

#include <cerrno>
#include <cstring>

QString systemReason(int error) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("デバイスに空き領域がありません");
    case EDQUOT:
        return QStringLiteral("ディスクの使用量の上限を超えました");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます");
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが拒否されました");
    case EROFS:
        return QStringLiteral("読み取り専用のファイルシステムです");
    case EIO:
        return QStringLiteral("入出力エラーが発生しました");
    case ENOENT:
        return QStringLiteral("ファイルまたはフォルダがありません");
    case ENOTDIR:
        return QStringLiteral("フォルダではありません");
    case EISDIR:
        return QStringLiteral("フォルダです");
    case EEXIST:
        return QStringLiteral("同じ名前のファイルがすでにあります");
    case ENOTEMPTY:
        return QStringLiteral("フォルダが空ではありません");
    case ENAMETOOLONG:
        return QStringLiteral("名前が長すぎます");
    case ELOOP:
        return QStringLiteral("シンボリックリンクの階層が深すぎます");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("開いているファイルが多すぎます");
    case ENOMEM:
        return QStringLiteral("メモリが足りません");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("使用中です");
    case EXDEV:
        return QStringLiteral("別のファイルシステムへは移動できません");
    case EMLINK:
        return QStringLiteral("リンクの数が上限に達しました");
    case EAGAIN:
        return QStringLiteral("一時的に利用できません");
    case EINTR:
        return QStringLiteral("処理が中断されました");
    case ESTALE:
        return QStringLiteral("ネットワーク上のファイルが無効になりました");
    case ENODEV:
    case ENXIO:
        return QStringLiteral("デバイスがありません");
    case EINVAL:
        return QStringLiteral("この操作はここではできません");
    case EOPNOTSUPP:
        return QStringLiteral("このファイルシステムはこの操作に対応していません");
    }
    const char* name = strerrorname_np(error);
    return QStringLiteral("システムのエラーです（エラー番号 %1%2）")
        .arg(error)
        .arg(name ? QStringLiteral("、%1").arg(QLatin1String(name)) : QString());
}
