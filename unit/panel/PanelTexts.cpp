#include "PanelTexts.h"

#include <QRegularExpression>
#include <utility>

namespace {
const std::pair<UnitFault, const char*> kFaultLabels[] = {
    {UnitFault::RefuseBlock, "ブロックを拒否する (X)"},
    {UnitFault::DropBlockReply, "ブロックに応答しない"},
    {UnitFault::HistoryX, "履歴に X で応答"},
    {UnitFault::HistoryE, "履歴に E で応答"},
    {UnitFault::HistoryS, "履歴に S で応答"},
    {UnitFault::HistoryOutOfOrder, "履歴の日付を前後させる"},
    {UnitFault::Busy, "ビジー (W) で応答"},
    {UnitFault::Stall, "応答を止める"},
    {UnitFault::PullCable, "ケーブルを抜く"},
    {UnitFault::LongReply, "長すぎる応答行"},
    {UnitFault::NulInReply, "応答に NUL バイト"},
    {UnitFault::WrongIdentity, "別の製品ID"},
};

// The model's event patterns and their Japanese; \1, \2 are the numbers or texts they carry.
const std::pair<const char*, const char*> kEvents[] = {
    {R"(capture abandoned: no "K" after (\d+) of (\d+) bytes)", "キャプチャ中断: \\2 バイト中 \\1 バイト後に「K」なし"},
    {R"(dropped (\d+) bytes without CR)", "CR のない \\1 バイトを破棄"},
    {R"(line longer than (\d+) bytes dropped)", "\\1 バイトを超える行を破棄"},
    {R"(line without preamble refused: (.*))", "前置きのない行を拒否: \\1"},
    {R"(capture abandoned by a command after (\d+) bytes)", "\\1 バイト後にコマンドが来てキャプチャ中断"},
    {R"(cable pulled)", "ケーブルが抜かれました"},
    {R"(stalled: answering nothing)", "応答停止: 何も答えません"},
    {R"(fault ([\w-]+) applied to reply "(.*)")", "障害 \\1 を応答「\\2」に適用"},
    {R"(block (\d+) refused; the stream will not be stored)", "ブロック \\1 を拒否、このデータは保存されません"},
    {R"(block (\d+) taken without an answer)", "ブロック \\1 を応答せずに受信"},
    {R"(stream of (\d+) bytes ended; not stored \(refused block\))", "\\1 バイトのデータ終了、保存せず (拒否したブロックあり)"},
    {R"(demo picture stored)", "デモ画像を保存"},
    {R"(photo for slot (\d+) received; stored by "DN")", "スロット\\1の写真を受信、「DN」で保存"},
    {R"(part (\d+) written \((\d+) bytes\))", "部品 \\1 を書き込み (\\2 バイト)"},
    {R"(normal icon sets written)", "通常アイコンを書き込み"},
    {R"(maintenance icon sets written)", "メンテナンスアイコンを書き込み"},
    {R"(font written \((\d+) bytes\))", "フォントを書き込み (\\1 バイト)"},
    {R"(screen sent)", "画面を送信"},
    {R"(fault ([\w-]+)=(\d+))", "障害 \\1=\\2"},
    {R"(faults cleared)", "障害をすべて解除"},
    {R"(unknown command (.*) refused)", "不明なコマンド \\1 を拒否"},
    {R"(slot (\d+) deleted)", "スロット\\1を削除"},
    {R"(photo stored in slot (\d+))", "スロット\\1に写真を保存"},
    {R"("DN" with no photo received)", "写真を受信していない「DN」"},
    {R"(history transfer closed)", "計測データ転送を終了"},
    {R"(photo for slot (\d+) discarded)", "スロット\\1の写真を破棄"},
    {R"(test photo stored in slot (\d+))", "スロット\\1にテスト写真を保存"},
    {R"(stream timed out after (\d+) of (\d+) bytes; nothing stored)", "\\2 バイト中 \\1 バイトで時間切れ、保存せず"},
    {R"(command line after (\d+) of (\d+) bytes; stream abandoned, nothing stored)", "\\2 バイト中 \\1 バイト後にコマンド行、データを破棄"},
    {R"(malformed drawing command (.*))", "書式の誤った描画コマンド \\1"},
};
} // namespace

QString faultLabel(UnitFault fault) {
    for (const auto& [f, label] : kFaultLabels)
        if (f == fault) return QString::fromUtf8(label);
    return unitFaultName(fault);
}

QString panelEventText(const QString& event) {
    static const auto table = [] {
        std::vector<std::pair<QRegularExpression, QString>> t;
        for (const auto& [pattern, text] : kEvents)
            t.emplace_back(QRegularExpression(QStringLiteral("^%1$").arg(QString::fromUtf8(pattern))),
                           QString::fromUtf8(text));
        return t;
    }();
    for (const auto& [pattern, text] : table) {
        const QRegularExpressionMatch m = pattern.match(event);
        if (!m.hasMatch()) continue;
        QString out = text;
        for (int i = m.lastCapturedIndex(); i >= 1; --i) {
            // A fault is named by what it does, as in the fault list.
            const std::optional<UnitFault> fault = unitFaultFromName(m.captured(i));
            out.replace(QStringLiteral("\\%1").arg(i), fault ? faultLabel(*fault) : m.captured(i));
        }
        return out;
    }
    return event;
}
