#pragma once
// Every byte to the unit and every file the program writes is CP932; the UI is Unicode.

#include <QByteArray>
#include <QString>
#include <optional>

/// Encodes text as CP932; std::nullopt when a character has no CP932 form (never a silent "?").
std::optional<QByteArray> toCp932(const QString& text);
/// Decodes CP932 bytes; undecodable bytes become U+FFFD.
QString fromCp932(const QByteArray& bytes);
