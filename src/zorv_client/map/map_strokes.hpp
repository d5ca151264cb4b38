// The line work of the tactical map. A stroked line or outline is drawn
// with a pen that grows with the render target (1x1, 2x2, 2x2, 3x3 pixels)
// so that map symbols keep their weight at every resolution; a halo is
// copies of a line or outline shifted outward by up to `TEXT_SCALE` pixels,
// drawn first so the symbol reads on any terrain. Corner brackets mark a
// box given in 640x480 units. Every computed coordinate is clamped to the
// canvas range; the copies of one stroke or halo go to the canvas in one
// call (draw_polylines), which stops at the first failed copy and ends the
// drawing with its error.
#pragma once

#include <array>
#include <cstdint>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/hud/layout_metrics.hpp"

namespace zorv_client::map {

using canvas::Canvas;
using canvas::Color;
using canvas::Point;
using canvas::Result;
using layout::LayoutContext;

// A closed outline: four segments between five points, the last repeating
// the first.
using ClosedPolyline = std::array<Point, 5>;

// The colour of line halos.
inline constexpr Color line_halo_color = Color::argb(0xD20C1418);

// The segment once per pen offset, in `color` as given (alpha included).
Result draw_map_line_with_stroke(Canvas& canvas, const LayoutContext& layout, Point from, Point to, Color color);
// The outline once per pen offset, in `color` made opaque.
Result draw_map_polyline_with_stroke(Canvas& canvas, const LayoutContext& layout, const ClosedPolyline& points,
                                     Color color);
// The halo of a segment in `line_halo_color`: shifted left by 1..n pixels,
// then right, up and down; the segment itself is not drawn.
Result draw_offset_line(Canvas& canvas, const LayoutContext& layout, Point from, Point to);
// The halo of an outline in `color` (alpha included), shifted like a line's.
Result draw_offset_polyline(Canvas& canvas, const LayoutContext& layout, const ClosedPolyline& points, Color color);
// Four L-shaped brackets pointing inward at the corners of a box of
// `width` x `height` 640x480 units around `centre`, arms `arm` units long.
Result draw_map_corner_brackets(Canvas& canvas, const LayoutContext& layout, Point centre, std::uint16_t width,
                                std::uint16_t height, std::uint16_t arm, Color color);

}  // namespace zorv_client::map
