#include "ZoomMapping.h"

#include "AreaAverage.h"

#include "Messages.h"
#include "PhotoLoader.h"
#include "PhotoSlot.h"

#include <QtMath>

#include <algorithm>

// Each refusal text names 640 x 360 times the factor: at 12.5 % that is 640 * 8 = 5120 by 360 * 8
// = 2880. Changing a factor means changing its text too.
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

// Shrinking drops the remainder: widths 5120 to 5127 all give 640, while 5119 gives 639, which
// zoomRefusal turns down. Enlarging widens to 64 bits before multiplying, since the int product
// could already have overflowed.
ViewSize zoomedSize(QSize photo, const ZoomStep& step) {
    if (step.shrink) return {photo.width() / step.factor, photo.height() / step.factor};
    return {qint64(photo.width()) * step.factor, qint64(photo.height()) * step.factor};
}

namespace {
// The frame, and so the photo slot, must lie wholly inside what it is taken from.
bool holdsPhotoSlot(qint64 width, qint64 height) {
    return width >= proto::PhotoWidth && height >= proto::PhotoHeight;
}
} // namespace

std::optional<QString> photoRefusal(QSize photo) {
    if (!holdsPhotoSlot(photo.width(), photo.height())) return msg::PhotoTooSmall;
    return std::nullopt;
}

std::optional<QString> zoomRefusal(const ZoomStep& step, ViewSize view) {
    // The 100 and 200 steps carry no text: they keep or double the size, so a photo that passed
    // photoRefusal cannot fail here.
    if (!holdsPhotoSlot(view.width, view.height)) return QString::fromUtf8(step.refusal ? step.refusal : "");
    // Nothing is built any more, but a view beyond a 200 % view of the largest photo stays refused.
    if (view.width * view.height > MaxPicturePixels * 4) return QString::fromUtf8(NoMemoryText);
    return std::nullopt;
}

// The nearest-pixel stretch the view used to be built with: the photo length over the view length in 16.16
// fixed point, starting half a step in (at the centre of the first view pixel).
ZoomMapping::Axis ZoomMapping::axis(int photoLength, int viewLength) {
    if (photoLength <= 0 || viewLength <= 0) return {};
    const double s = double(photoLength) / double(viewLength);
    // Halving 1280 to 640 gives s = 2, start 65535 and step 131072: view pixel 0 reads photo pixel
    // 0, and pixel 1 reads 196607 >> 16 = 2. The - 1 gives a centre that falls between two photo
    // pixels to the lower one. Cutting the step instead of rounding it up keeps the last index
    // below photoLength.
    return {quint32(qCeil(0.5 * s * 65536) - 1), quint32(int(65536 * s)), photoLength, viewLength};
}

ZoomMapping::ZoomMapping(QSize photo, QSize view, ZoomSampling sampling)
    : photo_(photo), view_(view), sampling_(sampling), x_(axis(photo.width(), view.width())),
      y_(axis(photo.height(), view.height())) {}

// With 5125 photo pixels on 640 view pixels, view pixel 0 covers 0 to 7 and pixel 639 covers 5116
// to 5124: the remainder makes some spans one pixel longer.
int ZoomMapping::coverBegin(const Axis& a, int t) {
    if (!a.reduces()) return axisIndex(a, t);
    return int(qint64(t) * a.photoLength / a.viewLength);
}

// On a reduced axis a span ends where the next begins, so there are no gaps or overlaps, and it
// holds at least one pixel because the photo is longer than the view. renderAveraged divides by
// that count.
int ZoomMapping::coverEnd(const Axis& a, int t) {
    return a.reduces() ? coverBegin(a, t + 1) : axisIndex(a, t) + 1;
}

QImage ZoomMapping::render(const QImage& photo, const QRect& area) const {
    // Both renderers read the scan lines as QRgb words at indices computed for photo_, so another
    // format or size would be misread or overrun.
    if (area.isEmpty() || photo.size() != photo_ || photo.format() != QImage::Format_RGB32) return QImage();
    QImage out(area.size(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    const QRect r = area.intersected(QRect(QPoint(0, 0), view_));
    // Only an area reaching past the view needs clearing, as the renderers write every pixel of r.
    // An area starting at x = -10 leaves ten zero columns, and `at` shifts the rest by 10.
    if (r != area) out.fill(0);
    if (r.isEmpty()) return out;
    const QPoint at = r.topLeft() - area.topLeft();
    const bool reduced = x_.reduces() || y_.reduces();
    if (sampling_ == ZoomSampling::Average && reduced)
        renderAveraged(photo, r, out, at);
    else
        renderDropped(photo, r, out, at);
    return out;
}

void ZoomMapping::renderDropped(const QImage& photo, const QRect& r, QImage& out, QPoint at) const {
    // The column lookup is the same for every row, so it is done once.
    std::vector<int> columns(size_t(r.width()));
    for (int i = 0; i < r.width(); ++i)
        columns[size_t(i)] = photoX(r.x() + i);
    int lastRow = -1;
    for (int y = 0; y < r.height(); ++y) {
        const int sy = photoY(r.y() + y);
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(at.y() + y)) + at.x();
        if (sy == lastRow) { // an enlarged view repeats rows: copy the one just made
            std::copy_n(reinterpret_cast<const QRgb*>(out.constScanLine(at.y() + y - 1)) + at.x(), r.width(),
                        dst);
            continue;
        }
        lastRow = sy;
        const auto* src = reinterpret_cast<const QRgb*>(photo.constScanLine(sy));
        for (int x = 0; x < r.width(); ++x)
            dst[x] = src[columns[size_t(x)]];
    }
}

// Along a reduced axis each view pixel averages the photo area it covers (AreaAverage.h, the same reduction
// as the fitted photo's); along an enlarged one it takes the nearest pixel.
AreaAxis ZoomMapping::averagedAxis(const Axis& a, int first, int count) {
    if (a.reduces()) return AreaAxis::covering(a.photoLength, a.viewLength, first, count);
    std::vector<int> nearest(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        nearest[size_t(i)] = axisIndex(a, first + i);
    return AreaAxis::single(std::move(nearest));
}

void ZoomMapping::renderAveraged(const QImage& photo, const QRect& r, QImage& out, QPoint at) const {
    averageInto(photo, averagedAxis(x_, r.x(), r.width()), averagedAxis(y_, r.y(), r.height()), out, at);
}

QRect ZoomMapping::photoRect(const QRect& area) const {
    const QRect r = area.intersected(QRect(QPoint(0, 0), view_));
    if (r.isEmpty()) return {};
    // QRect corners are inclusive, hence the - 1 on the ends. At 50 %, view columns 10 to 13 give
    // photo columns 20 to 27.
    return QRect(QPoint(coverBegin(x_, r.left()), coverBegin(y_, r.top())),
                 QPoint(coverEnd(x_, r.right()) - 1, coverEnd(y_, r.bottom()) - 1));
}
