#pragma once
// Reading the fixed-width fields of command texts: upper-case hexadecimal, as the program writes them.

#include <QByteArray>
#include <optional>

/// The value of text[pos, pos + width) as upper-case hexadecimal digits; nullopt if any is not one.
std::optional<int> hexField(const QByteArray& text, int pos, int width);
/// The value of text from pos to its end as decimal digits (at least one, at most 9).
std::optional<int> decimalTail(const QByteArray& text, int pos);
/// printf into a byte string (the unit's texts are ASCII).
QByteArray formatBytes(const char* format, ...) __attribute__((format(printf, 1, 2)));
