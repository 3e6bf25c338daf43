#include "ZoomMapping.h"

#include "PhotoLoader.h"

#include <QtMath>

#include <algorithm>

const ZoomStep ZoomSteps[5] = {
    {-2, "12.5", true, 8, "画像サイズが5120×2880未満のデータは12.5%に縮小できません"},
    {-1, "25", true, 4, "画像サイズが2560×1440未満のデータは25%に縮小できません"},
    {0, "50", true, 2, "画像サイズが1280×720未満のデータは縮小できません"},
    {1, "100", false, 1, nullptr},
    {2, "200", false, 2, nullptr},
};

const ZoomStep* zoomStepByCode(int code) {
    for (const ZoomStep& s : ZoomSteps)
        if (s.code == code) return &s;
    return nullptr;
}

const ZoomStep* zoomStepByName(const QString& name) {
    for (const ZoomStep& s : ZoomSteps)
        if (name == QLatin1String(s.name) || name == QLatin1String(s.name) + QLatin1Char('%')) return &s;
    return nullptr;
}

ViewSize zoomedSize(QSize photo, const ZoomStep& step) {
    if (step.shrink) return {photo.width() / step.factor, photo.height() / step.factor};
    return {qint64(photo.width()) * step.factor, qint64(photo.height()) * step.factor};
}

std::optional<QString> zoomRefusal(const ZoomStep& step, ViewSize view) {
    if (view.width < 640 || view.height < 360) return QString::fromUtf8(step.refusal ? step.refusal : "");
    // Nothing is built any more, but a view beyond a 200 % view of the largest photo stays refused.
    if (view.width * view.height > MaxPicturePixels * 4) return QString::fromUtf8(NoMemoryText);
    return std::nullopt;
}

// The nearest-pixel stretch the view used to be built with: the photo length over the view length in 16.16
// fixed point, starting half a step in (at the centre of the first view pixel).
ZoomMapping::Axis ZoomMapping::axis(int photoLength, int viewLength) {
    if (photoLength <= 0 || viewLength <= 0) return {};
    const double s = double(photoLength) / double(viewLength);
    return {quint32(qCeil(0.5 * s * 65536) - 1), quint32(int(65536 * s))};
}

ZoomMapping::ZoomMapping(QSize photo, QSize view)
    : photo_(photo), view_(view), x_(axis(photo.width(), view.width())),
      y_(axis(photo.height(), view.height())) {}

QImage ZoomMapping::render(const QImage& photo, const QRect& area) const {
    if (area.isEmpty() || photo.size() != photo_ || photo.format() != QImage::Format_RGB32) return QImage();
    QImage out(area.size(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    const QRect r = area.intersected(QRect(QPoint(0, 0), view_));
    if (r != area) out.fill(0);
    if (r.isEmpty()) return out;
    const int dx = r.x() - area.x(), dy = r.y() - area.y();
    std::vector<int> columns(size_t(r.width()));
    for (int i = 0; i < r.width(); ++i)
        columns[size_t(i)] = photoX(r.x() + i);
    int lastRow = -1;
    for (int y = 0; y < r.height(); ++y) {
        const int sy = photoY(r.y() + y);
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(dy + y)) + dx;
        if (sy == lastRow) { // an enlarged view repeats rows: copy the one just made
            std::copy_n(reinterpret_cast<const QRgb*>(out.constScanLine(dy + y - 1)) + dx, r.width(), dst);
            continue;
        }
        lastRow = sy;
        const auto* src = reinterpret_cast<const QRgb*>(photo.constScanLine(sy));
        for (int x = 0; x < r.width(); ++x)
            dst[x] = src[columns[size_t(x)]];
    }
    return out;
}

QRect ZoomMapping::photoRect(const QRect& area) const {
    const QRect r = area.intersected(QRect(QPoint(0, 0), view_));
    if (r.isEmpty()) return {};
    return QRect(QPoint(photoX(r.left()), photoY(r.top())), QPoint(photoX(r.right()), photoY(r.bottom())));
}
