#include "zorv_client/state/smoke_effects.hpp"

#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

// Not built yet: no smoke, no plumes, no trail recording.

void ClientState::spawn_smoke_puff(const zorv_protocol::FixedVec3&, SmokePuffKind, std::int32_t) {}

void ClientState::step_smoke_effects() {}

void ClientState::spawn_crash_plume_at(std::string_view, const zorv_protocol::FixedVec3&) {}

void ClientState::refresh_trails_from_aircraft() {}

// The trail the remote presentation drew at its delay, else the one kept
// from authoritative updates.
const std::vector<zorv_protocol::FixedVec3>* ClientState::trail_for_aircraft(std::string_view aircraft_id) const {
    if (const auto presented = presented_trails.find(aircraft_id); presented != presented_trails.end())
        return &presented->second;
    if (const auto kept = aircraft_trails.find(aircraft_id); kept != aircraft_trails.end()) return &kept->second;
    return nullptr;
}

void ClientState::rebaseline_replay_transient_effects() {}

}  // namespace zorv_client::state
