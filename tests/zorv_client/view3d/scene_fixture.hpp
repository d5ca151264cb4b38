// Client states with a few aircraft for the scene passes, a flat world at
// a chosen height, and aircraft profiles with small meshes.
#pragma once

#include <cmath>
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

// A small fighter in model metres (scale 1000): a fuselage 9 m long and
// 1.5 m high standing in the forward-up plane, and a wing 8 m across and
// 2 m deep lying in the forward-right plane, two triangles each. Its box in
// its own frame: forward -4.5 to 4.5 m, right -4 to 4 m, up -0.75 to 0.75 m.
inline assets::LoadedMesh fighter_mesh(assets::Rgba8 fuselage, assets::Rgba8 wing) {
    return mesh_of({{{-4.5f, 0, -0.75f}, {4.5f, 0, -0.75f}, {4.5f, 0, 0.75f}, fuselage},
                    {{-4.5f, 0, -0.75f}, {4.5f, 0, 0.75f}, {-4.5f, 0, 0.75f}, fuselage},
                    {{-1, -4, 0}, {1, -4, 0}, {1, 4, 0}, wing},
                    {{-1, -4, 0}, {1, 4, 0}, {-1, 4, 0}, wing}},
                   {}, 1000.0f);
}

// A level aircraft whose nose points `yaw_deg` degrees left of +x (z up).
inline zorv_protocol::AircraftSnapshot yawed_aircraft(std::string id, zorv_protocol::FixedVec3 position,
                                                      double yaw_deg) {
    zorv_protocol::AircraftSnapshot a = level_aircraft(std::move(id), position.x, position.y, position.z);
    const double yaw = yaw_deg * 3.14159265358979323846 / 180.0;
    const auto unit = [](double v) { return static_cast<std::int32_t>(std::lround(v * 1'000'000.0)); };
    // Right, forward, up.
    a.orientation = zorv_protocol::AircraftOrientationBasis{
        {unit(std::sin(yaw)), unit(-std::cos(yaw)), 0}, {unit(std::cos(yaw)), unit(std::sin(yaw)), 0}, {0, 0, 1'000'000}};
    return a;
}

}  // namespace zorv_client::view3d::testing
