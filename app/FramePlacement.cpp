#include "FramePlacement.h"

#include "Protocol.h"

#include <algorithm>

namespace {
constexpr int hw = proto::PhotoWidth / 2, hh = proto::PhotoHeight / 2;

// One axis of a mouse down: origin of the view, its largest frame position, the wanted position.
int placeOnDown(int origin, int maxPos, int wanted, bool scrolledCase) {
    if (scrolledCase && origin < 0) return 0;
    if (origin >= wanted) return origin;
    if (wanted >= maxPos) return maxPos < 0 ? 0 : maxPos;
    return wanted;
}

int correctOnMove(int origin, int maxPos, int pos, int pointer, int half, int eventCoord) {
    if (origin < 0) return eventCoord <= 0 ? 0 : pos;
    if (origin >= pos) return origin;
    if (pos >= maxPos) return maxPos;
    pos = pointer - half;
    return origin >= pos ? origin : pos;
}
} // namespace

QPoint frameAfterMouseDown(QPoint p, const ViewGeometry& v, bool onFrame) {
    const int maxL = v.IL + v.IW - proto::PhotoWidth, maxT = v.IT + v.IH - proto::PhotoHeight;
    return {placeOnDown(v.IL, maxL, p.x() - hw, onFrame), placeOnDown(v.IT, maxT, p.y() - hh, onFrame)};
}

std::optional<QPoint> frameAfterMouseMove(QPoint p, QPoint eventPos, const ViewGeometry& v) {
    const int maxL = v.IL + v.IW - proto::PhotoWidth, maxT = v.IT + v.IH - proto::PhotoHeight;
    int L = p.x() - hw, T = p.y() - hh;
    if (L < 0 && T < 0) return std::nullopt;
    if (L <= 0) L = 0;
    if (T <= 0) T = 0;
    if (L > maxL) L = maxL;
    if (T > maxT) T = maxT;
    return QPoint(correctOnMove(v.IL, maxL, L, p.x(), hw, eventPos.x()),
                  correctOnMove(v.IT, maxT, T, p.y(), hh, eventPos.y()));
}

QPoint frameAfterStep(QPoint frame, QPoint step, const ViewGeometry& v) {
    const int maxL = v.IL + v.IW - proto::PhotoWidth, maxT = v.IT + v.IH - proto::PhotoHeight;
    const QPoint to = frame + step;
    return {std::clamp(to.x(), v.IL, std::max(v.IL, maxL)), std::clamp(to.y(), v.IT, std::max(v.IT, maxT))};
}
