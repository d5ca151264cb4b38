// The ground grid: a flat reference grid on the plane z = 0, drawn when no
// world applies to the view. Lines every 250 m from -4,500 m to 4,500 m in
// both directions, each cut into 125 m segments; lines on whole kilometres
// are brighter. Every segment is drawn through a pass of its own with the
// soft depth test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"
#include "zorv_client/view3d/raster/world_segment.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

// RGBA bytes.
inline constexpr std::uint32_t ground_grid_major_colour = 0xAA547A64u;  // 100, 122, 84, 170
inline constexpr std::uint32_t ground_grid_minor_colour = 0x783A5642u;  // 66, 86, 58, 120

inline constexpr std::size_t ground_grid_lines_per_direction = 37;
inline constexpr std::size_t ground_grid_segments_per_line = 72;
inline constexpr std::size_t ground_grid_segment_count =
    ground_grid_lines_per_direction * 2 * ground_grid_segments_per_line;

// Segment `index` in drawing order: per line coordinate (west to east,
// south to north) first the line x = f, then the line y = f, each from its
// negative end.
WorldSegment ground_grid_segment(std::size_t index);

// Returns the first pass error. The world is not used: the grid is drawn
// only when there is none.
DrawResult draw_ground_grid(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                            const zorv_assets::CanonicalWorld* world, const Camera& camera,
                            const ViewportRect& viewport);

// The framebuffer pass of one segment.
DrawResult draw_ground_grid_segment(SoftwarePresenter& presenter, canvas::Canvas& canvas, const Camera& camera,
                                    const ViewportRect& viewport, const WorldSegment& segment);

}  // namespace zorv_client::view3d
