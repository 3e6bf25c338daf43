#pragma once
// One history file written alone, as writeHistoryFiles (HistoryFiles.h) writes a set: the tests' way to lay
// out an export folder. Header only, widget-free: every test may use it.

#include "HistoryFiles.h"

inline bool writeHistoryFile(const QString& folder, const QString& stamp, HistoryKind kind,
                             const QList<QByteArray>& dataLines, QString* error = nullptr,
                             HistoryEncoding encoding = HistoryEncoding::Cp932) {
    return writeHistoryFiles(folder, stamp, {{kind, dataLines}}, error, encoding);
}
