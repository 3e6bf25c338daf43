/*
 * Turns coordinates, kinds and colours into the command texts of the unit, without sending
 * anything. The builders in draw all go through format() and add neither preamble nor line end.
 * For a command that carries data, layoutDataLine() joins the text, the data bytes and a CR in the
 * shared TxBuffer. firstNonCp932() finds the character that stops a text from being converted into
 * such bytes.
 */
#include "DrawCommands.h"

#include "Cp932.h"
#include "FtdiUSB.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

TDLStr DLStr;
TShapeParams ShapeParams;

uint32_t colorValue(const QColor& c) {
    return colorValue(c.red(), c.green(), c.blue());
}

namespace {
// The command patterns, printf style; every command is short.
__attribute__((format(printf, 1, 2))) QByteArray format(const char* pattern, ...) {
    // Widths are minimums: a negative coordinate takes eight digits. Even then the longest
    // command, the rectangle, has 54 characters and fits.
    char text[64];
    va_list args;
    va_start(args, pattern);
    const int n = std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    // vsnprintf returns the length it needed, which may exceed the buffer, or a negative value on
    // failure; the latter gives an empty command.
    return QByteArray(text, std::clamp(n, 0, int(sizeof text) - 1));
}
} // namespace

namespace draw {

QByteArray screenPart(int kind, int x, int y) {
    return format("PP%.2X%.3X%.3X", kind, x, y);
}
QByteArray arrow(int x, int y, int kind) {
    return format("GA%.3X%.3X%.2X", x, y, kind);
}
QByteArray illustration(int x, int y, int kind) {
    return format("GI%.3X%.3X%.2X", x, y, kind);
}
QByteArray largeDigit(int x, int y, int glyph, int size) {
    return format("GN%.3X%.3X%.2X%.1X", x, y, glyph, size);
}
QByteArray largeWord(int x, int y, int word, int size) {
    return format("GL%.3X%.3X%.2X%.1X", x, y, word, size);
}
QByteArray largeNumber(int x, int y, int size) {
    return format("TX%.3X%.3X%.1X", x, y, size);
}
QByteArray icon(int x, int y, int index) {
    return format("GB%.3X%.3X%.2X", x, y, index);
}
QByteArray text(int x, int y, uint32_t fore, uint32_t back) {
    return format("TS%.3X%.3X%.4X%.4X", x, y, unsigned(ToRgb565(fore)), unsigned(ToRgb565(back)));
}
QByteArray line(const TShapeParams& s) {
    return format("TL%.3X%.3X%.3X%.3X%.4X%.1X", s.X1, s.Y1, s.X2, s.Y2, unsigned(ToRgb565(s.Color)),
                  s.RasterOp);
}
QByteArray rectangle(const TShapeParams& s) {
    return format("TR%.3X%.3X%.3X%.3X%.4X%.1X%.1X", s.X1, s.Y1, s.X2, s.Y2, unsigned(ToRgb565(s.Color)),
                  s.RasterOp, s.Fill);
}
QByteArray ellipse(const TShapeParams& s) {
    return format("TE%.3X%.3X%.3X%.3X%.4X%.1X", s.X1, s.Y1, s.X2, s.Y2, unsigned(ToRgb565(s.Color)),
                  s.RasterOp);
}
QByteArray iconRead() {
    return QByteArrayLiteral("AR");
}
QByteArray historyList(int kind) {
    return format("PL%.2X", kind);
}
QByteArray historyGraph(int kind) {
    return format("PG%.2X", kind);
}

int layoutDataLine(const QByteArray& command, const QByteArray& data) {
    // The extra byte is the CR. A line of exactly TxBufferSize bytes still fits.
    const qsizetype n = command.size() + data.size() + 1;
    if (n > TxBufferSize) return -1;
    std::memset(TxBuffer, 0, sizeof TxBuffer);
    std::memcpy(TxBuffer, command.constData(), size_t(command.size()));
    std::memcpy(TxBuffer + command.size(), data.constData(), size_t(data.size()));
    TxBuffer[n - 1] = '\r';
    return int(n);
}

int decimalOrZero(const QString& text) {
    bool ok = false;
    // A fraction such as "12.5" or a number too large for int also fails and gives 0.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

std::optional<QString> firstNonCp932(const QString& text) {
    if (toCp932(text)) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, len);
        if (!toCp932(ch)) return ch;
        // Steps over the second half of a surrogate pair.
        i += len - 1;
    }
    // Reached when each character converts alone but the whole text does not.
    return text;
}

} // namespace draw
