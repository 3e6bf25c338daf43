#pragma once
// The arithmetic of the 640 x 360 frame over the photo view. Positions are in the scroll box's client
// coordinates; the view's left/top are negative when it is scrolled.

#include <QPoint>
#include <optional>

struct ViewGeometry {
    int IL = 0, IT = 0, IW = 0, IH = 0; ///< the view's left, top, width, height
};

/// Mouse down on the frame itself (onFrame) or on the view outside it: the frame's new left/top.
QPoint frameAfterMouseDown(QPoint p, const ViewGeometry& v, bool onFrame);
/// Mouse moving while dragging; eventPos is the event's position in the receiving control. nullopt: stays.
std::optional<QPoint> frameAfterMouseMove(QPoint p, QPoint eventPos, const ViewGeometry& v);
/// The frame moved by `step` from `frame` (a key press), kept on the view as the mouse keeps it.
QPoint frameAfterStep(QPoint frame, QPoint step, const ViewGeometry& v);
