#pragma once
// Windows on small screens: a window of fixed size that would run off the available area is made to fit it
// (its content then scrolls), and windows are placed within that area.

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

/// The frame the window manager puts around `w`; before it has framed the window, a title bar and thin
/// borders are assumed.
QMargins frameMargins(const QWidget* w);

/// The client size for content of `natural` size in a window with `frame` inside `available`: `natural`
/// itself when it fits, otherwise as much as fits, with room for the scroll bar (`scrollBarExtent`) across a
/// side that scrolls when the other side has room for it.
QSize fittedClientSize(QSize natural, QMargins frame, QRect available, int scrollBarExtent);

/// Where a window's frame of `frameSize` goes when it should be at `wanted`: there when it lies inside
/// `available`, otherwise moved (up and left first) until it does.
QPoint keepInside(QPoint wanted, QSize frameSize, QRect available);

/// The area of `r` that at least one of `others` covers.
qint64 coveredArea(QRect r, const QList<QRect>& others);

/// Where a window's frame of `frameSize` goes inside `available` so that it covers as little of `others`
/// (the frames of the program's other windows) as the area allows; of equally good places the one nearest
/// `preferred`. A frame larger than the area goes to its top left.
QPoint leastCovering(QSize frameSize, QRect available, const QList<QRect>& others, QPoint preferred);
