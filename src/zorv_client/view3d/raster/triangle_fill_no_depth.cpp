/*
 * Blends one flat colour over a triangle a row at a time: the triangle's rows are cut to the
 * strip, each row's covered columns become a layer-relative run, and blend_run writes it.
 */
#include <algorithm>
#include <cmath>

#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/screen_plane.hpp"
#include "zorv_client/view3d/raster/triangle_fill.hpp"
#include "zorv_client/view3d/raster/triangle_rows.hpp"

namespace zorv_client::view3d {

void fill_triangle_no_depth(SoftFramebuffer& layer, const ViewportRect& clip, const std::array<ScreenPoint2, 3>& p,
                            std::uint32_t rgba, RowStrip strip) {
    // A viewport without columns or rows has no pixel to draw (its row and
    // column ranges are clamped to its first row and column, outside it).
    if (clip.width == 0 || clip.height == 0) return;
    const auto rows = triangle_rows(p, clip);
    if (!rows) return;
    // triangle_rows looks only at y and ignores a NaN among them, so a NaN vertex or an infinite x
    // can still reach this test.
    for (const auto& v : p)
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
    if (!triangle_area_is_usable(p)) return;
    const std::uint32_t argb = swap_red_blue(rgba);
    if ((argb >> 24) == 0) return;
    // Both ends are inclusive: rows 10..20 with a strip of 16..31 draw 16..20, and a strip that
    // misses the triangle leaves the loop empty.
    const std::int64_t first_row = std::max<std::int64_t>(rows->first, strip.first);
    const std::int64_t last_row = std::min<std::int64_t>(rows->last, strip.last);
    for (std::int64_t row = first_row; row <= last_row; ++row) {
        const std::int64_t layer_row = row - clip.y;
        if (layer_row < 0 || layer_row >= clip.height || static_cast<std::uint64_t>(layer_row) >= layer.height) continue;
        const auto span = triangle_row_span(p, static_cast<float>(row) + 0.5f, clip);
        if (!span) continue;
        // The span never starts left of clip.x, so the difference cannot wrap when made unsigned.
        const std::uint64_t first = static_cast<std::uint64_t>(span->first - static_cast<std::int64_t>(clip.x));
        // A layer narrower than the viewport cuts the run at its last column.
        const std::uint64_t last =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(span->last - static_cast<std::int64_t>(clip.x)),
                                    layer.width == 0 ? 0 : layer.width - 1);
        if (layer.width == 0 || first > last) continue;
        const std::uint64_t start = static_cast<std::uint64_t>(layer_row) * layer.width + first;
        if (start + (last - first) >= layer.size()) continue;
        blend_run(layer.data() + start, last - first + 1, argb);
    }
}

}  // namespace zorv_client::view3d
