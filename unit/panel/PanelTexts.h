#pragma once
// The panel's words in the program's language. The model keeps its own English event texts (tests, the
// command line's log and kestrova-unit's output read them); the panel shows them in Japanese.

#include "UnitFaults.h"

#include <QString>

/// What a fault does, for the panel's fault list: its label in the fault table (UnitFaults.h), else its name.
QString faultLabel(UnitFault fault);
/// An event of the model in Japanese; a text the table does not know is shown as it is.
QString panelEventText(const QString& event);
