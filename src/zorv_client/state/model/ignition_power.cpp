// The ignition prompt (for which of the player's aircraft it is armed, and
// when it is dropped) and the cockpit power state read by the 3D view, the
// gunsight and the cockpit instruments.
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

// Ready means spawned, neither fatal nor crashed, the ignition still off and some fuel left.
// Switching the ignition on thus ends the readiness, and with it the prompt at the next sync.
bool ready_for_ignition(const zorv_protocol::AircraftSnapshot& record) {
    return record.is_spawned && !record.status.fatal && !record.status.crashed && !record.ignition_on &&
           record.fuel_remaining_milli > 0;
}

// Arms the prompt for a ready aircraft, replacing whichever one it stood for. For an aircraft that
// is missing or not ready, only a prompt that names it is dropped; one armed for another aircraft
// stays.
void ClientState::arm_ignition_prompt_for_aircraft(std::string_view aircraft_id) {
    const zorv_protocol::AircraftSnapshot* record = aircraft_record(aircraft_id);
    if (record != nullptr && ready_for_ignition(*record)) {
        ignition_prompt_aircraft_id = std::string(aircraft_id);
    } else if (ignition_prompt_aircraft_id == aircraft_id) {
        ignition_prompt_aircraft_id.reset();
    }
}

void ClientState::sync_ignition_prompt_aircraft() {
    if (!ignition_prompt_aircraft_id) return;
    const std::string* local_id = my_aircraft_id();
    // While the player has no aircraft id, ownership cannot be disproved, so the record alone
    // decides whether the prompt stays.
    const bool owned = local_id == nullptr || *local_id == *ignition_prompt_aircraft_id;
    const zorv_protocol::AircraftSnapshot* record = aircraft_record(*ignition_prompt_aircraft_id);
    if (!owned || record == nullptr || !ready_for_ignition(*record)) ignition_prompt_aircraft_id.reset();
}

void ClientState::refresh_cockpit_power_state() {
    const zorv_protocol::AircraftSnapshot* record = local_aircraft_for_presence();
    const auto power_off = [&] {
        cockpit_power_aircraft_id.reset();
        cockpit_power_on_tick.reset();
        cockpit_power_off_tick.reset();
    };
    if (record == nullptr || !record->is_spawned) {
        power_off();
        return;
    }
    // After the ignition goes off, the on tick stays beside the first off tick until the aircraft
    // is lit again, changes or leaves. Lit at tick 100 and cut at 160, the pair stays 100 and 160;
    // relit at 200 it becomes 200 and none.
    const bool same_aircraft = cockpit_power_aircraft_id == record->aircraft_id && cockpit_power_on_tick.has_value();
    if (record->ignition_on) {
        if (same_aircraft && !cockpit_power_off_tick) return;
        cockpit_power_aircraft_id = record->aircraft_id;
        cockpit_power_on_tick = tick;
        cockpit_power_off_tick.reset();
        return;
    }
    if (same_aircraft) {
        if (!cockpit_power_off_tick) cockpit_power_off_tick = tick;
        return;
    }
    power_off();
}

}  // namespace zorv_client::state
