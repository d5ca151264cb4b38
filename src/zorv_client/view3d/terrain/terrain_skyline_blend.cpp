/*
 * Softens the line where distant terrain meets the sky by pulling the pixels on each side toward
 * the average colour of their neighbours on the other side. Depth alone sorts pixels into sky, far
 * terrain and the rest. A first pass finds the highest far pixel of each column, a second examines
 * a narrow band of rows around those heights, and the new colours are written only after the whole
 * layer has been examined.
 */
#include "zorv_client/view3d/terrain/terrain_skyline_blend.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

TerrainSkylineEdgeBlendSettings TerrainSkylineEdgeBlendSettings::from_env(const Environment& env) {
    TerrainSkylineEdgeBlendSettings s;
    auto flag = env.text("ZORV_TERRAIN_SKYLINE_EDGE_BLEND");
    s.enabled = debug_flag_enabled_from_env(flag ? std::optional<std::string_view>(*flag) : std::nullopt);
    s.terrain_strength = env_f32_clamped(env, "ZORV_TERRAIN_SKYLINE_EDGE_BLEND_STRENGTH", 0.8f, 0.0f, 1.0f);
    s.sky_strength = env_f32_clamped(env, "ZORV_TERRAIN_SKYLINE_EDGE_SKY_BLEND_STRENGTH", 0.28f, 0.0f, 1.0f);
    s.min_depth_mm =
        env_f32_clamped(env, "ZORV_TERRAIN_SKYLINE_EDGE_BLEND_MIN_DEPTH_MM", 1'200'000.0f, 0.0f, 50'000'000.0f);
    return s;
}

// Returns the number of pixels changed. Mismatched layer dimensions or short buffers leave the
// layer untouched and give 0.
std::uint32_t apply_terrain_skyline_edge_blend(SoftFramebuffer& layer, std::size_t width, std::size_t height,
                                               std::span<const float> depth,
                                               const TerrainSkylineEdgeBlendSettings& settings) {
    if (!settings.enabled) return 0;
    if (settings.terrain_strength == 0.0f && settings.sky_strength == 0.0f) return 0;
    if (layer.width != width || layer.height != height) return 0;
    // Checked before multiplying, since a wrapped count could let the buffer size test pass.
    if (height != 0 && width > std::numeric_limits<std::size_t>::max() / height) return 0;
    const std::size_t count = width * height;
    if (depth.size() < count || layer.size() < count) return 0;

    enum class Kind { Other, Far, Sky };
    auto kind_at = [&](std::size_t index) {
        const float d = depth[index];
        // Any non-finite depth, NaN included, counts as sky.
        if (!std::isfinite(d)) return Kind::Sky;
        return d >= settings.min_depth_mm ? Kind::Far : Kind::Other;
    };

    // The first far-terrain row of each column.
    std::vector<std::optional<std::size_t>> top(width);
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t y = 0; y < height; ++y) {
            if (kind_at(y * width + x) == Kind::Far) {
                top[x] = y;
                break;
            }
        }
    }

    struct Change {
        std::size_t index;
        std::uint32_t colour;
    };
    // Changes are held back so that each average is taken from original colours; writing at once
    // would smear blended pixels into their right and lower neighbours.
    std::vector<Change> queue;
    const std::uint32_t* const pixels = layer.data();
    for (std::size_t x = 0; x < width; ++x) {
        std::optional<std::size_t> lo, hi;
        // The neighbouring columns widen the band so that steep slopes are covered: tops at rows
        // 10, 12 and 15 give rows 8 to 17.
        for (std::size_t c = x == 0 ? 0 : x - 1; c <= std::min(x + 1, width - 1); ++c) {
            if (!top[c]) continue;
            lo = lo ? std::min(*lo, *top[c]) : *top[c];
            hi = hi ? std::max(*hi, *top[c]) : *top[c];
        }
        if (!lo) continue;
        const std::size_t first = *lo < 2 ? 0 : *lo - 2;
        const std::size_t last = std::min(*hi + 2, height - 1);
        for (std::size_t y = first; y <= last; ++y) {
            const std::size_t index = y * width + x;
            const Kind kind = kind_at(index);
            if (kind == Kind::Other) continue;
            const float strength = kind == Kind::Far ? settings.terrain_strength : settings.sky_strength;
            const std::uint32_t colour = pixels[index];
            // A pixel of value 0 is left alone, and `take` also refuses it as a neighbour, so
            // empty parts of the layer do not darken the edge.
            if (strength == 0.0f || colour == 0) continue;
            const Kind other = kind == Kind::Far ? Kind::Sky : Kind::Far;
            std::uint64_t sum[4] = {0, 0, 0, 0};
            std::uint64_t n = 0;
            // At the border the index passed in may have wrapped around; `inside` is tested first,
            // so it is never used to read.
            auto take = [&](bool inside, std::size_t neighbour) {
                if (!inside || pixels[neighbour] == 0 || kind_at(neighbour) != other) return;
                for (int ch = 0; ch < 4; ++ch) sum[ch] += (pixels[neighbour] >> (8 * ch)) & 0xFF;
                ++n;
            };
            take(y > 0, index - width);
            take(x > 0, index - 1);
            take(x + 1 < width, index + 1);
            take(y + 1 < height, index + width);
            if (n == 0) continue;
            std::uint32_t average = 0;
            // Adding n / 2 rounds to nearest: a channel with 10 and 13 sums to 23, and (23 + 1) /
            // 2 gives 12.
            for (int ch = 0; ch < 4; ++ch) average |= static_cast<std::uint32_t>((sum[ch] + n / 2) / n) << (8 * ch);
            const std::uint32_t blended = blend_argb_toward(colour, average, strength);
            if (blended != colour) queue.push_back({index, blended});
        }
    }
    for (const Change& c : queue) layer.data()[c.index] = c.colour;
    return saturating_u32(queue.size());
}

}  // namespace zorv_client::view3d
