/*
 * Works out and paints the gunsight's flat shapes around a screen point, doing the offset
 * arithmetic in 64 bits and clamping the results before they become canvas coordinates. The pipper
 * function only returns geometry, while the others draw at once in the canvas's current colour.
 * The diamond differs in that it sets its own colour first, leaves it set afterwards and passes
 * its edges to the line function. A ring gathers its dots as rectangles and hands them to the
 * canvas in a single call. Shapes that need several canvas calls stop at the first failure and
 * return it, without undoing what was drawn before.
 */
#include "zorv_client/view3d/cockpit/reticle_draw.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

namespace {

// The bounds are -2^30 and 2^30 - 1, so that the difference of two clamped coordinates still fits
// 32 bits: hi - lo is 2147483647, exactly the largest std::int32_t.
constexpr std::int64_t lo = -1073741824;
constexpr std::int64_t hi = 1073741823;

std::int32_t clamp_coord(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, lo, hi)); }

}  // namespace

ReflectorPipperGeometry reflector_pipper_geometry_for_target(std::int32_t x, std::int32_t y,
                                                             std::uint8_t render_target) {
    using layout::Metric;
    // o is the far end of a tick, n its near end and w the stroke, all measured from the centre.
    // If o were 22 and n 14, a pipper at x = 100 would have its left tick from 78 to 86 and its
    // right tick from 114 to 122.
    const std::int64_t o = layout::metric_value(Metric::SPACE_22, render_target);
    const std::int64_t n = layout::metric_value(Metric::SPACE_14, render_target);
    const std::int64_t w = layout::metric_value(Metric::TEXT_SCALE, render_target);
    const std::int64_t px = x, py = y;
    ReflectorPipperGeometry g;
    g.ticks = {{{clamp_coord(px - o), clamp_coord(py), clamp_coord(px - n), clamp_coord(py)},
                {clamp_coord(px + n), clamp_coord(py), clamp_coord(px + o), clamp_coord(py)},
                {clamp_coord(px), clamp_coord(py - o), clamp_coord(px), clamp_coord(py - n)},
                {clamp_coord(px), clamp_coord(py + n), clamp_coord(px), clamp_coord(py + o)}}};
    g.centre_dots = {{{clamp_coord(px), clamp_coord(py - w)},
                      {clamp_coord(px - w), clamp_coord(py)},
                      {clamp_coord(px), clamp_coord(py)},
                      {clamp_coord(px + w), clamp_coord(py)},
                      {clamp_coord(px), clamp_coord(py + w)}}};
    g.ring_radius = static_cast<std::uint32_t>(layout::metric_value(Metric::SPACE_11, render_target));
    g.halo_ring_width = static_cast<std::uint32_t>(w);
    g.tick_width = static_cast<std::uint32_t>(w);
    g.ring_width = 0;
    return g;
}

canvas::Result draw_reticle_line(canvas::Canvas& canvas, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                 std::int32_t y1, std::uint32_t thickness) {
    // Clamping comes before the direction tests, so two different coordinates beyond the same
    // bound become equal and the line then counts as horizontal or vertical.
    x0 = clamp_coord(x0), y0 = clamp_coord(y0), x1 = clamp_coord(x1), y1 = clamp_coord(y1);
    const std::int64_t t = thickness;
    const bool horizontal = y0 == y1;
    const bool vertical = x0 == x1;
    if (t <= 1 || (!horizontal && !vertical)) return canvas.draw_line({x0, y0}, {x1, y1});
    // The copies are centred on the line, with the spare one of an even thickness on the positive
    // side: t = 3 gives offsets -1 to 1, t = 4 gives -1 to 2. A line whose ends coincide is both
    // horizontal and vertical and is stacked along y.
    for (std::int64_t offset = -((t - 1) / 2); offset <= t / 2; ++offset) {
        canvas::Result r = horizontal ? canvas.draw_line({x0, clamp_coord(y0 + offset)}, {x1, clamp_coord(y1 + offset)})
                                      : canvas.draw_line({clamp_coord(x0 + offset), y0}, {clamp_coord(x1 + offset), y1});
        if (!r) return r;
    }
    return {};
}

canvas::Result draw_reticle_dot(canvas::Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t size) {
    // An even size has no middle pixel, so the extra one falls to the right and below: size 4
    // gives back = 1 and covers x - 1 to x + 2.
    const std::int64_t back = (std::int64_t{size} - 1) / 2;
    return canvas.fill_rect({clamp_coord(x - back), clamp_coord(y - back), size, size});
}

canvas::Result draw_reticle_ring_stroke(canvas::Canvas& canvas, std::int32_t cx, std::int32_t cy,
                                        std::int32_t radius, std::int32_t half_width, std::int32_t dot_size) {
    // Each offset is visited once: the thick ring's by its loops, the thin
    // circle's by dropping the repeats within a step (its octants meet at
    // x = 0 and where x = y, and never across steps, since a later step has
    // a larger x and a y no smaller than it). Where no coordinate is
    // clamped, distinct offsets are distinct points; where coordinates are
    // clamped, two offsets can be one point, and the points drawn are kept
    // in a set there.
    const std::int64_t reach = std::int64_t{radius} + std::max(half_width, 0);
    // Tests the farthest offsets the ring can reach. When they all fit, the set of seen points
    // stays empty and its cost is avoided.
    const bool unclamped = std::int64_t{cx} - reach >= lo && std::int64_t{cx} + reach <= hi &&
                           std::int64_t{cy} - reach >= lo && std::int64_t{cy} + reach <= hi;
    const std::int64_t back = (std::int64_t{dot_size} - 1) / 2;
    std::set<std::pair<std::int32_t, std::int32_t>> seen;
    std::vector<canvas::Rect> rects;
    auto add = [&](std::int64_t dx, std::int64_t dy) {
        const std::pair<std::int32_t, std::int32_t> p{clamp_coord(cx + dx), clamp_coord(cy + dy)};
        if (unclamped || seen.insert(p).second)
            rects.push_back({clamp_coord(p.first - back), clamp_coord(p.second - back), dot_size, dot_size});
    };
    if (half_width >= 1) {
        const std::int64_t outer = std::int64_t{radius} + half_width;
        // A half-width larger than the radius would make the inner radius negative, and its square
        // would then cut a hole. Held at 0, the ring becomes a filled disc.
        const std::int64_t inner = std::max<std::int64_t>(std::int64_t{radius} - half_width, 0);
        // Room for the ring's points: a row holds at most two runs, one
        // each side, and neither is longer than sqrt(outer^2 - inner^2).
        if (outer >= 0) {
            // Guarded by outer >= 0 because a negative outer radius would turn the count into a
            // huge size_t and make reserve throw; the loops below then simply do not run. For
            // radius 10 and half-width 1, outer is 11, inner is 9, widest is 7 and the room is 23
            // * 2 * 8 = 368. Past the cap of 2^20 the vector grows by itself.
            const auto widest = static_cast<std::int64_t>(
                std::ceil(std::sqrt(static_cast<double>(outer) * outer - static_cast<double>(inner) * inner)));
            rects.reserve(static_cast<std::size_t>(std::min<std::int64_t>((2 * outer + 1) * 2 * (widest + 1), 1 << 20)));
        }
        for (std::int64_t dy = -outer; dy <= outer; ++dy)
            for (std::int64_t dx = -outer; dx <= outer; ++dx) {
                const std::int64_t d2 = dx * dx + dy * dy;
                // Comparing squares keeps the test in exact integers, with both rims included. For
                // radius 3 and half-width 1 the limits are 4 and 16, so (2, 0) is drawn and (1,
                // 1), with 2, is not.
                if (inner * inner <= d2 && d2 <= outer * outer) add(dx, dy);
            }
    } else if (radius >= 0) {
        rects.reserve(static_cast<std::size_t>(std::min<std::int64_t>(8 * (std::int64_t{radius} + 2), 1 << 20)));
        // d decides whether the next step keeps y or lowers it, which lets one octant be walked
        // with integer additions and mirrored into the other seven. Radius 3 visits (0,3), (1,3)
        // and (2,2), which yield 4, 8 and 4 distinct dots, 16 in all. Radius 0 yields a single
        // dot, and a negative radius none.
        std::int64_t x = 0, y = radius, d = 1 - std::int64_t{radius};
        while (x <= y) {
            // The step's own offsets, for the octants that meet within it.
            std::array<std::pair<std::int64_t, std::int64_t>, 8> step{};
            auto taken_end = step.begin();
            for (auto [a, b] : {std::pair{x, y}, {y, x}, {-x, y}, {-y, x}, {x, -y}, {y, -x}, {-x, -y}, {-y, -x}}) {
                if (std::find(step.begin(), taken_end, std::pair{a, b}) != taken_end) continue;
                *taken_end++ = {a, b};
                add(a, b);
            }
            // Both updates use the x and y of the step just drawn, so they must run before either
            // is changed.
            if (d < 0) {
                d += 2 * x + 3;
            } else {
                d += 2 * (x - y) + 5;
                --y;
            }
            ++x;
        }
    }
    if (rects.empty()) return {};
    return canvas.fill_rects(rects);
}

canvas::Result draw_reticle_rect_outline(canvas::Canvas& canvas, std::int32_t cx, std::int32_t cy, std::uint32_t side,
                                         std::uint32_t thickness) {
    // h reaches back from the centre and e forward to the first pixel past the square. Side 5
    // gives 2 and 3, side 4 gives 1 and 3, so h + e equals the side; a side of 0 still gives a
    // length of 1.
    const std::int64_t h = (std::int64_t{side} - 1) / 2;
    const std::int64_t e = std::int64_t{side} / 2 + 1;
    // Keeps a bar from being thicker than the square is long, so a large thickness fills the
    // square and never spills outside it. With side 5, thickness 2 and cx = 10, the left bar
    // covers columns 8 to 9 and the right bar 11 to 12.
    const std::int64_t k = std::min<std::int64_t>(h + e, thickness);
    const std::int64_t left = std::int64_t{cx} - h;
    const std::int64_t top = std::int64_t{cy} - h;
    const auto len = static_cast<std::int32_t>(h + e);
    const auto kk = static_cast<std::int32_t>(k);
    const canvas::Rect rects[] = {
        {clamp_coord(left), clamp_coord(top), len, kk},
        {clamp_coord(left), clamp_coord(std::int64_t{cy} + e - k), len, kk},
        {clamp_coord(left), clamp_coord(top), kk, len},
        {clamp_coord(std::int64_t{cx} + e - k), clamp_coord(top), kk, len},
    };
    for (const canvas::Rect& r : rects) {
        if (auto result = canvas.fill_rect(r); !result) return result;
    }
    return {};
}

canvas::Result draw_reflector_merged_diamond(canvas::Canvas& canvas, std::int32_t cx, std::int32_t cy, std::int32_t r,
                                             std::uint32_t thickness, canvas::Color colour, float brightness) {
    const float b = brightness > 0.0f ? std::min(brightness, 1.0f) : 0.0f;  // NaN counts as 0
    // The brightness scales the colour's own alpha and does not replace it: alpha 200 at
    // brightness 0.5 becomes 100.
    const float alpha = std::round(b * static_cast<float>(colour.a));
    canvas.set_draw_color({colour.r, colour.g, colour.b,
                           static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 255.0f))});
    const std::int64_t x = cx, y = cy, d = r;
    // The edges run top, right, bottom, left and back to the top, each starting where the one
    // before it ended, so the outline closes.
    const ReticleSegment edges[] = {
        {clamp_coord(x), clamp_coord(y - d), clamp_coord(x + d), clamp_coord(y)},
        {clamp_coord(x + d), clamp_coord(y), clamp_coord(x), clamp_coord(y + d)},
        {clamp_coord(x), clamp_coord(y + d), clamp_coord(x - d), clamp_coord(y)},
        {clamp_coord(x - d), clamp_coord(y), clamp_coord(x), clamp_coord(y - d)},
    };
    for (const ReticleSegment& s : edges) {
        if (auto result = draw_reticle_line(canvas, s.x0, s.y0, s.x1, s.y1, thickness); !result) return result;
    }
    return {};
}

}  // namespace zorv_client::view3d
