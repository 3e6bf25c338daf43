#include "SubjectPlacement.h"

#include "AreaAverage.h"

#include <algorithm>

PhotoSubject PhotoSubject::scaled(QSize from, QSize to) const {
    PhotoSubject s;
    if (from.isEmpty()) return s;
    const auto sx = [&](qint64 x) { return int(x * to.width() / from.width()); };
    const auto sy = [&](qint64 y) { return int(y * to.height() / from.height()); };
    for (const QRect& f : faces) {
        // Rounded outwards, so that a face inside the scaled frame is inside it at the photo's scale too.
        const int l = sx(f.left()), t = sy(f.top());
        const int r = int((qint64(f.x() + f.width()) * to.width() + from.width() - 1) / from.width());
        const int b = int((qint64(f.y() + f.height()) * to.height() + from.height() - 1) / from.height());
        s.faces.push_back(QRect(l, t, std::max(1, r - l), std::max(1, b - t)));
    }
    if (detail) s.detail = QPoint(sx(detail->x()), sy(detail->y()));
    return s;
}

namespace {

// The crop's top left along one axis: centred on [lo, hi) and kept inside [0, area).
int centredStart(int area, int crop, qint64 lo, qint64 hi) {
    const qint64 start = (lo + hi - crop) / 2;
    return int(std::clamp<qint64>(start, 0, area - crop));
}

bool cutsAFace(const QRect& crop, const std::vector<QRect>& faces) {
    for (const QRect& f : faces)
        if (crop.intersects(f) && !crop.contains(f)) return true;
    return false;
}

// The crop moved as little as it can, still holding the group, so that it cuts no other face (it either holds
// a face whole or misses it); where every position cuts one, the centred crop.
QRect uncutPlacement(QSize area, const QRect& centred, const QRect& group, const std::vector<QRect>& faces) {
    if (!cutsAFace(centred, faces)) return centred;
    const int w = centred.width(), h = centred.height();
    const int x0 = std::max(0, group.left() + group.width() - w),
              x1 = std::min(area.width() - w, group.left());
    const int y0 = std::max(0, group.top() + group.height() - h),
              y1 = std::min(area.height() - h, group.top());
    // The positions where an edge of the crop meets an edge of a face, on each axis.
    std::vector<int> xs{centred.x()}, ys{centred.y()};
    for (const QRect& f : faces) {
        for (int x : {f.left(), f.left() + f.width(), f.left() - w, f.left() + f.width() - w})
            if (x >= x0 && x <= x1) xs.push_back(x);
        for (int y : {f.top(), f.top() + f.height(), f.top() - h, f.top() + f.height() - h})
            if (y >= y0 && y <= y1) ys.push_back(y);
    }
    QRect best = centred;
    qint64 bestDistance = -1;
    for (int x : xs)
        for (int y : ys) {
            const QRect candidate(x, y, w, h);
            if (cutsAFace(candidate, faces)) continue;
            const qint64 d =
                qint64(x - centred.x()) * (x - centred.x()) + qint64(y - centred.y()) * (y - centred.y());
            if (bestDistance < 0 || d < bestDistance) {
                best = candidate;
                bestDistance = d;
            }
        }
    return best;
}

} // namespace

QRect placeCrop(QSize area, QSize crop, const PhotoSubject& subject) {
    crop = crop.boundedTo(area);
    std::vector<QRect> faces;
    for (const QRect& f : subject.faces) {
        const QRect inside = f.intersected(QRect(QPoint(0, 0), area));
        if (!inside.isEmpty()) faces.push_back(inside);
    }
    std::stable_sort(faces.begin(), faces.end(), [](const QRect& a, const QRect& b) {
        return qint64(a.width()) * a.height() > qint64(b.width()) * b.height();
    });
    QRect group;
    for (const QRect& f : faces) {
        const QRect joined = group.isNull() ? f : group.united(f);
        if (joined.width() <= crop.width() && joined.height() <= crop.height()) group = joined;
    }
    if (!group.isNull()) {
        const QRect centred(
            centredStart(area.width(), crop.width(), group.left(), qint64(group.left()) + group.width()),
            centredStart(area.height(), crop.height(), group.top(), qint64(group.top()) + group.height()),
            crop.width(), crop.height());
        return uncutPlacement(area, centred, group, faces);
    }
    const QPoint c = subject.detail.value_or(QPoint(area.width() / 2, area.height() / 2));
    return QRect(centredStart(area.width(), crop.width(), c.x(), c.x()),
                 centredStart(area.height(), crop.height(), c.y(), c.y()), crop.width(), crop.height());
}

std::optional<QPoint> detailCentroid(const QImage& picture, int measureWidth) {
    if (picture.isNull()) return std::nullopt;
    QImage small;
    if (picture.width() > measureWidth) {
        const int h = std::max(1, int(qint64(picture.height()) * measureWidth / picture.width()));
        small = areaAverage(picture, QSize(measureWidth, h));
    } else {
        small = picture.convertToFormat(QImage::Format_RGB32);
    }
    if (small.isNull() || small.width() < 2 || small.height() < 2) return std::nullopt;
    const int w = small.width(), h = small.height();
    std::vector<int> grey(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < w; ++x)
            grey[size_t(y) * w + x] = qGray(row[x]);
    }
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x) {
            const int g = grey[size_t(y) * w + x];
            const double e =
                std::abs(grey[size_t(y) * w + x + 1] - g) + std::abs(grey[size_t(y + 1) * w + x] - g);
            sum += e;
            sx += e * (x + 0.5);
            sy += e * (y + 0.5);
        }
    // Below one grey step per pixel on average the picture is flat: no region stands out.
    if (sum < double(w - 1) * (h - 1)) return std::nullopt;
    const double cx = sx / sum, cy = sy / sum;
    // Detail spread evenly puts the centroid within a few per cent of the middle: nothing to follow.
    if (std::abs(cx - (w - 1) / 2.0) < 0.02 * w && std::abs(cy - (h - 1) / 2.0) < 0.02 * h)
        return std::nullopt;
    return QPoint(int(cx * picture.width() / (w - 1)), int(cy * picture.height() / (h - 1)));
}
