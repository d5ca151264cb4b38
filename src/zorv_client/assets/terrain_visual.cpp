/*
 * Reads the terrain's drawn height factor from the environment and applies it to world heights.
 * Unusable text falls back to 1, which leaves heights unchanged.
 */
#include "zorv_client/assets/terrain_visual.hpp"

#include <algorithm>
#include <cmath>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client::terrain_visual {

float terrain_visual_height_scale_from_text(const std::optional<std::string>& text) {
    if (!text) return 1.0f;
    auto value = parse_f32_text(trim_whitespace(*text));
    // The text "1.5" gives 1.5, while "0" and "-2" give 1.
    if (!value || !std::isfinite(*value) || !(*value > 0.0f)) return 1.0f;
    return *value;
}

float terrain_visual_height_scale(const Environment& env) {
    return terrain_visual_height_scale_from_text(env.text("ZORV_TERRAIN_VISUAL_HEIGHT_SCALE"));
}

float scaled_terrain_height_mm(const zorv_assets::CanonicalWorld& world, float scale, float x, float y) {
    // At scale 1.5 a height of 2000 is drawn at 3000; a negative scale flattens it to 0.
    return std::max(scale, 0.0f) * world.terrain_height_mm_at(x, y).first;
}

}  // namespace zorv_client::terrain_visual
