/*
 * Turns a struck point into a set of glowing pixels and a dark rim, then draws them over the
 * finished scene. generate_glass_crack derives the shape from the reaction alone, with its seed as
 * the source of variation, so a crack keeps its ray angles from frame to frame while age thins and
 * shortens it. draw_glass_cracks lays the rim first, only over bright scene pixels, and adds the
 * light afterwards.
 */
#include "zorv_client/view3d/cockpit/glass_cracks.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/vec3.hpp"

namespace zorv_client::view3d {

namespace {

// length_factor is a percentage of the reaction's size. rays must not exceed 7, the length of the
// two ray tables.
struct CrackClass {
    std::uint32_t rays;
    std::int64_t length_factor;
    float base_alpha;
    bool outline;
};
// One row per two age steps: 0-1, 2-3 and 4-5.
constexpr CrackClass crack_classes[] = {{7, 100, 255, true}, {3, 60, 153, true}, {1, 24, 71, false}};
// Degrees from the strike direction. Ray i uses entry i of both tables, so older cracks keep the
// first and longest rays.
constexpr float ray_angles[] = {0, -24, 22, -64, 62, 170, -138};
constexpr float ray_lengths[] = {1.0f, 0.66f, 0.6f, 0.36f, 0.31f, 0.24f, 0.19f};

// With red in the lowest byte these run from near white through yellow and orange to dark red as t
// grows. alpha must be at most 255 to fit the top byte.
std::uint32_t crack_colour(float t, std::uint32_t alpha) {
    std::uint32_t rgb = t < 0.17f ? 0xE4F7FFu : t < 0.43f ? 0x48D0FFu : t < 0.75f ? 0x1C86FFu : 0x083AC2u;
    return rgb | (alpha << 24);  // RGBA bytes: red lowest
}

// Limits to 30 bits plus sign; positions beyond that collapse onto the limit.
std::int32_t crack_coordinate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -1073741824, 1073741823));
}

canvas::Color color_of(std::uint32_t rgba) {
    return {static_cast<std::uint8_t>(rgba), static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba >> 16),
            static_cast<std::uint8_t>(rgba >> 24)};
}

}  // namespace

GlassCrack generate_glass_crack(const CockpitReaction& reaction) {
    GlassCrack out;
    // Also keeps the class index age_steps / 2 within 0 to 2.
    if (reaction.age_steps > 5) return out;
    const CrackClass& c = crack_classes[reaction.age_steps / 2];
    const std::int64_t s = layout::metric_value(layout::Metric::TEXT_SCALE, reaction.render_target);
    // Percentage rounded to nearest: size 40 in the second class gives (2400 + 50) / 100 = 24. k1
    // is at least 1 because it divides below.
    const std::int64_t k = (c.length_factor * reaction.size_px + 50) / 100;
    const float k1 = static_cast<float>(std::max<std::int64_t>(k, 1));

    float dx = static_cast<float>(reaction.direction_x);
    float dy = static_cast<float>(reaction.direction_y);
    const float len = std::sqrt(dx * dx + dy * dy);
    // A strike without a direction points along +x, which avoids dividing by zero.
    if (len <= f32_epsilon) dx = 1, dy = 0;
    else dx /= len, dy /= len;

    const std::int64_t px = reaction.screen_x, py = reaction.screen_y;
    // A later write replaces an earlier one, so crossing rays light a pixel once instead of adding
    // up.
    auto light = [&](std::int64_t x, std::int64_t y, std::uint32_t colour) {
        out.lit.insert_or_assign(PixelPosition{crack_coordinate(x), crack_coordinate(y)}, colour);
    };
    for (std::uint32_t i = 0; i < c.rays; ++i) {
        const std::uint64_t z = splitmix64_finalize((std::uint64_t{i} + 1) ^ reaction.seed);
        // Jitter of -9 to 9 degrees, and below it a length of 82 to 118 percent: with k = 24 ray 1
        // is about 13 to 18.7 pixels long.
        const float degrees = ray_angles[i] + static_cast<float>((z >> 3) % 19) - 9.0f;
        const float length = std::max(
            ray_lengths[i] * static_cast<float>(k) * static_cast<float>(((z >> 17) % 37) + 82) / 100.0f, 1.0f);
        const float a = degrees * (std::numbers::pi_v<float> / 180.0f);
        const float ux = dx * std::cos(a) - dy * std::sin(a);
        const float uy = dx * std::sin(a) + dy * std::cos(a);
        const float nx = -uy, ny = ux;
        const auto steps = static_cast<std::int64_t>(std::ceil(length));
        for (std::int64_t j = 0; j <= steps; ++j) {
            const float along = std::min(static_cast<float>(j), length);
            const float q = along / length;
            // Half-width, tapering from the root to zero at the tip: a ray of length 20 starts at
            // 4.25.
            const float w = (length * 0.185f + 0.55f) * std::pow(std::max(1.0f - std::min(q, 1.0f), 0.0f), 0.85f);
            // Measured against the whole crack's size, not this ray's length, so short rays never
            // reach the darker bands. Alpha falls to 68 percent at t = 1.
            const float t = std::min(along / k1, 1.0f);
            const auto alpha = static_cast<std::uint32_t>(std::min(std::round(c.base_alpha * (1.0f - 0.32f * t)), 255.0f));
            const std::uint32_t colour = crack_colour(t, alpha);
            const auto reach = static_cast<std::int64_t>(std::ceil(w));
            for (std::int64_t o = -reach; o <= reach; ++o) {
                // The extra 0.2 lets nearly covered pixels in: 4.25 keeps offsets up to 4, while
                // 2.85 keeps 3.
                if (std::fabs(static_cast<float>(o)) > w + 0.2f) continue;
                const float fj = static_cast<float>(j), fo = static_cast<float>(o);
                light(px + saturating_i32(std::round(ux * fj + nx * fo)), py + saturating_i32(std::round(uy * fj + ny * fo)),
                      colour);
            }
        }
    }
    // Written last, so the centre square of 2s + 1 pixels a side covers the ray roots at full
    // class alpha.
    const std::uint32_t core = crack_colour(0.0f, static_cast<std::uint32_t>(c.base_alpha));
    for (std::int64_t oy = -s; oy <= s; ++oy)
        for (std::int64_t ox = -s; ox <= s; ++ox) light(px + ox, py + oy, core);

    if (c.outline) {
        for (const auto& [at, colour] : out.lit) {
            // The rim is the unlit pixels s away in the four axis directions; the set drops
            // duplicates.
            const std::int64_t around[4][2] = {{at.x - s, at.y}, {at.x + s, at.y}, {at.x, at.y - s}, {at.x, at.y + s}};
            for (const auto& [x, y] : around) {
                const PixelPosition p{crack_coordinate(x), crack_coordinate(y)};
                if (!out.lit.contains(p)) out.outline.insert(p);
            }
        }
    }
    return out;
}

DrawResult draw_glass_cracks(canvas::Canvas& canvas, const SoftFramebuffer& scene, const ViewportRect& viewport,
                             std::span<const CockpitReaction> reactions) {
    if (reactions.empty()) return {};
    const canvas::BlendMode previous = canvas.blend_mode();
    const std::uint32_t* const scene_pixels = scene.data();
    // Wrapped in a lambda so that every early return still passes the restoring of the blend mode.
    auto draw = [&]() -> DrawResult {
        for (const CockpitReaction& reaction : reactions) {
            if (reaction.age_steps > 5) continue;
            GlassCrack crack = generate_glass_crack(reaction);
            const std::vector<PixelPosition> outline = collect_pixels(std::move(crack.outline));
            const std::vector<ColoredPixel> lit = collect_colored_pixels(std::move(crack.lit));
            canvas.set_blend_mode(canvas::BlendMode::blend);
            bool colour_set = false;
            for (const PixelPosition& p : outline) {
                // Scene pixels are relative to the viewport's corner; points outside the scene are
                // skipped before the read.
                const std::int64_t lx = std::int64_t{p.x} - viewport.x;
                const std::int64_t ly = std::int64_t{p.y} - viewport.y;
                if (lx < 0 || ly < 0 || lx >= static_cast<std::int64_t>(scene.width) ||
                    ly >= static_cast<std::int64_t>(scene.height))
                    continue;
                const std::uint32_t pixel = scene_pixels[static_cast<std::size_t>(ly) * scene.width + lx];
                const std::uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
                // The weights sum to 256, so the sum is at most 65280 and fits 16 bits. Shifting
                // by 7 gives twice the usual scale: grey 108 yields 216 and passes, grey 107
                // yields 214 and does not.
                const auto luminance = static_cast<std::uint16_t>(29 * b + 150 * g + 77 * r) >> 7;
                if (luminance < 215) continue;
                if (!colour_set) canvas.set_draw_color({36, 26, 20, 12}), colour_set = true;
                if (auto result = canvas.draw_point({p.x, p.y}); !result) return result;
            }
            canvas.set_blend_mode(canvas::BlendMode::add);
            std::uint32_t current = 0;
            bool any = false;
            for (const ColoredPixel& p : lit) {
                if (!any || p.colour != current) canvas.set_draw_color(color_of(p.colour)), current = p.colour, any = true;
                if (auto result = canvas.draw_point({p.x, p.y}); !result) return result;
            }
        }
        return {};
    };
    DrawResult result = draw();
    canvas.set_blend_mode(previous);
    return result;
}

}  // namespace zorv_client::view3d
