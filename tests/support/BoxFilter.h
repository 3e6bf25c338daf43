#pragma once
// A reduced picture worked out the plain way, to check the averaged views, frames and fitted photos against:
// view pixel (x, y) of a w x h view over a W x H photo covers the photo rectangle from x * W / w to
// (x + 1) * W / w across and y * H / h to (y + 1) * H / h down (exact, not whole pixels), and is the mean of
// the photo over that rectangle, each photo pixel weighed by its area inside, rounded to the nearest value
// (halves up). Worked pixel by pixel with the overlap of each photo pixel, in integers (areas in units of
// 1 / (w x h) of a photo pixel).

#include <QImage>
#include <QRect>
#include <QSize>

#include <algorithm>

inline QImage boxFiltered(const QImage& photo, QSize view, const QRect& area) {
    const QImage p = photo.convertToFormat(QImage::Format_RGB32);
    QImage out(area.size(), QImage::Format_RGB32);
    // The length of photo pixel i inside view pixel t, in units of 1 / viewLength of a photo pixel.
    const auto overlap = [](qint64 t, qint64 i, qint64 photoLength, qint64 viewLength) {
        const qint64 lo = std::max(t * photoLength, i * viewLength);
        const qint64 hi = std::min((t + 1) * photoLength, (i + 1) * viewLength);
        return std::max<qint64>(0, hi - lo);
    };
    const qint64 W = p.width(), H = p.height(), w = view.width(), h = view.height();
    for (int y = 0; y < area.height(); ++y) {
        const qint64 vy = area.y() + y;
        for (int x = 0; x < area.width(); ++x) {
            const qint64 vx = area.x() + x;
            qint64 r = 0, g = 0, b = 0, total = 0;
            for (qint64 py = vy * H / h; py <= std::min(H - 1, (vy + 1) * H / h); ++py) {
                const qint64 wy = overlap(vy, py, H, h);
                const QRgb* row = reinterpret_cast<const QRgb*>(p.constScanLine(int(py)));
                for (qint64 px = vx * W / w; px <= std::min(W - 1, (vx + 1) * W / w); ++px) {
                    const qint64 weight = wy * overlap(vx, px, W, w);
                    r += weight * qRed(row[px]);
                    g += weight * qGreen(row[px]);
                    b += weight * qBlue(row[px]);
                    total += weight;
                }
            }
            const auto mean = [total](qint64 sum) { return int((2 * sum + total) / (2 * total)); };
            out.setPixel(x, y, qRgb(mean(r), mean(g), mean(b)));
        }
    }
    return out;
}
