#pragma once
// A reduced view worked out the plain way, to check the averaged views and streams against: the photo is cut
// into view-sized cells (view column x takes photo columns x * W / w up to (x + 1) * W / w, end excluded,
// rows alike) and each pixel of `area` (view coordinates) is the rounded mean of its cell.

#include <QImage>
#include <QRect>
#include <QSize>

#include <cmath>

inline QImage boxFiltered(const QImage& photo, QSize view, const QRect& area) {
    const QImage p = photo.convertToFormat(QImage::Format_RGB32);
    QImage out(area.size(), QImage::Format_RGB32);
    const auto cell = [](int t, int photoLength, int viewLength) {
        return int(qint64(t) * photoLength / viewLength);
    };
    for (int y = 0; y < area.height(); ++y) {
        const int vy = area.y() + y;
        const int y0 = cell(vy, p.height(), view.height()), y1 = cell(vy + 1, p.height(), view.height());
        for (int x = 0; x < area.width(); ++x) {
            const int vx = area.x() + x;
            const int x0 = cell(vx, p.width(), view.width()), x1 = cell(vx + 1, p.width(), view.width());
            double r = 0, g = 0, b = 0;
            for (int py = y0; py < y1; ++py) {
                const QRgb* row = reinterpret_cast<const QRgb*>(p.constScanLine(py));
                for (int px = x0; px < x1; ++px) {
                    r += qRed(row[px]);
                    g += qGreen(row[px]);
                    b += qBlue(row[px]);
                }
            }
            const double n = double(x1 - x0) * double(y1 - y0);
            out.setPixel(x, y,
                         qRgb(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n))));
        }
    }
    return out;
}
