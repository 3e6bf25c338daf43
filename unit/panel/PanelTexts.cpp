#include "PanelTexts.h"

#include <QRegularExpression>
#include <utility>

namespace {
// The model's event patterns and their Japanese; \1, \2 are the numbers or texts they carry.
const std::pair<const char*, const char*> kEvents[] = {
    {R"x(capture abandoned: no "K" after (\d+) of (\d+) bytes)x",
     "キャプチャ中断: \\2 バイト中 \\1 バイト後に「K」なし"},
    {R"x(dropped (\d+) bytes without CR)x", "CR のない \\1 バイトを破棄"},
    {R"x(line longer than (\d+) bytes dropped)x", "\\1 バイトを超える行を破棄"},
    {R"x(line without preamble refused: (.*))x", "前置きのない行を拒否: \\1"},
    {R"x(capture abandoned by a command after (\d+) bytes)x", "\\1 バイト後にコマンドが来てキャプチャ中断"},
    {R"x(cable pulled)x", "ケーブルが抜かれました"},
    {R"x(stalled: answering nothing)x", "応答停止: 何も答えません"},
    {R"x(fault ([\w-]+) applied to reply "(.*)")x", "障害 \\1 を応答「\\2」に適用"},
    {R"x(block (\d+) refused; the stream will not be stored)x",
     "ブロック \\1 を拒否、このデータは保存されません"},
    {R"x(block (\d+) taken without an answer)x", "ブロック \\1 を応答せずに受信"},
    {R"x(stream of (\d+) bytes ended; not stored \(refused block\))x",
     "\\1 バイトのデータ終了、保存せず (拒否したブロックあり)"},
    {R"x(demo picture stored)x", "デモ画像を保存"},
    {R"x(photo for slot (\d+) received; stored by "DN")x", "スロット\\1の写真を受信、「DN」で保存"},
    {R"x(part (\d+) written \((\d+) bytes\))x", "部品 \\1 を書き込み (\\2 バイト)"},
    {R"x(normal icon sets written)x", "通常アイコンを書き込み"},
    {R"x(maintenance icon sets written)x", "メンテナンスアイコンを書き込み"},
    {R"x(font written \((\d+) bytes\))x", "フォントを書き込み (\\1 バイト)"},
    {R"x(screen sent)x", "画面を送信"},
    {R"x(fault ([\w-]+)=(\d+))x", "障害 \\1=\\2"},
    {R"x(faults cleared)x", "障害をすべて解除"},
    {R"x(unknown command (.*) refused)x", "不明なコマンド \\1 を拒否"},
    {R"x(slot (\d+) deleted)x", "スロット\\1を削除"},
    {R"x(photo stored in slot (\d+))x", "スロット\\1に写真を保存"},
    {R"x("DN" with no photo received)x", "写真を受信していない「DN」"},
    {R"x("DN" ignored; photo for slot (\d+) not stored)x", "「DN」を無視、スロット\\1の写真を保存せず"},
    {R"x(history transfer closed)x", "計測データ転送を終了"},
    {R"x(photo for slot (\d+) discarded)x", "スロット\\1の写真を破棄"},
    {R"x(test photo stored in slot (\d+))x", "スロット\\1にテスト写真を保存"},
    {R"x(stream timed out after (\d+) of (\d+) bytes; nothing stored)x",
     "\\2 バイト中 \\1 バイトで時間切れ、保存せず"},
    {R"x(command line after (\d+) of (\d+) bytes; stream abandoned, nothing stored)x",
     "\\2 バイト中 \\1 バイト後にコマンド行、データを破棄"},
    {R"x(malformed drawing command (.*))x", "書式の誤った描画コマンド \\1"},
};
} // namespace

QString faultLabel(UnitFault fault) {
    const QString label = unitFaultLabel(fault);
    return label.isEmpty() ? unitFaultName(fault) : label;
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
