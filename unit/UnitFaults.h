#pragma once
// The virtual unit's fault scripts. Each is switched on with a parameter and stays until cleared
// (the countdowns switch themselves on when they run out). A fault is one row of the table in UnitFaults.cpp:
// kestrova-unit's --help and the panel's list are made from it, and tests/unit/tst_faulttable.cpp compares
// the manual page with it.

#include <QString>
#include <optional>
#include <vector>

enum class UnitFault {
    RefuseBlock,    ///< answer "X" to block k (param, from 1; 0 = every block) of each incoming stream; store
                    ///< nothing
    DropBlockReply, ///< take block k (param, from 1; 0 = every block) of each incoming stream without
                    ///< answering it
    HistoryX,       ///< answer "X" to history slot i (param)
    HistoryE,       ///< answer "E" to history slot i (param)
    HistoryS,       ///< answer "S" to history slot i (param)
    HistoryOutOfOrder, ///< history slot i (param) holds a record dated before the one in front of it
    Busy,              ///< answer "W" to the next n screen-mode queries (param; 0 = until cleared)
    Stall,             ///< answer nothing at all from the command line after the next n (param; 0 = at once)
    PullCable,     ///< pull the cable after the next n command lines (param; 0 = at once): every driver call
                   ///< fails
    LongReply,     ///< reply line n from now (param; 0 = the next) runs past 1000 characters
    NulInReply,    ///< reply line n from now (param; 0 = the next) holds a NUL byte after its first character
    WrongIdentity, ///< the bridge reports another product id
    IgnoreDn,      ///< take "DN" without storing the photo that waits for it (it is discarded)
};

/// Every fault, in declaration order (tests loop over them).
const std::vector<UnitFault>& allUnitFaults();
/// The option name of a fault ("refuse-block", "history-x", ...).
QString unitFaultName(UnitFault fault);
std::optional<UnitFault> unitFaultFromName(const QString& name);
/// What the panel's fault list calls a fault ("ケーブルを抜く", ...).
QString unitFaultLabel(UnitFault fault);
/// Every fault's option name, in the table's order: "refuse-block, drop-block-reply, ...".
QString unitFaultNameList();
