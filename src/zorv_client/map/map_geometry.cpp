/*
 * Computes the scale and centre of the tactical map and projects world positions to pixels with
 * them. map_scale takes the widest need among a fixed distance, the airfields' spread and the
 * terrain, then divides it by the zoom; MapProjection::to_pixel divides distances from the centre
 * by such a scale. Sums and products are made in 64 bits and limited before they are narrowed, so
 * extreme world coordinates stop at a limit instead of wrapping around.
 */
#include "zorv_client/map/map_geometry.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace zorv_client::map {

namespace {

constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();

std::int32_t saturate(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, i32_min, i32_max)); }

// The viewport width in millimetres per pixel of each zoom level when
// neither airfields nor terrain decide it (for a 640-pixel viewport).
constexpr std::array<std::uint64_t, 4> fallback_scale_at_640{60'000, 30'000, 15'000, 7'500};
constexpr std::uint64_t two_pow_31 = std::uint64_t{1} << 31;

// Rounds up, so that the span divided by the scale never needs more than the given pixels. `b`
// must not be zero.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

std::int32_t saturating_add(std::int32_t a, std::int32_t b) { return saturate(std::int64_t{a} + b); }
std::int32_t saturating_sub(std::int32_t a, std::int32_t b) { return saturate(std::int64_t{a} - b); }
std::int32_t saturating_mul(std::int32_t a, std::int32_t b) { return saturate(std::int64_t{a} * b); }

std::int32_t map_scale(std::int32_t width, std::int32_t height, std::uint8_t zoom_level,
                       const zorv_protocol::WorldRuntimeSnapshot& world) {
    // Levels past 4 never come from the shell; reading them as 4 keeps the
    // table lookup inside the table.
    const unsigned zoom_index = std::min(zoom_level == 0 ? 0u : zoom_level - 1u, 3u);
    const std::uint64_t w = width > 0 ? static_cast<std::uint64_t>(width) : 0;
    const std::uint64_t h = height > 0 ? static_cast<std::uint64_t>(height) : 0;

    std::uint64_t base = 0;
    bool decided = false;
    if (w > 0 && h > 0) {
        // 24 km over the width, rounded to the nearest: 37,500 mm per pixel at 640 pixels.
        base = std::max<std::uint64_t>(1, (w / 2 + 24'000'000) / w);
        const auto& fields = world.fields;
        if (!fields.empty()) {
            std::int32_t min_x = fields.front().center_mm[0], max_x = min_x;
            std::int32_t min_y = fields.front().center_mm[1], max_y = min_y;
            for (const auto& field : fields) {
                min_x = std::min(min_x, field.center_mm[0]);
                max_x = std::max(max_x, field.center_mm[0]);
                min_y = std::min(min_y, field.center_mm[1]);
                max_y = std::max(max_y, field.center_mm[1]);
            }
            // The airfields' spread with a margin, in pixels of the viewport.
            auto fit = [](std::int32_t lo, std::int32_t hi, std::uint64_t margin_milli, std::uint64_t pixels) {
                // A single airfield has a span of 0, raised to 1 here, and leaves the 24 km base
                // in charge. Two airfields 20 km apart from west to east need 20,000,000 * 2.1 /
                // 640 = 65,625 mm per pixel.
                const auto span = static_cast<std::uint64_t>(std::max(1, saturating_sub(hi, lo)));
                const std::uint64_t t = ceil_div(span * margin_milli / 1000, pixels);
                // A scale that would not fit the signed 32-bit result becomes 0 and so drops out
                // of the maximum.
                return t >= two_pow_31 ? 0 : t;
            };
            base = std::max({base, fit(min_x, max_x, 2100, w), fit(min_y, max_y, 1800, h)});
            decided = true;
        } else {
            const std::int32_t terrain_width =
                saturating_sub(world.terrain_bounds_max_mm[0], world.terrain_bounds_min_mm[0]);
            // Empty or reversed bounds leave the scale undecided, and the table is used instead.
            if (terrain_width > 0) {
                const std::uint64_t t = ceil_div(static_cast<std::uint64_t>(terrain_width), w);
                if (t < two_pow_31) {
                    base = std::max(base, t);
                    decided = true;
                }
            }
        }
    }
    const std::uint64_t table = fallback_scale_at_640[zoom_index];
    std::uint64_t minimum = 7'500;
    // Keeps a viewport without width away from the divisions by `w`.
    if (w == 0) {
        if (!decided) base = table;
    } else {
        if (!decided) base = std::max<std::uint64_t>(1, (2 * table * 640 + w) / (2 * w));  // rounded
        minimum = std::max<std::uint64_t>(1, (w / 2 + 4'800'000) / w);
    }
    // The minimum is at least 1, so the scale never reaches zero. The 65,625 from above gives
    // 32,812 at level 2 and 8,203 at level 4, still over the 7,500 floor of a 640-pixel viewport.
    return static_cast<std::int32_t>(std::max(minimum, base >> zoom_index));
}

WorldPoint map_centre_without_aircraft(const zorv_protocol::WorldRuntimeSnapshot& world) {
    if (!world.fields.empty()) {
        // Summed in 64 bits, as a few far-off airfields could overflow 32.
        std::int64_t sum_x = 0;
        std::int64_t sum_y = 0;
        for (const auto& field : world.fields) {
            sum_x += field.center_mm[0];
            sum_y += field.center_mm[1];
        }
        const auto count = static_cast<std::int64_t>(world.fields.size());
        return {static_cast<std::int32_t>(sum_x / count), static_cast<std::int32_t>(sum_y / count)};
    }
    const auto& lo = world.terrain_bounds_min_mm;
    const auto& hi = world.terrain_bounds_max_mm;
    // Adds half the extent to the lower bound: -1,000 and 3,000 give -1,000 + 2,000 = 1,000.
    return {saturating_add(lo[0], saturating_sub(hi[0], lo[0]) / 2),
            saturating_add(lo[1], saturating_sub(hi[1], lo[1]) / 2)};
}

Point MapProjection::to_pixel(std::int64_t world_x, std::int64_t world_y) const {
    // A scale of zero or less counts as 1, which avoids a division by zero.
    const std::int64_t s = std::max(1, scale);
    const std::int64_t x = std::int64_t{viewport.x} + viewport.w / 2 + (world_x - centre.x) / s;
    // Subtracted because north is up while pixel rows count downwards. At 37,500 mm per pixel, a
    // point 375 m north of the centre lies 10 pixels above the middle.
    const std::int64_t y = std::int64_t{viewport.y} + viewport.h / 2 - (world_y - centre.y) / s;
    return clamped_point(x, y);
}

}  // namespace zorv_client::map
