#pragma once
// The program's message texts that the front end writes on standard error, exactly as the windows show them.

#include <QString>

namespace msg {

inline const QString ConnectUnit = QStringLiteral("本体と接続してください");
inline const QString WrongUnit = QStringLiteral("本体のUSBIDが正しくないためソフトウェアを起動できません");
inline const QString UsbError =
    QStringLiteral("USB通信にエラーが発生しました。表示ユニットの電源およびUSBケーブルの接続を確認"
                   "した後、ソフトウェアを再起動をしてください");
inline const QString UsbTimeout = QStringLiteral("USB通信がタイムアウトしました。処理を中断します");
inline const QString SetScreen =
    QStringLiteral("本体画面を「フォトフレーム」または「計測データ転送」に設定してください");
inline const QString UnitBusy = QStringLiteral("本体がビジー状態です。30秒後に再度操作してください。");

} // namespace msg
