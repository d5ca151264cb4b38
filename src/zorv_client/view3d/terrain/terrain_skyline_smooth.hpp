// Skyline smoothing of the single-rectangle terrain: grid vertices toward
// the edge of the drawn footprint and near the flat horizon are pulled
// toward the mean height of their neighbourhood, so that the far outline
// against the sky does not jitter from frame to frame. A per-frame cache
// smooths each grid vertex once, however many triangles share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/view3d/raster/camera.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

struct TerrainSkylineSmoothParams {
    std::size_t radius_cells = 2;  // neighbourhood half-width in grid vertices
    float max_strength = 0.85f;
    float start_fraction = 0.25f;  // of the footprint radius
    float horizon_band = 0.045f;   // in view-ray z
    float height_scale = 1.0f;
    // The camera's flat horizon: ray z = h0 + a (x - cx) + b (y - cy).
    float center_x = 0, center_y = 0, slope_x = 0, slope_y = 0, offset = 0;
    bool enabled = false;
    bool cache_enabled = true;

    // The frame's values: the tunables from the environment (smoothing is
    // enabled only by its switch and only off the ring path) and the
    // camera's horizon.
    static TerrainSkylineSmoothParams from_env(const Environment& env, const Camera& camera, bool ring_path,
                                               float height_scale);
    bool active() const { return enabled && max_strength > 0.0f; }
};

class TerrainSkylineSmoothFrameCache {
public:
    struct Entry {
        std::uint32_t stamp = 0;
        Vec3 point;
    };

    // Starts a frame for a grid of width x height vertices: last frame's
    // entries become stale; a new size (or a wrapped stamp) empties it.
    void begin_frame(std::size_t width, std::size_t height);

    std::uint32_t hits() const { return hits_; }
    std::uint32_t misses() const { return misses_; }
    std::uint32_t stamp() const { return stamp_; }
    // Moves the stamp, for tests of its wrap.
    void set_stamp_for_test(std::uint32_t stamp) { stamp_ = stamp; }

private:
    friend Vec3 terrain_smoothed_grid_point(const zorv_assets::CanonicalWorld&, const Camera&, Vec3, std::size_t,
                                            std::size_t, std::uint8_t, float, const TerrainSkylineSmoothParams&,
                                            TerrainSkylineSmoothFrameCache*);
    std::vector<Entry> entries_;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    std::uint32_t stamp_ = 0;
    std::uint32_t hits_ = 0;
    std::uint32_t misses_ = 0;
};

// What every cell push of a frame hands to the smoothing.
struct TerrainSkylineSmoothContext {
    TerrainSkylineSmoothFrameCache* cache = nullptr;
    TerrainSkylineSmoothParams params;
};

// The point to draw for grid vertex (gx, gy) at p, for a cell of `band`
// pushed with footprint radius R (mm).
Vec3 terrain_smoothed_grid_point(const zorv_assets::CanonicalWorld& world, const Camera& camera, Vec3 p,
                                 std::size_t gx, std::size_t gy, std::uint8_t band, float footprint_radius_mm,
                                 const TerrainSkylineSmoothParams& params, TerrainSkylineSmoothFrameCache* cache);

// The horizontal (x, y) distance between two points.
inline float horizontal_distance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace zorv_client::view3d
