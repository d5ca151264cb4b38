/*
 * Reads the aircraft id and the tick out of a pending event, whichever alternative its variant
 * holds, and resets what the remote presentation keeps between frames. The reset empties the
 * presented aircraft, their trails and both pending queues together. The two setters replace a
 * stored setting whole.
 */
#include "zorv_client/state/remote_presentation.hpp"

#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

std::string_view PendingRemotePresentationEvent::aircraft_id() const {
    return std::visit(
        [](const auto& e) -> std::string_view {
            using T = std::decay_t<decltype(e)>;
            // `e` is a const reference, so T has to be the decayed type: without that neither test
            // would match.
            if constexpr (std::is_same_v<T, ProjectileResolved>) return e.signal.aircraft_id;
            else if constexpr (std::is_same_v<T, StructuralStrike>) return e.strike.aircraft_id;
            else return e.aircraft_id;
        },
        value);
}

std::uint32_t PendingRemotePresentationEvent::tick() const {
    // std::visit needs one return type, so each alternative must have a `tick` of the same type.
    return std::visit([](const auto& e) { return e.tick; }, value);
}

// Not built yet: remote aircraft are drawn from their authoritative records.

std::optional<presentation::RemotePresentationTraceReport> ClientState::update_remote_visual_aircraft_for_render(
    Duration, const RemoteAircraftPresentationConfig&) {
    return std::nullopt;
}

void ClientState::clear_remote_visual_aircraft_for_render() {
    remote_presented_aircraft.clear();
    // Once these are gone, trail_for_aircraft falls back to the trails kept in aircraft_trails.
    presented_trails.clear();
    pending_remote_projectile_spawns.clear();
    pending_remote_presentation_events.clear();
}

void ClientState::set_remote_aircraft_presentation_config(std::optional<RemoteAircraftPresentationConfig> config) {
    remote_presentation_config = std::move(config);
}

void ClientState::set_presentation_trace_target(presentation::PresentationTraceTarget target) {
    presentation.trace_target = std::move(target);
}

std::optional<zorv_protocol::FixedVec3> ClientState::aircraft_position_for_presentation_event(std::string_view,
                                                                                             std::uint32_t) const {
    return std::nullopt;
}

}  // namespace zorv_client::state
