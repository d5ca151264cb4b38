// Triangle lists drawn in strips: every triangle is set up once and listed,
// in list order, under each strip its rows reach, so that a strip visits
// only its own triangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorv_client/view3d/raster/pixel_runs.hpp"
#include "zorv_client/view3d/raster/triangle_fill.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

struct StripTriangles {
    std::vector<TriangleSetup> setups;
    // Rows per strip, and per strip of the viewport the indices of the
    // set-ups that draw rows in it, ascending.
    std::int64_t rows_per_strip = strip_rows;
    std::vector<std::vector<std::uint32_t>> bins;
    // The rows the horizon clip removed, over all set-ups.
    std::uint64_t rows_skipped = 0;
};

// The index of the strip of `rows_per_strip` rows holding `rows`.
inline std::size_t strip_index(const ViewportRect& viewport, RowStrip rows, std::int64_t rows_per_strip) {
    return static_cast<std::size_t>((rows.first - viewport.y) / rows_per_strip);
}

// Lists the set-ups by strips of `rows_per_strip` rows and adds up their
// clipped rows.
void bin_strip_triangles(const ViewportRect& viewport, std::int64_t rows_per_strip, StripTriangles& triangles);

// Calls draw(setup) for every set-up listed under the strip holding `rows`,
// in list order.
template <typename Draw>
void for_each_strip_triangle(const StripTriangles& triangles, const ViewportRect& viewport, RowStrip rows,
                             Draw&& draw) {
    const std::size_t strip = strip_index(viewport, rows, triangles.rows_per_strip);
    if (strip >= triangles.bins.size()) return;
    for (const std::uint32_t i : triangles.bins[strip]) draw(triangles.setups[i]);
}

}  // namespace zorv_client::view3d
