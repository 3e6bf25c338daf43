#include "UnitFaults.h"

#include <utility>

namespace {
const std::pair<UnitFault, const char*> kNames[] = {
    {UnitFault::RefuseBlock, "refuse-block"},
    {UnitFault::DropBlockReply, "drop-block-reply"},
    {UnitFault::HistoryX, "history-x"},
    {UnitFault::HistoryE, "history-e"},
    {UnitFault::HistoryS, "history-s"},
    {UnitFault::HistoryOutOfOrder, "history-out-of-order"},
    {UnitFault::Busy, "busy"},
    {UnitFault::Stall, "stall"},
    {UnitFault::PullCable, "pull-cable"},
    {UnitFault::LongReply, "long-reply"},
    {UnitFault::NulInReply, "nul-reply"},
    {UnitFault::WrongIdentity, "wrong-identity"},
    {UnitFault::IgnoreDn, "ignore-dn"},
};
} // namespace

const std::vector<UnitFault>& allUnitFaults() {
    static const std::vector<UnitFault> all = [] {
        std::vector<UnitFault> v;
        for (const auto& [f, name] : kNames)
            v.push_back(f);
        return v;
    }();
    return all;
}

QString unitFaultName(UnitFault fault) {
    for (const auto& [f, name] : kNames)
        if (f == fault) return QString::fromLatin1(name);
    return {};
}

std::optional<UnitFault> unitFaultFromName(const QString& name) {
    for (const auto& [f, n] : kNames)
        if (name == QLatin1String(n)) return f;
    return std::nullopt;
}
