// The gunsight's 2D shapes on the canvas, in its current draw colour: thick
// lines, rings of square dots, square outlines, the merged-target diamond,
// and the pipper geometry around one screen point.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "zorv_client/common/canvas.hpp"

namespace zorv_client::view3d {

struct ReticleSegment {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const ReticleSegment&, const ReticleSegment&) = default;
};
struct ReticlePoint {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const ReticlePoint&, const ReticlePoint&) = default;
};

struct ReflectorPipperGeometry {
    std::vector<ReticleSegment> segments;  // none here
    std::array<ReticleSegment, 4> ticks{};
    std::array<ReticlePoint, 5> centre_dots{};
    std::vector<ReticlePoint> dots;  // none here
    std::uint32_t ring_radius = 0;
    std::uint32_t halo_ring_width = 0;
    std::uint32_t tick_width = 0;
    std::uint32_t ring_width = 0;
};

// Ticks from SPACE_14 to SPACE_22 out on both axes, a plus of five dots
// one stroke apart, ring radius SPACE_11, strokes of TEXT_SCALE. Render
// target indices past 3 use 640x480.
ReflectorPipperGeometry reflector_pipper_geometry_for_target(std::int32_t x, std::int32_t y,
                                                             std::uint8_t render_target);

// A horizontal or vertical line drawn `thickness` times side by side; any
// other line once.
canvas::Result draw_reticle_line(canvas::Canvas& canvas, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                 std::int32_t y1, std::uint32_t thickness);

// A filled square of side `size` with its top-left at the point minus
// (size - 1) / 2.
canvas::Result draw_reticle_dot(canvas::Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t size);

// A ring of square dots of `dot_size`: every offset within the annulus of
// radius +- half_width, or the midpoint circle for a half-width below 1.
canvas::Result draw_reticle_ring_stroke(canvas::Canvas& canvas, std::int32_t cx, std::int32_t cy,
                                        std::int32_t radius, std::int32_t half_width, std::int32_t dot_size);

// A square outline of `side` around the centre as four filled rectangles.
canvas::Result draw_reticle_rect_outline(canvas::Canvas& canvas, std::int32_t cx, std::int32_t cy, std::uint32_t side,
                                         std::uint32_t thickness);

// The four edges of a diamond of half-diagonal r, in the colour with its
// alpha scaled by the brightness (clamped to [0, 1]).
canvas::Result draw_reflector_merged_diamond(canvas::Canvas& canvas, std::int32_t cx, std::int32_t cy, std::int32_t r,
                                             std::uint32_t thickness, canvas::Color colour, float brightness);

}  // namespace zorv_client::view3d
