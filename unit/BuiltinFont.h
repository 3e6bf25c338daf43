#pragma once
// The unit's own 5 x 7 font: ASCII, the full-width forms of ASCII, and a box for any other character
// (kana, kanji). Text arrives as Shift-JIS bytes; a half-width character takes an 8 x 16 cell, a full-width
// one a 16 x 16 cell.

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace font {

constexpr int GlyphWidth = 5;
constexpr int GlyphHeight = 7;
constexpr int BoxGlyph = -1; ///< code of the box drawn for characters the font lacks

/// Seven rows of five bits (bit 4 = leftmost) of ASCII code c (0x20..0x7E), else of the box.
const uint8_t* glyphRows(int code);

struct Char {
    int code = BoxGlyph; ///< ASCII code, or BoxGlyph
    bool wide = false;   ///< a full-width (two-byte) character
};

/// The characters of a Shift-JIS byte string. A lead byte without its trail byte becomes a box.
std::vector<Char> decodeShiftJis(const QByteArray& bytes);

} // namespace font
