#include "UnitColours.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The 8-bit value the unit shows for each 8-bit input, and for each level of a 5- and a 6-bit field.
constexpr int widen5(int v5) {
    return (v5 << 3) | (v5 >> 2);
}
constexpr int widen6(int v6) {
    return (v6 << 2) | (v6 >> 4);
}

// For a 5- or 6-bit field: the nearest level the unit shows for every value the diffusion can reach
// (0 to 255 after clamping).
struct Levels {
    std::array<uint8_t, 256> nearest{}; // shown 8-bit value nearest to v
    explicit Levels(int bits) {
        const int top = (1 << bits) - 1;
        for (int v = 0; v < 256; ++v) {
            int best = 0, bestErr = 256;
            for (int q = 0; q <= top; ++q) {
                const int shown = bits == 5 ? widen5(q) : widen6(q);
                const int err = std::abs(shown - v);
                if (err < bestErr) {
                    bestErr = err;
                    best = shown;
                }
            }
            nearest[size_t(v)] = uint8_t(best);
        }
    }
};

const Levels& levels5() {
    static const Levels l(5);
    return l;
}
const Levels& levels6() {
    static const Levels l(6);
    return l;
}

} // namespace

QRgb unitColour(QRgb c) {
    const uint16_t w = PackPixel(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
    return qRgb(widen5(w & 0x1F), widen6((w >> 5) & 0x3F), widen5(w >> 11));
}

void toUnitColours(QImage& picture) {
    if (picture.format() != QImage::Format_RGB32) picture = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = unitColour(row[x]);
    }
}

QImage ditherToUnitColours(const QImage& picture) {
    if (picture.isNull()) return QImage();
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    if (out.isNull()) return out;
    const int w = out.width(), h = out.height();
    const Levels* const lv[3] = {&levels5(), &levels6(), &levels5()};
    // Errors in sixteenths for this row and the next, per channel, with a guard pixel on each side.
    const size_t stride = size_t(w + 2) * 3;
    std::vector<int> cur(stride, 0), next(stride, 0);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const bool leftToRight = (y % 2) == 0;
        const int dir = leftToRight ? 1 : -1;
        std::fill(next.begin(), next.end(), 0);
        for (int i = 0; i < w; ++i) {
            const int x = leftToRight ? i : w - 1 - i;
            const QRgb c = row[x];
            const int in[3] = {qRed(c), qGreen(c), qBlue(c)};
            int shown[3];
            for (int ch = 0; ch < 3; ++ch) {
                const size_t at = size_t(x + 1) * 3 + size_t(ch);
                const int v = std::clamp(in[ch] + (cur[at] + (cur[at] >= 0 ? 8 : -8)) / 16, 0, 255);
                shown[ch] = lv[ch]->nearest[size_t(v)];
                const int err = v - shown[ch];
                const size_t ahead = size_t(x + 1 + dir) * 3 + size_t(ch);
                const size_t behind = size_t(x + 1 - dir) * 3 + size_t(ch);
                cur[ahead] += err * 7;
                next[behind] += err * 3;
                next[at] += err * 5;
                next[ahead] += err;
            }
            row[x] = qRgb(shown[0], shown[1], shown[2]);
        }
        std::swap(cur, next);
    }
    return out;
}
