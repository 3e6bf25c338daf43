#pragma once
// Where the program's data files (head.hex) are read from.

#include <QString>

/// The current folder first, then KESTROVA_DATA_DIR, then the program's data folder (installed or source
/// tree).
QString dataFilePath(const QString& name);
