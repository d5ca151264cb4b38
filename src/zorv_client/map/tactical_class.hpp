// What an aircraft is to the player, which decides its map symbol and
// colour, and the order the map draws aircraft in so that the important
// ones end up on top.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/state/model/aircraft_sides.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::map {

enum class TacticalAircraftClass : std::uint8_t {
    Own = 0,        // the player's own aircraft
    Friendly = 1,   // flown by a member of the player's side
    Hostile = 2,    // flown by a member of another known side
    Unaligned = 3,  // the player's side or the aircraft's side is not known
    Fatal = 4,      // the aircraft's status bit `fatal` is set
};

// Draw priority by class value: lower is drawn first, under the others.
inline constexpr std::uint8_t TACTICAL_MARKER_PRIORITY[5] = {4, 2, 3, 1, 0};

inline std::uint8_t tactical_marker_priority(TacticalAircraftClass c) {
    return TACTICAL_MARKER_PRIORITY[static_cast<std::uint8_t>(c)];
}

// The local player's side as the roster gives it; none without a local
// player id, its roster member or the member's side.
const std::string* local_side_id(const state::ClientState& client);

// The own aircraft id: the aircraft of the local player's roster member;
// none when the local player id, the member or its aircraft is missing.
std::optional<std::string_view> own_aircraft_id(const state::ClientState& client);

// `sides` holds the aircraft's sides as the client's roster gives them.
TacticalAircraftClass tactical_aircraft_class(const state::ClientState& client, const state::AircraftSides& sides,
                                              const zorv_protocol::AircraftSnapshot& record,
                                              std::optional<std::string_view> own_aircraft_id);

// A record of the aircraft map with its class.
struct TacticalOrderEntry {
    const zorv_protocol::AircraftSnapshot* record = nullptr;
    TacticalAircraftClass aircraft_class = TacticalAircraftClass::Unaligned;
};

// Every record of the aircraft map in drawing order: ascending priority of
// its class, ascending aircraft id among equals. `out` is cleared first and
// reused, so a warm list allocates nothing.
void tactical_marker_order(const state::ClientState& client, const state::AircraftSides& sides,
                           std::optional<std::string_view> own_aircraft_id, std::vector<TacticalOrderEntry>& out);

}  // namespace zorv_client::map
