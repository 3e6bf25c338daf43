#include "AreaAverage.h"

#include <algorithm>

// In units of 1 / T of a source pixel, target pixel t spans [t * S, (t + 1) * S) and source pixel i spans
// [i * T, (i + 1) * T): the overlaps are whole numbers, the inner ones T, and each target pixel's add up to
// S.
AreaAxis AreaAxis::covering(int sourceLength, int targetLength, int first, int count) {
    AreaAxis a;
    const quint64 s = quint64(sourceLength), t = quint64(targetLength);
    a.inner_ = t;
    a.total_ = s;
    a.begin_.resize(size_t(count));
    a.end_.resize(size_t(count));
    a.first_.resize(size_t(count));
    a.last_.resize(size_t(count));
    for (int k = 0; k < count; ++k) {
        const quint64 from = quint64(first + k) * s, to = from + s; // in 1 / T
        const quint64 b = from / t, e = (to + t - 1) / t;           // source pixels [b, e)
        a.begin_[size_t(k)] = int(b);
        a.end_[size_t(k)] = int(e);
        if (e - b == 1) {
            a.first_[size_t(k)] = a.last_[size_t(k)] = s;
        } else {
            a.first_[size_t(k)] = (b + 1) * t - from;
            a.last_[size_t(k)] = to - (e - 1) * t;
        }
    }
    return a;
}

AreaAxis AreaAxis::single(std::vector<int> sourceIndex) {
    AreaAxis a;
    const size_t n = sourceIndex.size();
    a.begin_ = sourceIndex;
    a.end_.resize(n);
    for (size_t k = 0; k < n; ++k)
        a.end_[k] = sourceIndex[k] + 1;
    a.first_.assign(n, 1);
    a.last_.assign(n, 1);
    return a;
}

namespace {

struct Channels {
    std::vector<quint32> red, green, blue;
    explicit Channels(size_t n) : red(n), green(n), blue(n) {}
    void clear() {
        std::fill(red.begin(), red.end(), 0);
        std::fill(green.begin(), green.end(), 0);
        std::fill(blue.begin(), blue.end(), 0);
    }
};

void addRow(const QRgb* src, int width, Channels& sums) {
    for (int i = 0; i < width; ++i) {
        const quint32 c = src[i];
        sums.red[size_t(i)] += (c >> 16) & 0xFF;
        sums.green[size_t(i)] += (c >> 8) & 0xFF;
        sums.blue[size_t(i)] += c & 0xFF;
    }
}

} // namespace

// Two passes per target row: the source rows it covers summed column by column with their weights (the
// inner rows plainly, then times their common weight), then each target pixel's columns the same way. A
// column's sum stays below 255 x the source height (the weights of a row add up to it), a pixel's below
// 255 x the source's area: 32 and 64 bits.
void averageInto(const QImage& source, const AreaAxis& x, const AreaAxis& y, QImage& out, QPoint at) {
    if (x.size() == 0 || y.size() == 0) return;
    int first = x.begin(0), last = x.end(0);
    for (int i = 1; i < x.size(); ++i) {
        first = std::min(first, x.begin(i));
        last = std::max(last, x.end(i));
    }
    const int width = last - first;
    Channels inner{size_t(width)}, sums{size_t(width)};
    const quint64 total = x.total() * y.total(), half = total / 2;
    for (int ty = 0; ty < y.size(); ++ty) {
        const int b = y.begin(ty), e = y.end(ty);
        const auto row = [&](int py) {
            return reinterpret_cast<const QRgb*>(source.constScanLine(py)) + first;
        };
        inner.clear();
        for (int py = b + 1; py < e - 1; ++py)
            addRow(row(py), width, inner);
        const quint32 wf = quint32(y.firstWeight(ty)), wl = quint32(y.lastWeight(ty)),
                      wi = quint32(y.inner());
        const QRgb* top = row(b);
        const QRgb* bottom = row(e - 1);
        const bool one = e - b == 1;
        for (int i = 0; i < width; ++i) {
            const quint32 c = top[i], d = bottom[i];
            sums.red[size_t(i)] = inner.red[size_t(i)] * wi + ((c >> 16) & 0xFF) * wf;
            sums.green[size_t(i)] = inner.green[size_t(i)] * wi + ((c >> 8) & 0xFF) * wf;
            sums.blue[size_t(i)] = inner.blue[size_t(i)] * wi + (c & 0xFF) * wf;
            if (!one) {
                sums.red[size_t(i)] += ((d >> 16) & 0xFF) * wl;
                sums.green[size_t(i)] += ((d >> 8) & 0xFF) * wl;
                sums.blue[size_t(i)] += (d & 0xFF) * wl;
            }
        }
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(at.y() + ty)) + at.x();
        for (int tx = 0; tx < x.size(); ++tx) {
            const int cb = x.begin(tx) - first, ce = x.end(tx) - first;
            const quint64 f = x.firstWeight(tx), l = x.lastWeight(tx);
            quint64 r = quint64(sums.red[size_t(cb)]) * f, g = quint64(sums.green[size_t(cb)]) * f,
                    bl = quint64(sums.blue[size_t(cb)]) * f;
            if (ce - cb > 1) {
                quint64 ir = 0, ig = 0, ib = 0;
                for (int i = cb + 1; i < ce - 1; ++i) {
                    ir += sums.red[size_t(i)];
                    ig += sums.green[size_t(i)];
                    ib += sums.blue[size_t(i)];
                }
                const quint64 w = x.inner();
                r += ir * w + quint64(sums.red[size_t(ce - 1)]) * l;
                g += ig * w + quint64(sums.green[size_t(ce - 1)]) * l;
                bl += ib * w + quint64(sums.blue[size_t(ce - 1)]) * l;
            }
            // Rounded to the nearest value, halves up.
            dst[tx] = qRgb(int((r + half) / total), int((g + half) / total), int((bl + half) / total));
        }
    }
}

QImage areaAverage(const QImage& source, QSize target) {
    // A column's sum must stay within 32 bits (see averageInto); no picture we load comes near.
    constexpr int kTallest = int(0xFFFFFFFFu / 255);
    if (source.isNull() || target.isEmpty() || source.height() > kTallest) return QImage();
    const QImage rgb =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    QImage out(target, QImage::Format_RGB32);
    if (rgb.isNull() || out.isNull()) return QImage();
    averageInto(rgb, AreaAxis::covering(rgb.width(), target.width(), 0, target.width()),
                AreaAxis::covering(rgb.height(), target.height(), 0, target.height()), out, QPoint(0, 0));
    return out;
}
