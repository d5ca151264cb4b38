// Worlds, cameras and a cell-push frame for the terrain tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"
#include "zorv_client/view3d/terrain/terrain_cell_mesh.hpp"

namespace zorv_client::view3d::testing {

// A grid of `width` x `height` samples of `cell_mm` cells whose vertex
// (0, 0) lies at the world origin, every height `height_mm`, every cell of
// `material`, every diagonal selector 0, no palette.
inline zorv_assets::CanonicalWorld grid_world(std::uint32_t width, std::uint32_t height, std::int32_t cell_mm,
                                              std::int32_t height_mm = 0, std::uint8_t material = 10) {
    zorv_assets::CanonicalWorld world;
    world.definition.terrain.width = width;
    world.definition.terrain.height = height;
    world.definition.terrain.cell_size_mm = cell_mm;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    world.height_samples.assign(n, height_mm);
    world.tri_byte_a.assign(n, material);
    world.tri_byte_b.assign(n, material);
    world.diagonal_selector.assign(n, 0);
    return world;
}

// Sets both triangle materials of cell (i, j).
inline void set_cell_materials(zorv_assets::CanonicalWorld& world, std::uint32_t i, std::uint32_t j,
                               std::uint8_t plane_a, std::uint8_t plane_b) {
    const std::size_t index = static_cast<std::size_t>(j) * world.definition.terrain.width + i;
    world.tri_byte_a[index] = plane_a;
    world.tri_byte_b[index] = plane_b;
}

// A level camera at `position` looking along +y; focal length 480 per 640
// pixels of width, as the frame driver sets it for the synthetic world.
inline Camera terrain_camera(std::uint32_t width, std::uint32_t height, Vec3 position) {
    Camera camera;
    camera.viewport_width = width;
    camera.viewport_height = height;
    camera.position = position;
    camera.forward = {0, 1, 0};
    camera.right = {1, 0, 0};
    camera.up = {0, 0, 1};
    camera.focal_x = static_cast<float>(width) / 640.0f * 480.0f;
    camera.focal_y = static_cast<float>(height) / 480.0f * 480.0f;
    return camera;
}

// Looking straight down from `position` (screen up is +y).
inline Camera downward_camera(std::uint32_t size, Vec3 position, float focal = 100) {
    Camera camera;
    camera.viewport_width = size;
    camera.viewport_height = size;
    camera.position = position;
    camera.forward = {0, 0, -1};
    camera.right = {1, 0, 0};
    camera.up = {0, 1, 0};
    camera.focal_x = focal;
    camera.focal_y = focal;
    return camera;
}

// What a cell push reads, with default settings; members can be changed
// before frame() is called.
struct MeshFixture {
    zorv_assets::CanonicalWorld world;
    Camera camera;
    RenderStats stats;
    TerrainMeshSettings settings;
    RiverRenderMode river_mode = RiverRenderMode::Literal;
    bool rivers = false;
    bool skyline_diag = false;
    TerrainSkylineSmoothFrameCache smooth_cache;
    TerrainSkylineSmoothParams smooth_params;  // disabled
    std::vector<ProjectedTriangle> triangles;

    TerrainMeshFrame frame() {
        const float ground = world.terrain_height_mm_at(camera.position.x, camera.position.y).first;
        return TerrainMeshFrame{world,
                                rivers,
                                camera,
                                ViewportRect{camera.viewport_x, camera.viewport_y, camera.viewport_width,
                                             camera.viewport_height},
                                river_mode,
                                settings,
                                false,
                                skyline_diag,
                                std::max(camera.position.z - ground, 0.0f),
                                GroundFillSettings{},
                                FarFadeHorizon::of(camera),
                                TerrainSkylineSmoothContext{&smooth_cache, smooth_params},
                                stats};
    }
    void push(const TerrainCachedCell& cell, std::uint8_t kind = 0, float footprint = 0, float edge_fade = 0,
              const TerrainRingParams* ring = nullptr, const TerrainSubTriangles* subs = nullptr) {
        push_terrain_cached_cell(triangles, frame(), cell, 0, 0, footprint, edge_fade, kind, ring, subs);
    }
};

// A valid cell with the given first triangle; the second triangle and the
// corners are those of the first (corner 3 repeats corner 2).
inline TerrainCachedCell single_triangle_cell(Vec3 a, Vec3 b, Vec3 c, std::uint8_t material) {
    TerrainCachedCell cell;
    cell.valid = true;
    cell.corners = {a, b, c, c};
    cell.triangles = {{{a, b, c}, {a, b, c}}};
    cell.shades = {{{1, 1, 1}, {1, 1, 1}}};
    cell.triangle_ids = {10, 11};
    cell.materials = static_cast<std::uint16_t>(material << 8 | material);
    return cell;
}

}  // namespace zorv_client::view3d::testing
