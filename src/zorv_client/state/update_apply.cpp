// Update frames applied to the session model: the dispatch, full snapshots,
// compact movement updates, and what they share with the tick update (the
// authority gap of the player's aircraft, the explicit-removal test, the
// static identity from the roster, lifecycle removal and the reset).
#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

// Takes the frame by value so that the payload can be moved into its handler instead of copied.
// Exactly one handler runs, picked at compile time for each alternative of the variant, and its
// report is returned with the aircraft count filled in.
PresentationUpdateReport ClientState::apply_update_frame_with_terrain(zorv_protocol::UpdateDownlinkFrame frame) {
    PresentationUpdateReport report = std::visit(
        [&](auto& payload) -> PresentationUpdateReport {
            using T = std::decay_t<decltype(payload)>;
            // The last branch has no type test: an alternative added to the frame would land in
            // apply_movement_update, and compile only if it converts to a SessionMovementUpdate.
            if constexpr (std::is_same_v<T, zorv_protocol::SessionSnapshot>) return apply_snapshot(std::move(payload));
            else if constexpr (std::is_same_v<T, zorv_protocol::SessionReplicatedUpdate>)
                return apply_tick(std::move(payload), true);
            else return apply_movement_update(std::move(payload), true);
        },
        frame.value);
    // Set after the handler has run, so it counts the aircraft held once the update is applied,
    // and it replaces any count the handler put there.
    report.client_aircraft_state_count = static_cast<std::uint32_t>(aircraft.size());
    return report;
}

// Not built yet.

PresentationUpdateReport ClientState::apply_snapshot(zorv_protocol::SessionSnapshot) { return {}; }

PresentationUpdateReport ClientState::apply_movement_update(zorv_protocol::SessionMovementUpdate, bool) { return {}; }

void ClientState::refresh_local_aircraft_authority_gap(const zorv_protocol::AircraftSnapshot*, bool) {}

void ClientState::reconcile_aircraft_static_identity(zorv_protocol::AircraftSnapshot&) const {}

void ClientState::reconcile_aircraft_static_identity_from_members() {}

bool ClientState::remove_aircraft_for_lifecycle(std::string_view) { return false; }

std::uint32_t ClientState::clear_session_aircraft_state_for_reset() { return 0; }

bool events_explicitly_remove_local_aircraft(const std::optional<std::string>&, const std::optional<std::string>&,
                                             std::span<const zorv_protocol::AuthoritativeEvent>) {
    return false;
}

bool update_explicitly_removes_local_aircraft(const std::optional<std::string>&, const std::optional<std::string>&,
                                              std::span<const zorv_protocol::AuthoritativeEvent>,
                                              const zorv_protocol::SessionSignalUpdate&) {
    return false;
}

// Overwrites the pilot, type and profile of the record and leaves its other fields alone. Neither
// id is checked for length here.
void apply_static_aircraft_identity(zorv_protocol::AircraftSnapshot& record, std::string_view pilot_id,
                                    zorv_protocol::AircraftType type, std::string_view profile_id) {
    record.pilot_id = std::string(pilot_id);
    record.aircraft_type = type;
    // pilot_id has been replaced by now, so `profile_id` must not be a view into the record's old
    // pilot id.
    record.aircraft_profile_id = std::string(profile_id);
}

}  // namespace zorv_client::state
