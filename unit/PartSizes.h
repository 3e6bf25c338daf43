#pragma once
// The one table of the unit's flash parts: the size the unit expects for each part number, the two icon-set
// pictures and the demo picture. The sample files under data/parts/ are generated from this table.

#include <QRect>
#include <QSize>

namespace parts {

constexpr int PartCount = 33;             ///< part numbers 0 to 32 ("W00" to "W20")
constexpr int IconSetFirst[2] = {20, 25}; ///< "IW" writes parts 20-24, "MW" parts 25-29
constexpr int IconSetParts = 5;
constexpr int IconSize = 40; ///< one icon; a set is a row of IconsPerSet icons
constexpr int IconsPerSet = 8;

/// Width and height of part n (0..32); an empty size outside that range.
QSize partSize(int n);
/// Bytes of part n's pixel stream (2 per pixel).
int partBytes(int n);
/// The picture of "IW" / "MW": the five sets of its kind stacked, first set on top.
QSize iconSetSize();
int iconSetBytes();
/// The demo picture stored in photo slot 5 (any file size; sent fitted to this).
QSize demoSize();

/// A short ASCII label of part n for placeholders and logs ("MAIN BG", "ICONS 1").
const char* partLabel(int n);

/// Where a placement finds its picture: a part and the cell of it to draw.
struct PartCell {
    int part = -1;
    QRect cell; ///< within the part's picture
};
/// Arrow kind k (0..2) in part 3; illustration i (0..8) in parts 9 and 10; icon i (0..39) in parts 20..24.
PartCell arrowCell(int kind);
PartCell illustrationCell(int index);
PartCell iconCell(int index);
/// The flash part that the screen-part list of the placement command names (kinds 0..18).
int partOfPlacementKind(int kind);

} // namespace parts
