#pragma once
// The zoom as a mapping instead of a copy: every pixel of a zoomed view names the photo pixels it shows. The
// window paints only the exposed part through it, and the frame's 640 x 360 is taken through it, so neither
// builds the zoomed photo. A reduced view averages the photo pixels each of its pixels covers (dropping all
// but one of them turns fine patterns into stripes); an enlarged one repeats the nearest pixel.

#include "AreaAverage.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

/// One step of the zoom menu and of `kestrova-cli photo --zoom`.
struct ZoomStep {
    int code;         ///< -2 = 12.5 %, -1 = 25 %, 0 = 50 %, 1 = 100 %, 2 = 200 %
    const char* name; ///< "12.5", "25", "50", "100", "200"
    bool shrink;      ///< width and height div factor (else times factor)
    int factor;
    const char* refusal; ///< shown when the view would be smaller than the frame; null where it cannot be
};

/// The five steps, smallest first.
extern const ZoomStep ZoomSteps[5];

/// The step of a code (-2 to 2); null for any other.
const ZoomStep* zoomStepByCode(int code);
/// The step named "12.5", "25", ... (a trailing "%" allowed); null for any other text.
const ZoomStep* zoomStepByName(const QString& name);

/// The size of the view of a photo at a step (64-bit: a 200 % view of a wide photo passes int range).
struct ViewSize {
    qint64 width = 0, height = 0;
};
ViewSize zoomedSize(QSize photo, const ZoomStep& step);

/// Why a photo cannot be opened for a slot: msg::PhotoTooSmall when it is smaller than the 640 x 360 slot
/// (the window and `kestrova-cli photo` refuse it before anything else); nothing when it fills the slot.
std::optional<QString> photoRefusal(QSize photo);

/// Why a view of that size cannot be shown at the step: the step's refusal when it would be smaller than the
/// 640 x 360 frame, the memory message beyond a 200 % view of the largest photo; nothing when it can.
std::optional<QString> zoomRefusal(const ZoomStep& step, ViewSize view);

/// How a reduced view gets its pixels. Views at 100 % and more are the same either way.
enum class ZoomSampling {
    Average, ///< each view pixel the average of the photo pixels it covers
    Drop,    ///< each view pixel the one photo pixel nearest its centre (the plain stretch)
};

/// The mapping from a view of size `view` onto a photo of size `photo`. Along an axis where the view is
/// shorter than the photo, view pixel t covers the photo from t * P / V to (t + 1) * P / V, so the view's
/// pixels share the photo out between them: averaging weighs each photo pixel by the part of it inside
/// (AreaAverage.h), dropping reads the pixel nearest the centre. Elsewhere it covers the nearest photo pixel.
class ZoomMapping {
public:
    ZoomMapping() = default;
    ZoomMapping(QSize photo, QSize view, ZoomSampling sampling);

    QSize viewSize() const { return view_; }
    ZoomSampling sampling() const { return sampling_; }
    /// The photo pixel nearest the centre of a view pixel: what dropping shows.
    int photoX(int viewX) const { return axisIndex(x_, viewX); }
    int photoY(int viewY) const { return axisIndex(y_, viewY); }

    /// The view's pixels in `area` (view coordinates) as an RGB32 picture of area's size, read from `photo`
    /// (RGB32, of the mapped photo's size); what lies outside the view is 0, as QImage::copy leaves it. Null
    /// when area is empty or the photo is not the mapped one.
    QImage render(const QImage& photo, const QRect& area) const;

    /// The photo pixels that the view's `area` covers, whatever the sampling, for the status line: along a
    /// reduced axis from t * P / V to (t + 1) * P / V in integer division (a pixel only partly inside at the
    /// far edge is not counted).
    QRect photoRect(const QRect& area) const;

private:
    // 16.16 fixed point: photo index of view index t = (start + t * step) >> 16.
    struct Axis {
        quint32 start = 0, step = 0;
        int photoLength = 0, viewLength = 0;
        bool reduces() const { return viewLength < photoLength; }
    };
    static Axis axis(int photoLength, int viewLength);
    // 64-bit: past 65536 view columns a 32-bit product would wrap.
    static int axisIndex(const Axis& a, int t) { return int((a.start + quint64(t) * a.step) >> 16); }
    static int coverBegin(const Axis& a, int t);
    static int coverEnd(const Axis& a, int t);
    static AreaAxis averagedAxis(const Axis& a, int first, int count);
    // The view's pixels in r (inside the view) into `out` at `at`.
    void renderDropped(const QImage& photo, const QRect& r, QImage& out, QPoint at) const;
    void renderAveraged(const QImage& photo, const QRect& r, QImage& out, QPoint at) const;

    QSize photo_, view_;
    ZoomSampling sampling_ = ZoomSampling::Drop;
    Axis x_, y_;
};
