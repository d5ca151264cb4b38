/*
 * Turns environment text into clamped settings structs, and works out from them the distances that
 * the terrain rings use in a frame. TerrainRingLodConfig::from_env comes first;
 * TerrainRingParams::derive then joins its result with the world's cell size and reads no
 * environment itself. The other readers stand alone, apart from the echo, which gathers several of
 * them into one line. Nothing is kept between calls, so code that needs the same values throughout
 * a frame must hold on to the returned struct.
 */
#include "zorv_client/view3d/terrain/terrain_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "zorv_client/assets/terrain_visual.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {

// The result borrows the characters of `text`. Passing a temporary is fine while the view is used
// within the same full expression, as the callers here do; storing the view would leave it
// dangling.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

// A float from the untrimmed text, none when unset, unparsable or not finite.
std::optional<float> finite_env_f32(const Environment& env, std::string_view name) {
    auto text = env.text(name);
    if (!text) return std::nullopt;
    auto value = parse_f32_text(*text);
    // A NaN would pass straight through the std::clamp and std::max in the callers, since ordering
    // tests against it are false, so it is turned into "none" here.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace

TerrainRingLodConfig TerrainRingLodConfig::from_env(const Environment& env) {
    TerrainRingLodConfig c;
    c.ring1_radius_mm = env_f32_clamped(env, "ZORV_TERRAIN_RING1_RADIUS_MM", 12'000'000.0f, 2'880'000.0f, 40'000'000.0f);
    c.fog_end_mm = env_f32_clamped(env, "ZORV_TERRAIN_FOG_END_MM", 0.0f, 0.0f, 40'000'000.0f);
    // Must follow the ring-1 read, because zero (also the default) borrows that radius. The
    // negated test would send a NaN the same way.
    if (!(c.fog_end_mm > 0.0f)) c.fog_end_mm = c.ring1_radius_mm;
    c.fog_start_mm = env_f32_clamped(env, "ZORV_TERRAIN_FOG_START_MM", 6'000'000.0f, 0.0f, 40'000'000.0f);
    // Keeps the start from passing the end: with a fog end of 4,000,000 the default start of
    // 6,000,000 becomes 3,999,999.
    c.fog_start_mm = std::min(c.fog_start_mm, c.fog_end_mm - 1.0f);
    c.ring_lod = enabled_by_default_env_value(view_of(env.text("ZORV_TERRAIN_RING_LOD")));
    auto stride = parse_env_usize(env, "ZORV_TERRAIN_RING_STRIDE_CELLS");
    // Out-of-range strides are pulled to the nearest limit (1 gives 2, 40 gives 16); only a
    // missing value gives 4.
    c.ring_stride_cells = stride ? std::clamp<std::size_t>(*stride, 2, 16) : 4;
    c.ring0_radius_mm = env_f32_clamped(env, "ZORV_TERRAIN_RING0_RADIUS_MM", 3'000'000.0f, 1'000'000.0f, 20'000'000.0f);
    c.morph_band_mm = env_f32_clamped(env, "ZORV_TERRAIN_RING_MORPH_BAND_MM", 900'000.0f, 0.0f, 10'000'000.0f);
    c.hysteresis_blocks = env_f32_clamped(env, "ZORV_TERRAIN_RING_HYSTERESIS_BLOCKS", 1.0f, 0.0f, 4.0f);
    c.fog_max = env_f32_clamped(env, "ZORV_TERRAIN_FOG_MAX", 1.0f, 0.0f, 1.0f);
    c.water_fraction_min = env_f32_clamped(env, "ZORV_TERRAIN_RING_WATER_FRACTION_MIN", 0.95f, 0.0f, 1.0f);
    return c;
}

RiverRenderConfig RiverRenderConfig::from_env(const Environment& env) {
    const bool raw = debug_flag_enabled_from_env(view_of(env.text("ZORV_RIVER_RAW_GRID_WATER")));
    const bool grid = debug_flag_enabled_from_env(view_of(env.text("ZORV_RIVER_GRID_WATER")));
    // The two flags choose the starting mode: cell fill needs the grid flag on and the raw flag
    // off. The mode variable below, when it holds a known word, overrides both; an unknown word
    // leaves this choice standing.
    RiverRenderConfig config{(raw || !grid) ? RiverRenderMode::Literal : RiverRenderMode::CellFill};
    if (auto text = env.text("ZORV_RIVER_RENDER_MODE")) {
        const std::string mode = ascii_lowercase(trim_whitespace(*text));
        if (mode == "fill" || mode == "cell_fill" || mode == "grid_cell_fill") config.mode = RiverRenderMode::CellFill;
        else if (mode == "literal" || mode == "raw_grid" || mode == "grid_literal") config.mode = RiverRenderMode::Literal;
        else if (mode == "0" || mode == "off" || mode == "none") config.mode = RiverRenderMode::Off;
    }
    return config;
}

TerrainRingParams TerrainRingParams::derive(const TerrainRingLodConfig& config, std::int32_t cell_size_mm) {
    const float cell = static_cast<float>(std::max(cell_size_mm, 1));
    TerrainRingParams p;
    p.stride = config.ring_stride_cells;
    p.block_mm = static_cast<float>(config.ring_stride_cells) * cell;
    p.ring0_radius = config.ring0_radius_mm;
    p.ring1_radius = config.ring1_radius_mm;
    p.hysteresis_mm = config.hysteresis_blocks * p.block_mm;
    // A fine block enters only once its centre is within the radius less the hysteresis, and its
    // corners lie up to half a diagonal (0.7071 of a side) from that centre. Taking off both, and
    // 50,000 mm more, makes the fine heights meet ring 1 before the nearest possible edge of the
    // fine set. With the defaults and 90,000 mm cells, the block is 360,000 and this gives
    // 3,000,000 - 360,000 - 254,558 - 50,000 = 2,335,442. The result is at least one cell.
    p.ring0_inner = std::max(config.ring0_radius_mm - p.hysteresis_mm - 0.70710677f * p.block_mm - 50'000.0f, cell);
    // The band is measured back from ring0_inner, so that must be set first; in the example above
    // it starts at 1,435,442. A band of zero still starts 1 mm before the inner radius.
    p.morph_start = std::min(p.ring0_inner - 1.0f, std::max(p.ring0_inner - config.morph_band_mm, 0.0f));
    // The fog must end a whole block diagonal inside the ring-1 radius, so that the ragged outer
    // edge of the blocks lies beyond it. For 360,000 mm blocks and a 12,000,000 radius, that is
    // about 11,490,883, even when the configured fog end is farther.
    p.ring1_effective = std::max(std::min(config.fog_end_mm, config.ring1_radius_mm - 1.4142135f * p.block_mm), cell);
    // Capped again because the effective end can be nearer than the configured one that from_env
    // compared with.
    p.fog_start = std::min(config.fog_start_mm, p.ring1_effective - 1.0f);
    p.fog_max = config.fog_max;
    p.water_fraction_min = config.water_fraction_min;
    return p;
}

bool terrain_far_lod_enabled(const Environment& env) {
    (void)enabled_by_default_env_value(view_of(env.text("ZORV_TERRAIN_FAR_LOD")));
    return false;
}

bool terrain_skyline_smooth_enabled(const Environment& env) {
    return enabled_by_default_env_value(view_of(env.text("ZORV_TERRAIN_SKYLINE_SMOOTH")));
}

bool terrain_horizon_clip_enabled(const Environment& env) {
    return enabled_by_default_env_value(view_of(env.text("ZORV_TERRAIN_HORIZON_CLIP")));
}

float terrain_footprint_edge_fade_max(const Environment& env) {
    return env_f32_clamped(env, "ZORV_TERRAIN_FOOTPRINT_EDGE_FADE_MAX", 1.0f, 0.0f, 1.0f);
}

float terrain_visible_radius_for_height_mm(const Environment& env, float height_above_ground_mm) {
    const float min_radius = env_f32_clamped(env, "ZORV_TERRAIN_VISIBLE_RADIUS_MIN_MM", 2'880'000.0f, 1.0f, 20'000'000.0f);
    float max_radius = 4'320'000.0f;
    // An override is raised to the minimum radius before the upper limit applies, so a small value
    // makes the radius constant rather than shrinking with height.
    if (auto v = finite_env_f32(env, "ZORV_TERRAIN_VISIBLE_RADIUS_MAX_MM")) max_radius = std::min(std::max(*v, min_radius), 20'000'000.0f);
    // The lower limit of 120,001 keeps the divisor of the interpolation below at 1 or more.
    const float full_height =
        env_f32_clamped(env, "ZORV_TERRAIN_VISIBLE_RADIUS_MAX_AGL_MM", 600'000.0f, 120'001.0f, 10'000'000.0f);
    const float h = height_above_ground_mm;
    if (h <= 120'000.0f) return min_radius;
    if (h >= full_height) return max_radius;
    // Linear between the two heights: with the defaults, 360,000 mm is halfway, so the radius is
    // 2,880,000 + 0.5 x 1,440,000 = 3,600,000.
    const float t = std::clamp((h - 120'000.0f) / (full_height - 120'000.0f), 0.0f, 1.0f);
    return min_radius + (max_radius - min_radius) * t;
}

// Prints the values after clamping and fallback, not the raw text, so an out-of-range variable
// shows up as its limit. A line too long for the buffer would be cut short by snprintf, still
// terminated.
std::string terrain_render_env_echo(const Environment& env, bool ring_diag) {
    const TerrainRingLodConfig c = TerrainRingLodConfig::from_env(env);
    const bool distant = debug_flag_enabled_from_env(view_of(env.text("ZORV_TERRAIN_DISTANT_VISUAL")));
    const bool far_lod = terrain_far_lod_enabled(env);
    char line[512];
    std::snprintf(line, sizeof line,
                  "terrain_env ring_lod=%d ring_stride=%zu ring0_mm=%.0f ring1_mm=%.0f morph_band_mm=%.0f "
                  "hysteresis_blocks=%.1f fog_start_mm=%.0f fog_end_mm=%.0f fog_max=%.2f water_fraction_min=%.2f "
                  "ring_diag=%d distant_visual=%d far_lod=%d skyline_smooth=%d footprint_edge_fade_max=%.2f",
                  c.ring_lod ? 1 : 0, c.ring_stride_cells, static_cast<double>(c.ring0_radius_mm),
                  static_cast<double>(c.ring1_radius_mm), static_cast<double>(c.morph_band_mm),
                  static_cast<double>(c.hysteresis_blocks), static_cast<double>(c.fog_start_mm),
                  static_cast<double>(c.fog_end_mm), static_cast<double>(c.fog_max),
                  static_cast<double>(c.water_fraction_min), ring_diag ? 1 : 0, distant ? 1 : 0, far_lod ? 1 : 0,
                  terrain_skyline_smooth_enabled(env) ? 1 : 0,
                  static_cast<double>(terrain_footprint_edge_fade_max(env)));
    return line;
}

TerrainMeshSettings TerrainMeshSettings::from_env(const Environment& env) {
    TerrainMeshSettings s;
    s.far_fade = enabled_by_default_env_value(view_of(env.text("ZORV_TERRAIN_FAR_FADE")));
    s.far_fade_start_fraction = env_f32_clamped(env, "ZORV_TERRAIN_FAR_FADE_START_FRACTION", 0.68f, 0.0f, 0.98f);
    s.far_fade_max = env_f32_clamped(env, "ZORV_TERRAIN_FAR_FADE_MAX", 0.0f, 0.0f, 1.0f);
    s.horizon_cross_fade_min = env_f32_clamped(env, "ZORV_TERRAIN_HORIZON_CROSS_FADE_MIN", 0.0f, 0.0f, 1.0f);
    s.distant_fog_start_fraction =
        env_f32_clamped(env, "ZORV_TERRAIN_DISTANT_VISUAL_FOG_START_FRACTION", 0.58f, 0.0f, 0.98f);
    // Left empty when there is no usable number, since an empty limit means no fade, which must
    // stay distinct from an explicit value.
    if (auto v = finite_env_f32(env, "ZORV_TERRAIN_DISTANT_VISUAL_FOG_MAX")) s.distant_fog_max = std::clamp(*v, 0.0f, 1.0f);
    s.footprint_edge_fade_max = terrain_footprint_edge_fade_max(env);
    s.height_scale = terrain_visual::terrain_visual_height_scale(env);
    return s;
}

// The comparison is case-sensitive, unlike the river mode: " view " matches, "View" does not.
bool terrain_variant_depth_is_view(const Environment& env) {
    auto text = env.text("ZORV_TERRAIN_VARIANT_DEPTH");
    return text && trim_whitespace(*text) == "view";
}

}  // namespace zorv_client::view3d
