/*
 * Sorts set-up triangles into horizontal strips of the viewport, so that each strip can be drawn
 * from its own list of indices. The set-ups must be complete before bin_strip_triangles runs, as
 * it reads their clipped rows and keeps positions in that vector.
 */
#include "zorv_client/view3d/raster/strip_triangles.hpp"

#include <algorithm>

namespace zorv_client::view3d {

void bin_strip_triangles(const ViewportRect& viewport, std::int64_t rows_per_strip, StripTriangles& triangles) {
    const RowStrip whole = RowStrip::whole(viewport);
    const std::int64_t rows = whole.empty() ? 0 : whole.last - whole.first + 1;
    // Rounds up: 100 rows in strips of 32 give 4 strips, the last one shorter. rows_per_strip must
    // be above zero.
    const auto strips = static_cast<std::size_t>((rows + rows_per_strip - 1) / rows_per_strip);
    triangles.rows_per_strip = rows_per_strip;
    triangles.bins.resize(strips);
    for (auto& bin : triangles.bins) bin.clear();
    triangles.rows_skipped = 0;
    for (std::size_t i = 0; i < triangles.setups.size(); ++i) {
        const TriangleSetup& setup = triangles.setups[i];
        // Added before the draws test, because a triangle clipped away entirely draws nothing but
        // still has skipped rows.
        triangles.rows_skipped += setup.stats.terrain_horizon_rows_skipped;
        if (!setup.draws) continue;
        const RowStrip drawn =
            RowStrip{setup.stats.clipped_rows.first, setup.stats.clipped_rows.last}.within(whole);
        if (drawn.empty()) continue;
        const auto first = static_cast<std::size_t>((drawn.first - whole.first) / rows_per_strip);
        const auto last = std::min(static_cast<std::size_t>((drawn.last - whole.first) / rows_per_strip), strips - 1);
        for (std::size_t strip = first; strip <= last; ++strip)
            triangles.bins[strip].push_back(static_cast<std::uint32_t>(i));
    }
}

}  // namespace zorv_client::view3d
