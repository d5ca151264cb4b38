// Client states with a few aircraft for the scene passes, a flat world at
// a chosen height, and aircraft profiles with small meshes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::view3d::testing {

// A level aircraft flying along +x: forward +x, right -y, up +z.
inline zorv_protocol::AircraftSnapshot level_aircraft(std::string id, std::int32_t x, std::int32_t y, std::int32_t z) {
    zorv_protocol::AircraftSnapshot a;
    a.aircraft_id = std::move(id);
    a.pilot_id = "pilot-" + a.aircraft_id;
    a.is_spawned = true;
    a.position = {x, y, z};
    a.orientation = zorv_protocol::AircraftOrientationBasis{{0, -1'000'000, 0}, {1'000'000, 0, 0}, {0, 0, 1'000'000}};
    return a;
}

inline state::ClientState empty_client() { return state::ClientState("pilot", "test", "/nonexistent"); }

// Adds a member `player_id` flying `aircraft_id` on `side`.
inline void add_member(state::ClientState& client, const std::string& player_id, const std::string& aircraft_id,
                       std::optional<std::string> side, std::string callsign = "pilot") {
    zorv_protocol::SessionMemberSnapshot m;
    m.player_id = player_id;
    m.callsign = std::move(callsign);
    m.aircraft_id = aircraft_id;
    m.side_id = std::move(side);
    client.members.insert_or_assign(player_id, std::move(m));
}

// Makes `aircraft_id` the local player's aircraft.
inline void make_own(state::ClientState& client, const std::string& aircraft_id) {
    client.local_player_id = "me";
    add_member(client, "me", aircraft_id, std::nullopt, "me");
}

inline void add_aircraft(state::ClientState& client, zorv_protocol::AircraftSnapshot a) {
    std::string id = a.aircraft_id;
    client.aircraft.insert_or_assign(std::move(id), std::move(a));
}

// A flat world at `height_mm` everywhere that matters.
inline zorv_assets::CanonicalWorld flat_world_at(std::int32_t height_mm) {
    zorv_assets::CanonicalWorld world;
    world.definition.terrain.width = 2;
    world.definition.terrain.height = 2;
    world.definition.terrain.cell_size_mm = 10'000'000;
    world.definition.terrain.world_x_bias_mm = 5'000'000;
    world.definition.terrain.world_y_bias_mm = 5'000'000;
    world.height_samples.assign(4, height_mm);
    return world;
}

// A mesh of the given triangles (local units, scale 1 mm each).
inline assets::LoadedMesh mesh_of(std::vector<assets::ColoredWireTriangle> triangles,
                                  std::vector<assets::ColoredWireSegment> segments = {}, float scale = 1.0f) {
    assets::LoadedMesh m;
    m.mesh.triangles = std::move(triangles);
    m.mesh.segments = std::move(segments);
    m.scale = scale;
    return m;
}

}  // namespace zorv_client::view3d::testing
