// One cached terrain cell or coarse block turned into coloured screen
// triangles for the terrain list: the cell is dropped when wholly outside
// the view; each triangle takes its material (with the river rules), its
// colour from the world palette by material and distance band, its fog or
// far fade, and is clipped against the near and side planes; every piece
// appended carries the terrain tags the clip diagnostics read.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "zorv_client/view3d/backdrop/ground_fill.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"
#include "zorv_client/view3d/terrain/terrain_cell.hpp"
#include "zorv_client/view3d/terrain/terrain_horizon.hpp"
#include "zorv_client/view3d/terrain/terrain_settings.hpp"
#include "zorv_client/view3d/terrain/terrain_skyline_smooth.hpp"

namespace zorv_client::view3d {

struct RenderStats;

// The kind (band) of a pushed cell, also the band its triangles carry.
enum TerrainKind : std::uint8_t {
    terrain_kind_solid = 0,     // fine cell inside the solid radius or the morph start
    terrain_kind_guard = 1,     // fine cell in the guard or morph band
    terrain_kind_boundary = 2,  // fine cell on the footprint edge
    terrain_kind_far_lod = 3,
    terrain_kind_distant = 4,
    terrain_kind_ring1 = 5,
};

struct TerrainCellPush;

// What a triangle vertex's colour and projection read of its position
// alone, kept for the positions seen in a frame: a vertex serves up to six
// triangles of the cells around it. Each position has one place, by a hash
// of its bits; a position there is replaced by the next one hashed there.
struct TerrainVertexMemo {
    struct Entry {
        std::uint32_t generation = 0;        // the memo's generation when made
        std::array<std::uint32_t, 3> key{};  // the bits of x, y and z
        Vec3 camera{};                       // Camera::to_camera_space
        std::uint8_t outcode = 0;            // frustum_outcode of `camera`
        // terrain_colour_band, worked out when a colour first needs it.
        bool has_band = false;
        float band = 0;
        // terrain_palette_colour of the band for the material last asked
        // (-1: none yet).
        std::int32_t palette_material = -1;
        std::uint32_t palette_colour = 0;
        bool has_far_target = false;
        std::uint32_t far_target = 0;  // terrain_far_fade_target, worked out when a fade first needs it
        // whole_pixel_projection of `camera`, made with the entry when it
        // is at least 1000 mm deep (else unused).
        ScreenPoint2 screen{};
    };
    // A frame's terrain has a few thousand vertices, each in up to six
    // triangles pushed near one another: 2^10 places keep nearly all of a
    // vertex's uses in one entry.
    static constexpr unsigned place_bits = 10;
    static constexpr std::size_t size = std::size_t{1} << place_bits;
    std::array<Entry, size> entries{};
    // Entries of an older generation are empty.
    std::uint32_t generation = 1;

    // Empties the memo (for another camera).
    void forget() {
        if (++generation == 0) {
            entries = {};
            generation = 1;
        }
    }
    // The place of a position's bits.
    static std::size_t place(const std::array<std::uint32_t, 3>& key) {
        return ((key[0] * 0x9E3779B1u) ^ (key[1] * 0x85EBCA77u) ^ (key[2] * 0xC2B2AE3Du)) >> (32 - place_bits);
    }
};

// What every cell push of a frame reads.
struct TerrainMeshFrame {
    const zorv_assets::CanonicalWorld& world;
    // A river network with at least one polyline was loaded with the world.
    bool river_network_present;
    const Camera& camera;
    ViewportRect viewport;
    RiverRenderMode river_mode;
    TerrainMeshSettings settings;
    bool variant_depth_view;  // colour bands by view depth
    bool skyline_diag;        // classify triangles against the flat horizon
    // max(camera z - world height under the camera, 0).
    float camera_height_above_ground_mm;
    GroundFillSettings ground;
    // The camera's horizon as the far fade reads it (FarFadeHorizon::of).
    FarFadeHorizon far_fade_horizon;
    TerrainSkylineSmoothContext smoothing;
    RenderStats& stats;
    // When given, the cell pushers of the visible cells and the ring-1
    // blocks list their pushes here, in order, instead of pushing them.
    std::vector<TerrainCellPush>* recorded = nullptr;
    // When given, the per-vertex results are kept here between triangles.
    TerrainVertexMemo* vertex_memo = nullptr;
    // The view's frustum, worked out once for the frame's cells.
    FrustumSlopes slopes = FrustumSlopes::of(viewport.width, viewport.height, camera.focal_x, camera.focal_y);
};

// Replacement triangles per cached triangle; an empty list keeps it.
using TerrainSubTriangles = std::array<std::vector<TerrainSubTriangle>, 2>;

// Appends the triangles of `cell` (valid) to `triangles`. `ring_params`,
// when given, replaces the built-in far fade by the ring fog.
void push_terrain_cached_cell(std::vector<ProjectedTriangle>& triangles, const TerrainMeshFrame& frame,
                              const TerrainCachedCell& cell, std::uint64_t cell_x, std::uint64_t cell_y,
                              float footprint_radius_mm, float edge_fade, std::uint8_t kind,
                              const TerrainRingParams* ring_params, const TerrainSubTriangles* sub_triangles);

// The two halves of it: whether a cell with these corners lies wholly
// outside the view (counted as a culled quad), and the triangles of a cell
// that does not.
bool terrain_cell_culled(const TerrainMeshFrame& frame, const std::array<Vec3, 4>& corners);
void push_terrain_cell_triangles(std::vector<ProjectedTriangle>& triangles, const TerrainMeshFrame& frame,
                                 const TerrainCachedCell& cell, std::uint64_t cell_x, std::uint64_t cell_y,
                                 float footprint_radius_mm, float edge_fade, std::uint8_t kind,
                                 const TerrainRingParams* ring_params, const TerrainSubTriangles* sub_triangles);

// The colour band 0..4 of a distance in cells, for a camera high above
// the ground: whole steps at 5.25, 11.25, 23.25 and 47.25 cells, each
// eased in over 1.5 cells.
float high_agl_variant_scalar(float d_cells);

// The colour band of point p for this frame's camera.
float terrain_colour_band(const TerrainMeshFrame& frame, Vec3 p);

// The colour (RGBA bytes) of a vertex of colour band `band` and material
// from the world palette, which must not be empty.
std::uint32_t terrain_palette_colour(const zorv_assets::CanonicalWorld& world, std::uint8_t material, float band);
// The colour of a triangle without a palette, from its centroid height and
// its height span.
std::uint32_t terrain_unpaletted_colour(const std::array<Vec3, 3>& triangle);

}  // namespace zorv_client::view3d
