#pragma once
// Splitting a line by the classic string-list comma-text rules, which the unit's list replies
// (slot occupancy, history records) are read by.

#include <QByteArray>
#include <QList>

/// Splits text into items: an item ends at a comma; blanks and control bytes (<= 0x20) around an item are
/// skipped, and one inside an unquoted item ends it too; an item may be quoted, a doubled quote inside
/// standing for one (the text "a ""b""" gives the item a "b");
/// two commas in a row give an empty item, a comma as the very last byte adds one; an empty or blank
/// text gives no items. The text ends at its first NUL byte. Bytes are kept as they are (CP932 safe:
/// no CP932 trail byte is a comma, a quote or a blank).
QList<QByteArray> splitCommaText(const QByteArray& text);
