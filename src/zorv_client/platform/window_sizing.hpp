// How big a window is made for the 4:3 picture, from the usable display area.
#pragma once

#include <cstdint>
#include <optional>

#include "zorv_client/common/canvas.hpp"

namespace zorv_client::platform {

// The usable area of display 0 in points, or none when it is unknown.
using DisplayBounds = std::optional<canvas::Size>;

}  // namespace zorv_client::platform

namespace zorv_client::render_target {

using platform::DisplayBounds;

// The largest 4:3 rectangle inside the display and inside 1280x960 points;
// 1280x960 when the display is unknown.
canvas::Size default_windowed_box(DisplayBounds bounds);

// The largest whole multiple of 640x480 pixels that fits on the display,
// in points, for a window of `pixels_per_point`: every logical pixel of the
// 640x480 baseline then covers a whole number of screen pixels. Scale 0
// gives the default box; an unknown display 1280x960.
canvas::Size windowed_window_points(DisplayBounds bounds, std::uint32_t pixels_per_point);

}  // namespace zorv_client::render_target
