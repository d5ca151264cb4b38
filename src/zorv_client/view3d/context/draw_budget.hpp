// What bounds a pass whose items the world sets (aircraft, their shadows,
// bombs, smoke, tracer streaks): items are taken nearest first while their
// number and the screen they may cover, summed, stay within the pass's
// limits, so that a crowd at the camera costs no more to draw than the
// limits allow. The screen an item may cover is worked out from a box
// around it before any of it is drawn, on the thread that builds the pass,
// so that the items drawn are the same at every thread count. Only what
// can be seen weighs: the part of a box behind the near plane or outside
// the view covers none of it, so that what lies behind the camera never
// takes the place of what is in view.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/vec3.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

// The pixels of the viewport that a world box may cover: the rectangle
// around the projection of its part at or beyond the near plane (its
// corners there and the points where its edges cross the plane), clipped
// to the viewport; 0 when no part of it lies beyond the near plane or the
// rectangle misses the viewport; the whole viewport when a corner is not a
// finite number.
std::uint64_t box_screen_pixels(const Camera& camera, Vec3 low, Vec3 high);

// The length in pixels of the part of a screen segment within the
// viewport, what a line drawn along it may cover of the view; infinity
// when an end is not a finite number.
float segment_screen_length(const ViewportRect& viewport, ScreenPoint2 a, ScreenPoint2 b);

// The limits of one pass: at most `most_items` items, and items whose
// screens sum to at most `most_screens` viewports. The first item is always
// taken.
class DrawBudget {
public:
    DrawBudget(const ViewportRect& viewport, std::size_t most_items, std::uint32_t most_screens);
    // The camera's viewport.
    DrawBudget(const Camera& camera, std::size_t most_items, std::uint32_t most_screens);

    // Whether an item that may cover `pixels` is drawn; it is counted when
    // it is.
    bool take(std::uint64_t pixels);

    std::size_t taken() const { return taken_; }

private:
    std::size_t most_items_;
    std::uint64_t most_pixels_;
    std::size_t taken_ = 0;
    std::uint64_t pixels_ = 0;
};

}  // namespace zorv_client::view3d
