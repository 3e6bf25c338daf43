/*
 * Keeps a picture as rows of 16-bit words in one vector and draws on it by changing those words.
 * Lines, rectangles and outlines first gather clipped pixel indices in a PointSet, and
 * plotPoints() then combines each index once. Filled ellipses, text, glyph boxes and blits go
 * pixel by pixel through plot(), which does its own clipping. The conversions at the end turn the
 * words into bytes or a QImage and back, with red in the low five bits.
 */
#include "Canvas.h"

#include "BuiltinFont.h"
#include "PixelStream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Each channel must be 0..255: the casts keep the low eight bits and do not clamp, so 256 would
// turn into 0.
uint16_t streamWord(int r, int g, int b) {
    return PackPixel(uint8_t(r), uint8_t(g), uint8_t(b));
}

// Pure red 0xF800 becomes 0x001F and pure blue 0x001F becomes 0xF800; applying it twice gives the
// first word back.
uint16_t streamWordFromRgb565(uint16_t c) {
    // Same fields, red and blue exchanged.
    return uint16_t(((c & 0x001F) << 11) | (c & 0x07E0) | (c >> 11));
}

// A negative size counts as 0 and gives an empty canvas. The vector's size is computed from w_ and
// h_, so they must stay declared before px_.
Canvas::Canvas(int width, int height, uint16_t fill)
    : w_(std::max(0, width)), h_(std::max(0, height)), px_(size_t(w_) * size_t(h_), fill) {}

void Canvas::fill(uint16_t word) {
    std::fill(px_.begin(), px_.end(), word);
}

namespace {
uint16_t combine(uint16_t old, uint16_t word, RasterOp op) {
    switch (op) {
    case RasterOp::And:
        return old & word;
    case RasterOp::Or:
        return old | word;
    case RasterOp::Xor:
        return old ^ word;
    // Copy leaves the switch and shares the final return, so the old pixel has no influence.
    case RasterOp::Copy:
        break;
    }
    return word;
}
} // namespace

void Canvas::plot(int x, int y, uint16_t word, RasterOp op) {
    // at() and the index below check nothing, so this test is what lets callers draw partly or
    // wholly outside the picture.
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    uint16_t& p = px_[size_t(y) * size_t(w_) + size_t(x)];
    p = combine(p, word, op);
}

// Shapes collect their points first so that a point two strokes share is combined once (XOR stays clean).
void Canvas::plotPoints(std::vector<int>& indices, uint16_t word, RasterOp op) {
    // unique() only removes neighbours, hence the sort. Without it a rectangle's corner, collected
    // by two edges, would be XORed twice and vanish. The indices are used unchecked, so they must
    // come from a PointSet with this canvas's size.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (int i : indices)
        px_[size_t(i)] = combine(px_[size_t(i)], word, op);
}

namespace {
struct PointSet {
    int w, h;
    std::vector<int> idx;
    void add(int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h) idx.push_back(y * w + x);
    }
    // Bresenham's line with both ends included. dy is held negative, so err weighs both axes in
    // one number. From (0,0) to (3,1) err starts at 2 and the points are (0,0), (1,0), (2,1),
    // (3,1). Points outside are walked but not stored, so a line may start or end off the picture.
    void line(int x1, int y1, int x2, int y2) {
        const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
        const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            add(x1, y1);
            if (x1 == x2 && y1 == y2) break;
            // Both tests must use the value from before either step; one pass can then move in x
            // and y together, which makes the diagonal steps.
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x1 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y1 += sy;
            }
        }
    }
};
} // namespace

void Canvas::line(int x1, int y1, int x2, int y2, uint16_t word, RasterOp op) {
    PointSet s{w_, h_, {}};
    s.line(x1, y1, x2, y2);
    plotPoints(s.idx, word, op);
}

void Canvas::rect(int x1, int y1, int x2, int y2, uint16_t word, RasterOp op, bool filled) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    PointSet s{w_, h_, {}};
    if (filled) {
        // The ranges are cut to the picture before looping, so a huge rectangle costs no more than
        // the visible pixels.
        for (int y = std::max(y1, 0); y <= std::min(y2, h_ - 1); ++y)
            for (int x = std::max(x1, 0); x <= std::min(x2, w_ - 1); ++x)
                s.add(x, y);
    } else {
        s.line(x1, y1, x2, y1);
        s.line(x1, y2, x2, y2);
        s.line(x1, y1, x1, y2);
        s.line(x2, y1, x2, y2);
    }
    plotPoints(s.idx, word, op);
}

// The sign of a radius is ignored. With ra 0 the second loop draws a vertical line of 2 * rb + 1
// pixels, and with both radii 0 a single point remains. The mirrored points coincide on the axes,
// and both loops hit many of the same pixels; plotPoints() removes these duplicates.
void Canvas::ellipse(int cx, int cy, int ra, int rb, uint16_t word, RasterOp op) {
    PointSet s{w_, h_, {}};
    ra = std::abs(ra);
    rb = std::abs(rb);
    // Stepping along both axes leaves no gaps on the steep or the flat parts of the outline.
    for (int dx = 0; dx <= ra; ++dx) {
        const double t = ra == 0 ? 0.0 : double(dx) / ra;
        const int dy = int(std::lround(rb * std::sqrt(std::max(0.0, 1.0 - t * t))));
        s.add(cx + dx, cy + dy), s.add(cx - dx, cy + dy), s.add(cx + dx, cy - dy), s.add(cx - dx, cy - dy);
    }
    for (int dy = 0; dy <= rb; ++dy) {
        const double t = rb == 0 ? 0.0 : double(dy) / rb;
        const int dx = int(std::lround(ra * std::sqrt(std::max(0.0, 1.0 - t * t))));
        s.add(cx + dx, cy + dy), s.add(cx - dx, cy + dy), s.add(cx + dx, cy - dy), s.add(cx - dx, cy - dy);
    }
    plotPoints(s.idx, word, op);
}

// Draws one horizontal run per row, each pixel once, so plot() can be used directly. Radii 8 and 8
// give 17 pixels in the middle row and one in the top and bottom rows. A negative rb draws
// nothing.
void Canvas::fillEllipse(int cx, int cy, int ra, int rb, uint16_t word) {
    for (int dy = -rb; dy <= rb; ++dy) {
        const double t = rb == 0 ? 0.0 : double(dy) / rb;
        const int dx = int(std::lround(ra * std::sqrt(std::max(0.0, 1.0 - t * t))));
        for (int x = cx - dx; x <= cx + dx; ++x)
            plot(x, cy + dy, word);
    }
}

// Must use the same cell widths as text(), because centring relies on it. Two half-width
// characters and a full-width one at scale 2 give (8 + 8 + 16) * 2 = 64.
int Canvas::textWidth(const QByteArray& sjis, int scale) {
    int w = 0;
    for (const font::Char& c : font::decodeShiftJis(sjis))
        w += (c.wide ? 16 : 8) * scale;
    return w;
}

// Clipping does not shorten the result: the full advance is returned even when part of the text
// falls outside.
int Canvas::text(int x, int y, const QByteArray& sjis, uint16_t fg, uint16_t bg, int scale,
                 bool transparentBg) {
    const int x0 = x;
    for (const font::Char& c : font::decodeShiftJis(sjis)) {
        const int cellW = (c.wide ? 16 : 8) * scale, cellH = 16 * scale;
        if (!transparentBg)
            for (int yy = 0; yy < cellH; ++yy)
                for (int xx = 0; xx < cellW; ++xx)
                    plot(x + xx, y + yy, bg);
        // 5 x 7 glyph: one column per pixel (two when wide), two rows per pixel, one pixel of margin.
        const int sx = (c.wide ? 2 : 1) * scale, sy = 2 * scale;
        // At scale 1 a narrow glyph starts (8 - 5) / 2 = 1 pixel into its cell and a wide one (16
        // - 10) / 2 = 3. Its 14 pixel rows begin one below the cell's top, leaving one free at the
        // bottom.
        const int ox = x + (cellW - font::GlyphWidth * sx) / 2, oy = y + scale;
        const uint8_t* rows = font::glyphRows(c.code);
        for (int r = 0; r < font::GlyphHeight; ++r)
            for (int col = 0; col < font::GlyphWidth; ++col)
                if (rows[r] & (0x10 >> col))
                    for (int yy = 0; yy < sy; ++yy)
                        for (int xx = 0; xx < sx; ++xx)
                            plot(ox + col * sx + xx, oy + r * sy + yy, fg);
        x += cellW;
    }
    return x - x0;
}

void Canvas::glyphBox(const QRect& box, int code, uint16_t fg) {
    const uint8_t* rows = font::glyphRows(code);
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            // Maps each box pixel back to a glyph cell, so any box size is filled without gaps. In
            // a box 10 wide, x = 9 gives 9 * 5 / 10 = 4, the last column. An empty box never
            // enters the loops, so nothing is divided by zero.
            const int r = y * font::GlyphHeight / box.height(), c = x * font::GlyphWidth / box.width();
            if (rows[r] & (0x10 >> c)) plot(box.x() + x, box.y() + y, fg);
        }
}

void Canvas::blit(const Canvas& src, int x, int y, QRect from) {
    // The null test has to come before the intersection: a rectangle wholly outside src also
    // becomes null there, and must copy nothing, not everything. The intersection keeps the
    // unchecked at() inside src. What it cuts off at the left or top does not shift the target:
    // the remaining part still starts at x, y.
    if (from.isNull()) from = QRect(0, 0, src.w_, src.h_);
    from &= QRect(0, 0, src.w_, src.h_);
    for (int yy = 0; yy < from.height(); ++yy)
        for (int xx = 0; xx < from.width(); ++xx)
            plot(x + xx, y + yy, src.at(from.x() + xx, from.y() + yy));
}

void Canvas::placeholder(const QRect& box, const QByteArray& label) {
    const uint16_t grey = streamWord(64, 64, 64), frame = streamWord(255, 200, 0);
    rect(box.left(), box.top(), box.right(), box.bottom(), grey, RasterOp::Copy, true);
    rect(box.left(), box.top(), box.right(), box.bottom(), frame, RasterOp::Copy, false);
    line(box.left(), box.top(), box.right(), box.bottom(), frame);
    // The label is cut to the box: a placeholder covers no more than the part would.
    const int fits = (box.width() - 4) / 8;
    if (box.height() >= 18 && fits > 0)
        text(box.left() + 2, box.top() + 2, label.left(fits), streamWord(255, 255, 255), grey, 1, true);
}

QByteArray Canvas::toBytes() const {
    // Splitting by shifts gives the same byte order on any host.
    QByteArray out(qsizetype(px_.size()) * 2, '\0');
    for (size_t i = 0; i < px_.size(); ++i) {
        out[qsizetype(2 * i)] = char(px_[i] & 0xFF);
        out[qsizetype(2 * i + 1)] = char(px_[i] >> 8);
    }
    return out;
}

// Short input leaves the remaining pixels 0, surplus bytes are ignored and an odd last byte is
// dropped. The uint8_t casts stop a byte above 0x7F from being sign-extended into the other half
// of the word.
Canvas Canvas::fromBytes(const QByteArray& bytes, int width, int height) {
    Canvas c(width, height);
    const size_t n = std::min(c.px_.size(), size_t(bytes.size() / 2));
    for (size_t i = 0; i < n; ++i)
        c.px_[i] = uint16_t(uint8_t(bytes[qsizetype(2 * i)]) | uint8_t(bytes[qsizetype(2 * i + 1)]) << 8);
    return c;
}

QImage Canvas::toImage() const {
    QImage img(w_, h_, QImage::Format_RGB32);
    for (int y = 0; y < h_; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w_; ++x) {
            const uint16_t p = at(x, y);
            const int r = (p & 0x1F) << 3, g = ((p >> 5) & 0x3F) << 2, b = (p >> 11) << 3;
            // Repeats the top bits in the freed low ones so that full intensity stays full: 31
            // becomes 248 | 7 = 255, and green 63 becomes 252 | 3 = 255.
            line[x] = qRgb(r | r >> 5, g | g >> 6, b | b >> 5);
        }
    }
    return img;
}

Canvas Canvas::fromImage(const QImage& image) {
    // RGB32 guarantees four bytes per pixel, which the QRgb cast below needs. A null image gives
    // an empty canvas.
    const QImage src = image.convertToFormat(QImage::Format_RGB32);
    Canvas c(src.width(), src.height());
    for (int y = 0; y < src.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x)
            c.px_[size_t(y) * size_t(c.w_) + size_t(x)] =
                streamWord(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
    }
    return c;
}
