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

// saturating_i32 of a whole float (or an infinity or NaN), by selects:
// floats from 2^31 up saturate, as the double conversion does (the float
// below 2^31 is 2^31 - 128).
inline std::int32_t saturating_i32_of_whole(float whole) {
    constexpr float low = -2147483648.0f, high = 2147483648.0f;
    const float inside = whole != whole ? 0.0f : whole < low ? low : whole >= high ? 0.0f : whole;
    const auto converted = static_cast<std::int32_t>(inside);
    return whole >= high ? std::numeric_limits<std::int32_t>::max() : converted;
}

// saturating_i32(ceil_inline(v)), by selects rather than branches (the
// coverage of small triangles asks for it several times each): below 2^23
// the ceiling (one rounding instruction) converted; from 2^23 on v is
// whole.
inline std::int32_t saturating_ceil_i32(float v) {
    const bool small = std::fabs(v) < 8388608.0f;  // false for a NaN
    const float kept = small ? v : 0.0f;
    const auto ceiling = static_cast<std::int32_t>(std::ceil(kept));
    return small ? ceiling : saturating_i32_of_whole(v);
}

// First pixel whose centre is at or past `low`, and last one before `high`.
inline std::int32_t first_covered(float low) { return saturating_ceil_i32(low - 0.5f); }
inline std::int32_t last_covered(float high) {
    const std::int32_t ceiling = saturating_ceil_i32(high - 0.5f);
    return ceiling == std::numeric_limits<std::int32_t>::min() ? ceiling : ceiling - 1;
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

// Edges whose ends differ by no more than this in y cross no row.
inline constexpr float edge_epsilon = f32_epsilon;

// The covered columns of the row whose centre is v, from the crossings of
// the three edges; none when fewer than two edges cross, a crossing is not
// finite, or no pixel centre of the viewport is covered. Each end is kept
// inside the viewport from its own side only, so an empty span stays empty.
inline std::optional<PixelRange> triangle_row_span(const std::array<ScreenPoint2, 3>& p, float v,
                                                   const ViewportRect& viewport) {
    float xl = std::numeric_limits<float>::infinity(), xr = -std::numeric_limits<float>::infinity();
    int crossings = 0;
    bool finite = true;
    // The edges a-b in the order 0-1, 1-2, 2-0, each written out, and the
    // crossing taken by selects rather than branches (which row an edge
    // crosses is hard to foretell).
    const auto edge = [&](const ScreenPoint2& a, const ScreenPoint2& b) {
        const float dy = b.y - a.y;
        if (!(std::fabs(dy) > edge_epsilon)) return;
        const bool crosses = std::min(a.y, b.y) <= v && v < std::max(a.y, b.y);
        const float x = a.x + (b.x - a.x) * ((v - a.y) / dy);
        finite = crosses && !std::isfinite(x) ? false : finite;
        xl = crosses && x < xl ? x : xl;  // std::min(xl, x)
        xr = crosses && xr < x ? x : xr;  // std::max(xr, x)
        crossings += crosses ? 1 : 0;
    };
    edge(p[0], p[1]);
    edge(p[1], p[2]);
    edge(p[2], p[0]);
    if (crossings < 2 || !finite || xl > xr) return std::nullopt;
    const std::int32_t first = std::max(first_covered(xl), viewport.x);
    const std::int32_t last =
        static_cast<std::int32_t>(std::min<std::int64_t>(last_covered(xr), last_of(viewport.x, viewport.width)));
    if (first > last) return std::nullopt;
    return PixelRange{first, last};
}

// The edge crossings and spans of a run of up to `max_rows` consecutive
// rows, worked out for all of them at once: each row's by the same
// operations as triangle_row_span's, in loops without branches that the
// compiler can vectorise (the divisions of several rows in one instruction).
struct RowCrossings {
    static constexpr std::int32_t block = 8;
    static constexpr std::int32_t max_rows = 4 * block;
    // The rows' spans, each end kept inside the viewport as by
    // triangle_row_span; a row draws when `draws`.
    std::int32_t first[max_rows];
    std::int32_t last[max_rows];
    std::int32_t draws[max_rows];

    // Rows first_row..first_row + count - 1 (count <= max_rows). The rows
    // are worked in whole blocks of `block` (a vector of floats), the ones
    // past the last repeating it, so that no loop ends in rows one by one.
    // Always inlined, so that the loops are vectorised for the caller's
    // processor.
    [[gnu::always_inline]] inline void of_rows(const std::array<ScreenPoint2, 3>& p, std::int32_t first_row,
                                               std::int32_t count, const ViewportRect& viewport) {
        const std::int32_t blocks = (count + block - 1) / block;
        const std::int32_t last_column = static_cast<std::int32_t>(
            std::min<std::int64_t>(last_of(viewport.x, viewport.width), std::numeric_limits<std::int32_t>::max()));
        // One block apart: most triangles have no more rows, and in a loop
        // the compiler keeps the edges' values for all blocks in memory.
        if (blocks == 1) {
            spans_of_block(p, first_row, count, 0, viewport.x, last_column);
            return;
        }
        for (std::int32_t n = 0; n < blocks; ++n) spans_of_block(p, first_row, count, n, viewport.x, last_column);
    }
    // Row first_row + i's span, as triangle_row_span gives it.
    std::optional<PixelRange> span(std::int32_t i) const {
        if (!draws[i]) return std::nullopt;
        return PixelRange{first[i], last[i]};
    }

private:
    using BlockFloats = float __attribute__((vector_size(block * sizeof(float))));
    using BlockInts = std::int32_t __attribute__((vector_size(block * sizeof(std::int32_t))));

    // saturating_i32_of_whole(std::ceil(w)) of each lane: below 2^23 the
    // truncation, one up where it lies below w; from 2^23 on (or infinite,
    // or not a number) w is whole and saturated as it is.
    // (Written to `out`: a vector returned by value would be passed
    // differently in code built with and without AVX.)
    [[gnu::always_inline]] static inline void saturating_ceil_lanes(const BlockFloats& w, BlockInts& out) {
        constexpr float low = -2147483648.0f, high = 2147483648.0f;
        const BlockInts small = (w < 8388608.0f) & (w > -8388608.0f);  // false for a NaN
        const BlockFloats kept = small != 0 ? w : BlockFloats{};
        const BlockInts truncated = __builtin_convertvector(kept, BlockInts);
        const BlockInts ceiling = truncated - (__builtin_convertvector(truncated, BlockFloats) < kept);
        const BlockFloats inside = w != w ? BlockFloats{} : w < low ? BlockFloats{} + low : w >= high ? BlockFloats{} : w;
        const BlockInts whole =
            w >= high ? BlockInts{} + std::numeric_limits<std::int32_t>::max() : __builtin_convertvector(inside, BlockInts);
        out = small != 0 ? ceiling : whole;
    }

    // The spans of the rows of block n (rows n * block onwards), each
    // edge's crossings and then the span's ends in a few vector operations
    // on values held in registers.
    [[gnu::always_inline]] inline void spans_of_block(const std::array<ScreenPoint2, 3>& p, std::int32_t first_row,
                                                      std::int32_t count, std::int32_t n, std::int32_t first_column,
                                                      std::int32_t last_column) {
        static_assert(block == 8);
        const BlockInts lane = BlockInts{0, 1, 2, 3, 4, 5, 6, 7} + n * block;
        const BlockInts last_lane = BlockInts{} + (count - 1);
        const BlockInts row = (lane < last_lane ? lane : last_lane) + first_row;
        const BlockFloats v = __builtin_convertvector(row, BlockFloats) + 0.5f;
        BlockFloats xl = BlockFloats{} + std::numeric_limits<float>::infinity();
        BlockFloats xr = BlockFloats{} - std::numeric_limits<float>::infinity();
        BlockInts crossings = BlockInts{};
        BlockInts finite = BlockInts{} - 1;
        const auto edge = [&](const ScreenPoint2& a, const ScreenPoint2& b) {
            const float dy = b.y - a.y, dx = b.x - a.x;
            if (!(std::fabs(dy) > edge_epsilon)) return;
            const float low = std::min(a.y, b.y), high = std::max(a.y, b.y);
            const BlockInts crosses = (low <= v) & (v < high);
            const BlockFloats x = a.x + dx * ((v - a.y) / dy);
            // x - x is 0 exactly when x is finite.
            finite &= ~crosses | ((x - x) == 0.0f);
            xl = (crosses & (x < xl)) != 0 ? x : xl;  // std::min(xl, x)
            xr = (crosses & (xr < x)) != 0 ? x : xr;  // std::max(xr, x)
            crossings -= crosses;                       // a lane's true is -1
        };
        edge(p[0], p[1]);
        edge(p[1], p[2]);
        edge(p[2], p[0]);
        // first_covered and last_covered.
        BlockInts left, right;
        saturating_ceil_lanes(xl - 0.5f, left);
        saturating_ceil_lanes(xr - 0.5f, right);
        const BlockInts right_covered = right == std::numeric_limits<std::int32_t>::min() ? right : right - 1;
        const BlockInts span_first = left > first_column ? left : BlockInts{} + first_column;
        const BlockInts span_last = right_covered < last_column ? right_covered : BlockInts{} + last_column;
        const BlockInts span_draws = (crossings >= 2) & finite & ~(xl > xr) & (span_first <= span_last);
        const BlockInts draws_one = span_draws & 1;
        const std::size_t at = static_cast<std::size_t>(n) * block;
        __builtin_memcpy(first + at, &span_first, sizeof span_first);
        __builtin_memcpy(last + at, &span_last, sizeof span_last);
        __builtin_memcpy(draws + at, &draws_one, sizeof draws_one);
    }
};

}  // namespace zorv_client::view3d
