// The vertical exaggeration of the drawn terrain. Everything that puts
// something on the ground as drawn (the terrain meshes, structures, the
// ground grid, the client's projectile steps) multiplies the world's height
// by max(scale, 0).
#pragma once

#include "zorv_client/common/environment.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::terrain_visual {

// ZORV_TERRAIN_VISUAL_HEIGHT_SCALE, trimmed and parsed as an f32: the value
// when it is a positive finite number, otherwise 1. Read on every call.
float terrain_visual_height_scale(const Environment& env);

// The same rule applied to a variable's text (none: unset or not text).
float terrain_visual_height_scale_from_text(const std::optional<std::string>& text);

// The drawn ground height at world (x, y): max(scale, 0) times the world's
// (flattened) terrain height there.
float scaled_terrain_height_mm(const zorv_assets::CanonicalWorld& world, float scale, float x, float y);

}  // namespace zorv_client::terrain_visual
