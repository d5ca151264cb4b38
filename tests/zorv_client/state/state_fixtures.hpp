// Small builders for client states, roster entries and aircraft records,
// and a diagnostics sink that collects the lines instead of printing them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state::testing {

// Collects standard-error lines; the environment is the given table only.
struct CapturedDiagnostics {
    std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
    std::map<std::string, std::string, std::less<>> environment;

    StateDiagnostics sink() const {
        auto out = lines;
        return StateDiagnostics{Environment::from_map(environment), [out](std::string_view l) {
                                    out->emplace_back(l);
                                }};
    }
};

inline ClientState make_state(const CapturedDiagnostics& diagnostics = {}) {
    return ClientState("PILOT", "bundled", "/b", diagnostics.sink());
}

inline zorv_protocol::SessionMemberSnapshot member(std::string player_id, std::string callsign,
                                                   std::optional<std::string> aircraft_id = std::nullopt,
                                                   std::optional<std::string> side_id = std::nullopt) {
    zorv_protocol::SessionMemberSnapshot m;
    m.player_id = std::move(player_id);
    m.callsign = std::move(callsign);
    m.aircraft_id = std::move(aircraft_id);
    m.side_id = std::move(side_id);
    return m;
}

// A spawned, intact aircraft with fuel and the ignition off.
inline zorv_protocol::AircraftSnapshot aircraft(std::string id, zorv_protocol::FixedVec3 position = {}) {
    zorv_protocol::AircraftSnapshot a;
    a.aircraft_id = std::move(id);
    a.is_spawned = true;
    a.position = position;
    a.fuel_remaining_milli = 1000;
    return a;
}

// The state of a player "p1" who flies "a1" (side_a), with the aircraft in
// the map.
inline void join_and_fly(ClientState& state, const std::string& aircraft_id = "a1") {
    state.local_player_id = "p1";
    state.members["p1"] = member("p1", "PILOT", aircraft_id, "side_a");
    state.aircraft[aircraft_id] = aircraft(aircraft_id);
}

inline std::vector<std::string> feed_texts(const ClientState& state) {
    std::vector<std::string> out;
    for (const auto& e : state.feed.entries) out.push_back(e.text);
    return out;
}

}  // namespace zorv_client::state::testing
