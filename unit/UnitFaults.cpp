#include "UnitFaults.h"

#include <QStringList>

namespace {
// One row per fault: the option name (kestrova-unit --fault, its help and manual page) and what the panel's
// fault list calls it.
struct FaultRow {
    UnitFault fault;
    const char* name;
    const char* label;
};
const FaultRow kFaults[] = {
    {UnitFault::RefuseBlock, "refuse-block", "ブロックを拒否する (X)"},
    {UnitFault::DropBlockReply, "drop-block-reply", "ブロックに応答しない"},
    {UnitFault::HistoryX, "history-x", "履歴に X で応答"},
    {UnitFault::HistoryE, "history-e", "履歴に E で応答"},
    {UnitFault::HistoryS, "history-s", "履歴に S で応答"},
    {UnitFault::HistoryOutOfOrder, "history-out-of-order", "履歴の日付を前後させる"},
    {UnitFault::Busy, "busy", "ビジー (W) で応答"},
    {UnitFault::Stall, "stall", "応答を止める"},
    {UnitFault::PullCable, "pull-cable", "ケーブルを抜く"},
    {UnitFault::LongReply, "long-reply", "長すぎる応答行"},
    {UnitFault::NulInReply, "nul-reply", "応答に NUL バイト"},
    {UnitFault::WrongIdentity, "wrong-identity", "別の製品ID"},
    {UnitFault::IgnoreDn, "ignore-dn", "「DN」で保存しない"},
};
} // namespace

const std::vector<UnitFault>& allUnitFaults() {
    static const std::vector<UnitFault> all = [] {
        std::vector<UnitFault> v;
        for (const FaultRow& row : kFaults)
            v.push_back(row.fault);
        return v;
    }();
    return all;
}

QString unitFaultName(UnitFault fault) {
    for (const FaultRow& row : kFaults)
        if (row.fault == fault) return QString::fromLatin1(row.name);
    return {};
}

QString unitFaultLabel(UnitFault fault) {
    for (const FaultRow& row : kFaults)
        if (row.fault == fault) return QString::fromUtf8(row.label);
    return {};
}

QString unitFaultNameList() {
    QStringList names;
    for (const FaultRow& row : kFaults)
        names << QString::fromLatin1(row.name);
    return names.join(QStringLiteral(", "));
}

std::optional<UnitFault> unitFaultFromName(const QString& name) {
    for (const FaultRow& row : kFaults)
        if (name == QLatin1String(row.name)) return row.fault;
    return std::nullopt;
}
