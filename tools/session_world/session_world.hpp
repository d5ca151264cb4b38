// A bundle's world as a session server flies and reports it: the
// simulation's ground (the height field, its cell split and the airfields'
// flattening pads) and the world record of every snapshot (the world by its
// id, with terrain, its extent and heights, its sides and its airfields with
// their slots). Shared by the demo replay recorder and the test game server.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_core/terrain.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace session_world {

// The simulation's ground from a loaded world, its flattening plans filled.
zorv_core::WorldTerrain core_terrain(const zorv_assets::CanonicalWorld& world);

// The world record with every side and airfield, every slot free. The
// terrain's extent is worked out in 64 bits; one beyond the record's 32-bit
// millimetres (a world load_world refuses) is clamped to them.
zorv_protocol::WorldRuntimeSnapshot runtime_world(const zorv_assets::CanonicalWorld& world);

const zorv_assets::WorldFieldDefinition* find_field(const zorv_assets::CanonicalWorld& world, std::string_view field_id);

// The world of the bundle at `root` with its airfields' flattening plans
// (from the bundle's scale contract), or the loading error's message; a
// world whose terrain reaches beyond 32-bit millimetres (a bias of -2^31,
// say) is refused.
std::expected<zorv_assets::CanonicalWorld, std::string> load_world(const std::filesystem::path& root);

}  // namespace session_world
