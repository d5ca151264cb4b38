/*
 * Raises or lowers distant terrain vertices toward the mean height around them, leaving x and y
 * alone. from_env turns the environment and the camera into one frame's parameters, and
 * terrain_smoothed_grid_point applies them vertex by vertex, weighting the pull by distance and by
 * the view ray's slope. The frame cache stands in front of that work: begin_frame has to run
 * before a frame's first lookup, because it sizes the grid and moves the stamp that tells this
 * frame's entries from older ones.
 */
#include "zorv_client/view3d/terrain/terrain_skyline_smooth.hpp"

#include <algorithm>
#include <cmath>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"
#include "zorv_client/view3d/terrain/terrain_cell.hpp"
#include "zorv_client/view3d/terrain/terrain_settings.hpp"

namespace zorv_client::view3d {

TerrainSkylineSmoothParams TerrainSkylineSmoothParams::from_env(const Environment& env, const Camera& camera,
                                                                bool ring_path, float height_scale) {
    TerrainSkylineSmoothParams p;
    const bool switched_on = terrain_skyline_smooth_enabled(env);
    auto cache_text = env.text("ZORV_TERRAIN_SKYLINE_SMOOTH_CACHE");
    p.cache_enabled = enabled_by_default_env_value(cache_text ? std::optional<std::string_view>(*cache_text) : std::nullopt);
    p.max_strength = env_f32_clamped(env, "ZORV_TERRAIN_SKYLINE_SMOOTH_MAX", 0.85f, 0.0f, 1.0f);
    p.start_fraction = env_f32_clamped(env, "ZORV_TERRAIN_SKYLINE_SMOOTH_START_FRACTION", 0.25f, 0.0f, 0.98f);
    auto radius = parse_env_usize(env, "ZORV_TERRAIN_SKYLINE_SMOOTH_RADIUS_CELLS");
    // Zero is accepted and means the vertex's own terrain height; the cap of 16 bounds the work at
    // 33 x 33 = 1089 height samples per vertex.
    p.radius_cells = radius ? std::min<std::size_t>(*radius, 16) : 2;
    p.horizon_band = env_f32_clamped(env, "ZORV_TERRAIN_SKYLINE_SMOOTH_HORIZON_BAND", 0.045f, 0.001f, 1.0f);
    p.height_scale = height_scale;
    p.center_x = camera.center_x();
    p.center_y = camera.center_y();
    // Dividing by the focal length gives the change in ray z per pixel; the y slope is negated
    // because screen y grows downward while camera.up points up.
    p.slope_x = camera.right.z / camera.focal_x;
    p.slope_y = -camera.up.z / camera.focal_y;
    p.offset = camera.forward.z;
    p.enabled = switched_on && !ring_path;
    return p;
}

void TerrainSkylineSmoothFrameCache::begin_frame(std::size_t width, std::size_t height) {
    const std::size_t count = height != 0 && width > static_cast<std::size_t>(-1) / height ? static_cast<std::size_t>(-1)
                                                                                             : width * height;
    if (width != width_ || height != height_ || entries_.size() != count) {
        width_ = width;
        height_ = height;
        stamp_ = 1;
        entries_.assign(count, Entry{});
    } else if (++stamp_ == 0) {
        for (Entry& e : entries_) e.stamp = 0;
        stamp_ = 1;
    }
    hits_ = 0;
    misses_ = 0;
}

Vec3 terrain_smoothed_grid_point(const zorv_assets::CanonicalWorld& world, const Camera& camera, Vec3 p,
                                 std::size_t gx, std::size_t gy, std::uint8_t band, float footprint_radius_mm,
                                 const TerrainSkylineSmoothParams& params, TerrainSkylineSmoothFrameCache* cache) {
    const bool use_cache = params.cache_enabled && cache != nullptr;
    const bool in_grid = use_cache && gx < cache->width_ && gy < cache->height_;
    if (use_cache) {
        if (in_grid) {
            // The key is the grid vertex alone, so the first call for a vertex in a frame fixes
            // the point for later ones, whatever p, band or radius they pass.
            const auto& entry = cache->entries_[gy * cache->width_ + gx];
            if (entry.stamp == cache->stamp_) {
                cache->hits_ = saturating_add(cache->hits_, 1);
                return entry.point;
            }
        }
        cache->misses_ = saturating_add(cache->misses_, 1);
    }

    auto smoothed = [&]() -> Vec3 {
        const float radius = footprint_radius_mm;
        // Written as a negated conjunction so that a NaN radius also leaves the point as it is.
        if (!(band < 3 && params.enabled && radius > 0.0f && params.max_strength > 0.0f)) return p;
        const float d = horizontal_distance(p, camera.position);
        const float start = radius * std::clamp(params.start_fraction, 0.0f, 0.98f);
        // Distance weight: with radius 100000 and start fraction 0.25, t is 0 up to 25000, 0.5 at
        // 62500 and 1 from 100000 on. The fraction's cap of 0.98 keeps the divisor above zero.
        const float t = d <= start ? 0.0f : std::clamp((d - start) / (radius - start), 0.0f, 1.0f);
        const float w = smoothstep01(t);
        if (!(w > 0.0f)) return p;
        float h = 0.0f;
        // A point that does not project keeps h at 0 and so is not moved.
        if (auto screen = camera.project(p)) {
            const float sx = static_cast<float>(screen_coordinate(screen->x));
            const float sy = static_cast<float>(screen_coordinate(screen->y));
            const float ray_z = params.offset + params.slope_x * (sx - params.center_x) + params.slope_y * (sy - params.center_y);
            const float band_width = params.horizon_band;
            // With a band of 0.045, a ray z of -0.045 or less gives 0, a level ray gives 0.5
            // before smoothing, and 0.045 or more gives 1.
            h = smoothstep01(std::clamp((band_width + ray_z) / (2.0f * band_width), 0.0f, 1.0f));
        }
        const float s = std::clamp(params.max_strength * w * h, 0.0f, params.max_strength);
        if (!(s > 0.0f)) return p;
        const TerrainGrid grid = TerrainGrid::of(world);
        const float scale = std::max(params.height_scale, 0.0f);
        auto scaled = [&](std::size_t i, std::size_t j) {
            return scale * world.terrain_height_mm_at(grid.vertex_x(static_cast<std::int64_t>(i)),
                                                      grid.vertex_y(static_cast<std::int64_t>(j)))
                               .first;
        };
        float target;
        const std::size_t r = params.radius_cells;
        if (r == 0) {
            target = params.height_scale *
                     world.terrain_height_mm_at(grid.vertex_x(static_cast<std::int64_t>(gx)),
                                                grid.vertex_y(static_cast<std::int64_t>(gy)))
                         .first;
        } else {
            // The window is cut at the grid's edges, testing before subtracting because the
            // indices are unsigned: gx = 1 with r = 2 covers columns 0 to 3.
            const std::size_t x0 = gx > r ? gx - r : 0, y0 = gy > r ? gy - r : 0;
            const std::size_t x1 = std::min(gx + r, static_cast<std::size_t>(grid.width) - 1);
            const std::size_t y1 = std::min(gy + r, static_cast<std::size_t>(grid.height) - 1);
            // An empty grid makes width - 1 wrap to a huge value, so it is tested by itself; x0 >
            // x1 means the vertex lies more than r past the last column.
            if (grid.width == 0 || grid.height == 0 || x0 > x1 || y0 > y1) {
                target = scaled(gx, gy);
            } else {
                float sum = 0.0f;
                std::size_t count = 0;
                for (std::size_t y = y0; y <= y1; ++y)
                    for (std::size_t x = x0; x <= x1; ++x, ++count) sum += scaled(x, y);
                // Dividing by the samples taken keeps the mean right at borders, such as 9 samples
                // at a corner with r = 2.
                target = sum / static_cast<float>(count);
            }
        }
        return {p.x, p.y, p.z + s * (target - p.z)};
    };
    const Vec3 result = smoothed();
    // Unmoved points are stored too, so the early returns are also decided once per frame.
    if (in_grid) cache->entries_[gy * cache->width_ + gx] = {cache->stamp_, result};
    return result;
}

}  // namespace zorv_client::view3d
