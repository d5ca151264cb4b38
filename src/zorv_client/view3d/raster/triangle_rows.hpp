// The coverage rules every triangle rasteriser shares: pixel centres at
// integer + 0.5, a pixel covered when ymin <= row + 0.5 < ymax and
// xl <= column + 0.5 < xr (top-left rule), rows from edge crossings.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

struct PixelRange {
    std::int32_t first = 0;
    std::int32_t last = 0;
    friend bool operator==(const PixelRange&, const PixelRange&) = default;
};

// First pixel whose centre is at or past `low`, and last one before `high`.
inline std::int32_t first_covered(float low) { return saturating_i32(std::ceil(low - 0.5f)); }
inline std::int32_t last_covered(float high) {
    return static_cast<std::int32_t>(std::max<std::int64_t>(
        static_cast<std::int64_t>(saturating_i32(std::ceil(high - 0.5f))) - 1, std::numeric_limits<std::int32_t>::min()));
}

// The last viewport column (row) as a wide integer; the first one when the
// size is 0.
inline std::int64_t last_of(std::int32_t origin, std::uint32_t size) {
    return static_cast<std::int64_t>(origin) + (size == 0 ? 0 : static_cast<std::int64_t>(size) - 1);
}

// The rows of a triangle: from the smallest to the largest vertex y (a NaN
// among them ignored), each end clamped into the viewport's rows. None when
// either bound is not finite or the range is empty.
inline std::optional<PixelRange> triangle_rows(const std::array<ScreenPoint2, 3>& p, const ViewportRect& viewport) {
    const float ymin = min_ignoring_nan(min_ignoring_nan(p[0].y, p[1].y), p[2].y);
    const float ymax = max_ignoring_nan(max_ignoring_nan(p[0].y, p[1].y), p[2].y);
    if (!std::isfinite(ymin) || !std::isfinite(ymax)) return std::nullopt;
    const std::int32_t first = clamp_to_range(first_covered(ymin), viewport.y, viewport.height);
    const std::int32_t last = clamp_to_range(last_covered(ymax), viewport.y, viewport.height);
    if (last < first) return std::nullopt;
    return PixelRange{first, last};
}

// The covered columns of the row whose centre is v, from the crossings of
// the three edges; none when fewer than two edges cross, a crossing is not
// finite, or no pixel centre of the viewport is covered. Each end is kept
// inside the viewport from its own side only, so an empty span stays empty.
inline std::optional<PixelRange> triangle_row_span(const std::array<ScreenPoint2, 3>& p, float v,
                                                   const ViewportRect& viewport) {
    constexpr float edge_epsilon = 1.1920929e-7f;  // 2^-23
    float xl = std::numeric_limits<float>::infinity(), xr = -std::numeric_limits<float>::infinity();
    int crossings = 0;
    bool finite = true;
    for (int e = 0; e < 3; ++e) {
        const ScreenPoint2& a = p[e];
        const ScreenPoint2& b = p[(e + 1) % 3];
        if (!(std::fabs(b.y - a.y) > edge_epsilon)) continue;
        if (!(std::min(a.y, b.y) <= v && v < std::max(a.y, b.y))) continue;
        const float x = a.x + (b.x - a.x) * ((v - a.y) / (b.y - a.y));
        if (!std::isfinite(x)) finite = false;
        xl = std::min(xl, x);
        xr = std::max(xr, x);
        ++crossings;
    }
    if (crossings < 2 || !finite || xl > xr) return std::nullopt;
    const std::int32_t first = std::max(first_covered(xl), viewport.x);
    const std::int32_t last =
        static_cast<std::int32_t>(std::min<std::int64_t>(last_covered(xr), last_of(viewport.x, viewport.width)));
    if (first > last) return std::nullopt;
    return PixelRange{first, last};
}

}  // namespace zorv_client::view3d
