#pragma once
// The size of the unit's photo slots: every photo sent to a slot is this picture, and a photo smaller than it
// is refused. The one pair of constants for 640 x 360 (the screen's 640 x 480 is another matter:
// protocol/Protocol.h).

namespace proto {

constexpr int PhotoWidth = 640;
constexpr int PhotoHeight = 360;

} // namespace proto
