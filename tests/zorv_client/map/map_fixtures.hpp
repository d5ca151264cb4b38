// Small sessions, airfields and aircraft for the map's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/map/map_geometry.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::map::fixtures {

using recording_canvas::target_sizes;

// The map at 640x480 centred on the origin, 100 mm a pixel.
inline const MapProjection view640{{0, 0, 640, 480}, {0, 0}, 100};

// The target indexes target_sizes with no range check, so it must be one of the table's entries;
// the casts bring the sizes to the signed type of Rect.
inline canvas::Rect full_viewport(std::uint8_t target) {
    return {0, 0, static_cast<std::int32_t>(target_sizes[target].width),
            static_cast<std::int32_t>(target_sizes[target].height)};
}

// An empty name falls back to the id, so a field without a display name has to be cleared after it
// is built.
inline zorv_protocol::WorldRuntimeFieldSnapshot field(std::string id, std::int32_t x, std::int32_t y,
                                                      std::optional<std::string> side = std::nullopt,
                                                      std::string name = "") {
    zorv_protocol::WorldRuntimeFieldSnapshot f;
    f.field_id = std::move(id);
    // The fallback reads f.field_id because id has already been moved from by this point.
    f.display_name = name.empty() ? f.field_id : std::move(name);
    f.side_id = std::move(side);
    f.center_mm = {x, y};
    return f;
}

// Marked as spawned and given a third coordinate of 100,000, so that a test sets just what it
// varies: id, ground position and yaw.
inline zorv_protocol::AircraftSnapshot aircraft(std::string id, std::int32_t x = 0, std::int32_t y = 0,
                                                std::int32_t yaw = 0) {
    zorv_protocol::AircraftSnapshot a;
    a.aircraft_id = std::move(id);
    a.is_spawned = true;
    a.position = {x, y, 100'000};
    a.attitude.yaw = yaw;
    return a;
}

// A session seen by player "me".
struct Session {
    state::ClientState client{"ace", "development", "/nonexistent"};

    Session() = default;
    // With nullopt the player is still in the roster and still the local player, but has no side;
    // that differs from a session whose local_player_id is reset.
    explicit Session(std::optional<std::string> my_side) {
        client.local_player_id = "me";
        member("me", std::move(my_side));
    }
    // A roster member, optionally flying an aircraft.
    void member(std::string player, std::optional<std::string> side,
                std::optional<std::string> aircraft_id = std::nullopt) {
        // The finished snapshot replaces the whole roster entry, so a second call for the same
        // player without an aircraft id also takes the aircraft away.
        zorv_protocol::SessionMemberSnapshot m;
        m.player_id = player;
        m.callsign = player;
        m.side_id = std::move(side);
        m.aircraft_id = std::move(aircraft_id);
        client.members[player] = m;
    }
    // An aircraft with the same id is replaced. The key is read before the assignment moves the
    // snapshot.
    void add(zorv_protocol::AircraftSnapshot a) { client.aircraft[a.aircraft_id] = std::move(a); }
    // The player's own aircraft, flown by "me".
    void fly(zorv_protocol::AircraftSnapshot a) {
        // The id is copied before add() moves the snapshot away. Indexing creates the "me" entry
        // if it does not exist, but does not make "me" the local player.
        client.members["me"].aircraft_id = a.aircraft_id;
        add(std::move(a));
    }
};

// Matches a complete log line, at any position, so it says nothing about drawing order or repeats.
inline bool has_line(const recording_canvas::RecordingCanvas& canvas, const std::string& line) {
    return std::find(canvas.log().begin(), canvas.log().end(), line) != canvas.log().end();
}

// Index of the first log line starting with `prefix`, or -1.
inline long index_of(const recording_canvas::RecordingCanvas& canvas, std::string_view prefix) {
    const auto& log = canvas.log();
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].starts_with(prefix)) return static_cast<long>(i);
    return -1;
}

}  // namespace zorv_client::map::fixtures
