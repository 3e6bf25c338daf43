#pragma once
// A picture of 16-bit pixel words in the pixel-stream packing (blue on top), as the unit keeps its screen,
// photos and parts. Drawing clips at the edges; the raster operations combine with what is there.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

enum class RasterOp { Copy = 0, And = 1, Or = 2, Xor = 3 };

/// The stream word of an 8-bit colour.
uint16_t streamWord(int r, int g, int b);
/// The stream word of a drawing colour (RGB565, red on top).
uint16_t streamWordFromRgb565(uint16_t rgb565);

class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height, uint16_t fill = 0);

    int width() const { return w_; }
    int height() const { return h_; }
    bool isNull() const { return w_ == 0 || h_ == 0; }
    uint16_t at(int x, int y) const { return px_[size_t(y) * size_t(w_) + size_t(x)]; }

    void fill(uint16_t word);
    void plot(int x, int y, uint16_t word, RasterOp op = RasterOp::Copy);
    void line(int x1, int y1, int x2, int y2, uint16_t word, RasterOp op = RasterOp::Copy);
    /// Corners inclusive, in any order.
    void rect(int x1, int y1, int x2, int y2, uint16_t word, RasterOp op, bool filled);
    /// Outline around the centre with radii ra (across) and rb (down).
    void ellipse(int cx, int cy, int ra, int rb, uint16_t word, RasterOp op = RasterOp::Copy);
    void fillEllipse(int cx, int cy, int ra, int rb, uint16_t word);

    /// Shift-JIS text with the built-in font: 8 x 16 cells (16 x 16 for full-width characters) times scale,
    /// background filled unless transparentBg. Returns the width drawn.
    int text(int x, int y, const QByteArray& sjis, uint16_t fg, uint16_t bg, int scale = 1,
             bool transparentBg = false);
    static int textWidth(const QByteArray& sjis, int scale = 1);
    /// One glyph stretched to fill a box (large digits and words).
    void glyphBox(const QRect& box, int code, uint16_t fg);

    /// Copies src (or the part of it in from) with its top-left corner at x, y.
    void blit(const Canvas& src, int x, int y, QRect from = QRect());
    /// A framed box with a label: what the unit draws where a part has not been written.
    void placeholder(const QRect& box, const QByteArray& label);

    QByteArray toBytes() const; ///< low byte first, row by row
    static Canvas fromBytes(const QByteArray& bytes, int width, int height);
    QImage toImage() const; ///< true colours, RGB32
    static Canvas fromImage(const QImage& image);

private:
    void plotPoints(std::vector<int>& indices, uint16_t word, RasterOp op);

    int w_ = 0, h_ = 0;
    std::vector<uint16_t> px_;
};
