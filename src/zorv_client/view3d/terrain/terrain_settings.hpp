// What the terrain pass reads from the environment: the two-ring level of
// detail, the river drawing mode, the visible radius of the single-rectangle
// terrain, the per-frame ring parameters derived from the ring settings, the
// switches and limits of the cell meshing, and the one-line echo of the
// ring settings that the frame-phase log writes. Every reader reads afresh,
// so a changed variable takes effect on the next frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "zorv_client/common/environment.hpp"

namespace zorv_client::view3d {

struct TerrainRingLodConfig {
    bool ring_lod = true;                  // ZORV_TERRAIN_RING_LOD
    std::size_t ring_stride_cells = 4;     // ZORV_TERRAIN_RING_STRIDE_CELLS, 2..16
    float ring0_radius_mm = 3'000'000.0f;  // 1e6..2e7
    float ring1_radius_mm = 12'000'000.0f; // 2.88e6..4e7
    float morph_band_mm = 900'000.0f;      // 0..1e7
    float hysteresis_blocks = 1.0f;        // 0..4
    float fog_start_mm = 6'000'000.0f;     // 0..4e7, then at most fog end - 1
    float fog_end_mm = 12'000'000.0f;      // 0..4e7; 0 means the ring-1 radius
    float fog_max = 1.0f;                  // 0..1
    float water_fraction_min = 0.95f;      // 0..1

    static TerrainRingLodConfig from_env(const Environment& env);
    friend bool operator==(const TerrainRingLodConfig&, const TerrainRingLodConfig&) = default;
};

enum class RiverRenderMode : std::uint8_t { CellFill = 0, Literal = 1, Off = 2 };

struct RiverRenderConfig {
    RiverRenderMode mode = RiverRenderMode::Literal;
    static RiverRenderConfig from_env(const Environment& env);
};

// The ring parameters of one frame, from the ring settings and the world's
// cell size (at least 1 mm).
struct TerrainRingParams {
    std::size_t stride = 4;     // cells per block side
    float block_mm = 0;         // stride x cell size
    float ring0_radius = 0;
    float ring1_radius = 0;
    float hysteresis_mm = 0;
    float morph_start = 0;      // fine heights start to bend toward ring 1
    float ring0_inner = 0;      // fine heights equal ring 1 from here
    float fog_start = 0;
    float ring1_effective = 0;  // the fog end
    float fog_max = 0;
    float water_fraction_min = 0;

    static TerrainRingParams derive(const TerrainRingLodConfig& config, std::int32_t cell_size_mm);
};

// The far level-of-detail ring is never drawn: ZORV_TERRAIN_FAR_LOD is read
// and false is returned whatever it says.
bool terrain_far_lod_enabled(const Environment& env);

// ZORV_TERRAIN_SKYLINE_SMOOTH and ZORV_TERRAIN_HORIZON_CLIP: on unless
// switched off.
bool terrain_skyline_smooth_enabled(const Environment& env);
bool terrain_horizon_clip_enabled(const Environment& env);

// ZORV_TERRAIN_FOOTPRINT_EDGE_FADE_MAX: untrimmed float clamped to 0..1,
// 1 when unset, unparsable or not finite.
float terrain_footprint_edge_fade_max(const Environment& env);

// The radius the single-rectangle terrain searches, growing with the
// camera's height above ground (mm) from the minimum radius at 120 m to
// the maximum at the full-radius height.
float terrain_visible_radius_for_height_mm(const Environment& env, float height_above_ground_mm);

// "terrain_env ring_lod=1 ring_stride=4 ..." without a line end.
// `ring_diag` is whether ZORV_TERRAIN_RING_DIAG was present when first read.
std::string terrain_render_env_echo(const Environment& env, bool ring_diag);

// The settings of the cell meshing, read once per frame.
struct TerrainMeshSettings {
    bool far_fade = true;                       // ZORV_TERRAIN_FAR_FADE
    float far_fade_start_fraction = 0.68f;      // 0..0.98
    float far_fade_max = 0.0f;                  // 0..1
    float horizon_cross_fade_min = 0.0f;        // 0..1
    float distant_fog_start_fraction = 0.58f;   // 0..0.98
    std::optional<float> distant_fog_max;       // 0..1; none: no fade
    float footprint_edge_fade_max = 1.0f;       // 0..1
    float height_scale = 1.0f;                  // the terrain visual height scale

    static TerrainMeshSettings from_env(const Environment& env);
};

// Whether ZORV_TERRAIN_VARIANT_DEPTH, trimmed, is "view": colour bands then
// follow the view depth instead of the horizontal distance.
bool terrain_variant_depth_is_view(const Environment& env);

}  // namespace zorv_client::view3d
