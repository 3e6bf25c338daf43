#pragma once
// The texts the owner reads, exactly as the program has always shown them: the windows' message boxes and
// captions and the command line's messages use these, so a text changed here changes everywhere at once.

#include <QString>

namespace msg {

// Connecting.
inline const QString ConnectUnit = QStringLiteral("本体と接続してください");
inline const QString WrongUnit = QStringLiteral("本体のUSBIDが正しくないためソフトウェアを起動できません");
inline const QString UsbError =
    QStringLiteral("USB通信にエラーが発生しました。表示ユニットの電源およびUSBケーブルの接続を確認"
                   "した後、ソフトウェアを再起動してください");
inline const QString UsbTimeout = QStringLiteral("USB通信がタイムアウトしました。処理を中断します");
inline const QString Offline = QStringLiteral("オフライン");
inline const QString Online = QStringLiteral("オンライン");

// The unit's screen.
inline const QString SetScreen =
    QStringLiteral("本体画面を「フォトフレーム」または「計測データ転送」に設定してください");
inline const QString SetPhotoScreen = QStringLiteral("本体画面を「フォトフレーム」に設定してください");
inline const QString SetTransferScreen = QStringLiteral("本体画面を「計測データ転送」に設定してください");
inline const QString UnitBusy = QStringLiteral("本体がビジー状態です。30秒後に再度操作してください。");
inline const QString WaitRecovery = QStringLiteral("通信が復帰するまでお待ちください");

// Photos.
/// A download with 縦2枚を並べる chosen before the second photo is open.
inline const QString OpenSecondPhoto = QStringLiteral("2枚目の写真を開いてください (サイズ → 2枚目を開く)");
inline const QString PhotoTooSmall =
    QStringLiteral("画像サイズが640×360未満のデータは読み込むことができません");
/// A picture (photo or screen part) beyond the program's cap of 100 megapixels, or a file larger than any
/// such.
inline const QString PictureTooLarge =
    QStringLiteral("画像サイズが1億画素を超えるデータは読み込むことができません");
inline const QString DownloadDone = QStringLiteral("ダウンロードが完了しました");
inline const QString DownloadStopped = QStringLiteral("ダウンロードを中断しました");
inline const QString DownloadFailed =
    QStringLiteral("ダウンロードに失敗しました。本体の処理が復帰するまでお待ちください");
/// "DN" went out, but the unit's occupancy does not show the photo in its slot.
inline const QString PhotoNotKept = QStringLiteral(
    "本体に画像が保存されませんでした。本体の処理が復帰してから、もう一度ダウンロードしてください");
/// "DN" went out, but the unit gave no occupancy after it: whether it kept the photo is not known.
inline const QString PhotoNotConfirmed =
    QStringLiteral("本体に画像が保存されたことを確認できませんでした。表示ユニットの電源およびUSBケーブルの接"
                   "続を確認してください");
/// The unit answered a pixel block (from 1) with a refusal.
inline QString photoBlockRefused(int block) {
    return QStringLiteral("本体がブロック%1の受信を拒否したため、ダウンロードを中止しました").arg(block);
}

// Measurement history.
inline const QString ChooseFolder = QStringLiteral("フォルダを指定してください");
inline const QString FolderRefused = QStringLiteral("この場所は選択できません");
inline const QString HistoryDone = QStringLiteral("計測データ転送が完了しました");
inline const QString HistoryStopped = QStringLiteral("計測データ転送を中断しました");
inline const QString HistoryInDemo =
    QStringLiteral("本体がデモモード状態であるため計測データ転送を中断しました");
inline const QString HistoryInError =
    QStringLiteral("本体がエラー状態であるため計測データ転送を中断しました");
/// The merge of a transfer into the owner's archive: only a complete transfer of sound records goes in.
inline const QString ArchiveNotComplete =
    QStringLiteral("転送が完了しなかったため、アーカイブには何も追加しませんでした");
inline const QString ArchiveMalformed =
    QStringLiteral("正しくない記録があったため、アーカイブには何も追加しませんでした");
/// The window's box when the merge failed; the reason (the file, the system's word) follows on a line.
inline const QString ArchiveFailed = QStringLiteral("計測データをアーカイブに追加できませんでした");

// Captions.
inline const QString Complete =
    QStringLiteral("100 %完了"); ///< the caption when a transfer has read everything
inline const QString CaptureDone = QStringLiteral("キャプチャ完了しました");

// The development tool's writes.
inline const QString WriteStopped =
    QStringLiteral("ダウンロード中断しました。本ソフトと本体の再起動をしてください");

} // namespace msg
