#pragma once
// The drawing and placement command texts, built from values. Every number is hexadecimal, zero-padded to its
// field width, with upper-case digits. The window handlers read their controls and call these.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

/// Placement record shared by the placement buttons. Text holds the CP932 bytes that the raw-sent commands
/// carry: whichever of the string, icon and large-number buttons ran last.
struct TDLStr {
    int32_t X = 0;
    int32_t Y = 0;
    uint32_t ForeColor = 0; ///< colour value, see colorValue()
    uint32_t BackColor = 0;
    QByteArray Text;
};
extern TDLStr DLStr;

/// Shape parameters of the line, rectangle and ellipse buttons.
struct TShapeParams {
    int32_t X1 = 0, Y1 = 0; ///< start point, or the ellipse's centre
    int32_t X2 = 0, Y2 = 0; ///< end point, or the ellipse's radii RA, RB
    uint32_t Color = 0;     ///< colour value
    int32_t RasterOp = 0;   ///< 0 overwrite, 1 AND, 2 OR, 3 XOR
    int32_t Fill = 0;       ///< rectangle: 0 frame only, 1 filled
};
extern TShapeParams ShapeParams;

/// A colour as a 32-bit colour value: red in bits 0-7, green 8-15, blue 16-23.
constexpr uint32_t colorValue(int r, int g, int b) {
    return uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16;
}
uint32_t colorValue(const QColor& c);

/// A drawing colour on the wire: red in bits 15-11, green 10-5, blue 4-0 (not the picture pixels' packing).
constexpr uint16_t ToRgb565(uint32_t color) {
    const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

namespace draw {

QByteArray screenPart(int kind, int x, int y);               ///< "PP": the part kind before the coordinates
QByteArray arrow(int x, int y, int kind);                    ///< "GA", carries DLStr.Text
QByteArray illustration(int x, int y, int kind);             ///< "GI", carries DLStr.Text
QByteArray largeDigit(int x, int y, int glyph, int size);    ///< "GN"; size 0 L, 1 XL
QByteArray largeWord(int x, int y, int word, int size);      ///< "GL"
QByteArray largeNumber(int x, int y, int size);              ///< "TX", carries the typed number
QByteArray icon(int x, int y, int index);                    ///< "GB", carries the icon name
QByteArray text(int x, int y, uint32_t fore, uint32_t back); ///< "TS", carries the text
QByteArray line(const TShapeParams& s);                      ///< "TL"
QByteArray rectangle(const TShapeParams& s);                 ///< "TR", with the fill field
QByteArray ellipse(const TShapeParams& s);                   ///< "TE"
QByteArray iconRead();                                       ///< "AR", carries DLStr.Text
QByteArray historyList(int kind);  ///< "PL00".."PL04": day, month, year, suppression, fault
QByteArray historyGraph(int kind); ///< "PG00".."PG02": day, month, year

/// Lays out command, data and CR at the start of TxBuffer, the rest of it zero. Returns the number of bytes
/// to write, or -1 when the line does not fit.
int layoutDataLine(const QByteArray& command, const QByteArray& data);

/// A decimal list text as a number; a text that is no number gives 0.
int decimalOrZero(const QString& text);

/// The first character (a surrogate pair counts as one) that CP932 cannot hold, if any.
std::optional<QString> firstNonCp932(const QString& text);

} // namespace draw
