#include "zorv_client/state/projectiles.hpp"

#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

// Not built yet: projectiles neither fly nor strike.

std::optional<std::pair<zorv_protocol::FixedVec3, std::int32_t>> aircraft_impact_point(
    const zorv_protocol::FixedVec3&, const zorv_protocol::FixedVec3&, const zorv_protocol::AircraftSnapshot&) {
    return std::nullopt;
}

std::optional<zorv_protocol::FixedVec3> predicted_bomb_impact_point(const zorv_protocol::AircraftSnapshot&,
                                                                    const zorv_assets::CanonicalWorld*) {
    return std::nullopt;
}

void ClientState::advance_local_projectiles_for_frame(Duration, const assets::ClientRenderAssets&) {}

void ClientState::advance_local_projectiles_for_replay_ticks(std::uint32_t, const assets::ClientRenderAssets&) {}

void ClientState::spawn_bomb_impact_decal(const zorv_protocol::FixedVec3&) {}

}  // namespace zorv_client::state
