// The whole state of one simulation run and its fixed step of 1/60 s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorv_core/aircraft.hpp"
#include "zorv_core/bombs.hpp"
#include "zorv_core/commands.hpp"
#include "zorv_core/credits.hpp"
#include "zorv_core/description.hpp"
#include "zorv_core/events.hpp"
#include "zorv_core/terrain.hpp"
#include "zorv_core/weapons.hpp"

namespace zorv_core {

struct CoreTickReport {
    std::vector<CoreEvent> events;
    std::uint64_t tick = 0;            // the counter after this tick
    std::uint64_t commands_given = 0;  // whether or not they had an effect
    std::uint64_t active_aircraft = 0; // alive, not fatal, not crashed
};

class CoreState {
public:
    // A fresh state: no pilots or aircraft, tick 0, friendly fire on, the
    // team-kill penalty off, standard tuning and flat terrain at z = 0.
    explicit CoreState(std::uint64_t creation_value);

    // Applies the commands in order; returns their events in order.
    std::vector<CoreEvent> apply_commands(std::span<const CoreCommand> commands);

    // One tick: the commands, then every live aircraft, bombs, collisions and
    // due hits.
    CoreTickReport advance_tick(std::span<const CoreCommand> commands);

    // One weapon hit on the aircraft at target_index (a valid index).
    void apply_weapon_damage(std::uint64_t attacker_aircraft_id, std::size_t target_index, std::uint8_t hit_zone,
                             std::vector<CoreEvent>& events);

    // Records credits from the DamageApplied events from index start on and
    // drops the expired ones; returns the number of events.
    std::size_t register_damage_credits_from_events(const std::vector<CoreEvent>& events, std::size_t start);

    // The index of the first record with this aircraft id.
    std::optional<std::size_t> aircraft_index(std::uint64_t aircraft_id) const;
    CoreAircraftState* find_aircraft(std::uint64_t aircraft_id);
    const CoreAircraftState* find_aircraft(std::uint64_t aircraft_id) const;

    std::vector<CorePilotSlot> pilots;
    std::vector<CoreAircraftState> aircraft;
    std::vector<PendingWeaponHit> pending_hits;
    std::vector<CoreBomb> bombs;
    std::uint64_t next_bomb_id = 0;
    WorldTerrain terrain;
    std::vector<DamageCredit> damage_credits;
    std::vector<std::uint64_t> fatal_at_tick_start;
    std::uint64_t tick = 0;
    std::uint64_t creation_value = 0;
    bool friendly_fire = true;
    bool team_kill_penalty = false;
    std::uint8_t flight_tuning_mode = 0;

private:
    void apply_command(const CoreCommand& command, std::vector<CoreEvent>& events);
    void spawn(std::uint8_t aircraft_type, const std::optional<CoreSpawnState>& placement, std::uint64_t pilot_id,
               std::uint64_t aircraft_id, std::vector<CoreEvent>& events);
    void despawn(CoreAircraftState& record, std::vector<CoreEvent>& events);
    CorePilotSlot& pilot_slot(std::uint64_t pilot_id);
    void drain_pending_hits(std::vector<CoreEvent>& events);
};

// ------------------------------------------------------------ descriptions

constexpr auto describe(json::Type<CoreState>) {
    using R = CoreState;
    return json::record("CoreState", json::field("pilots", &R::pilots), json::field("aircraft", &R::aircraft),
                        json::field("pending_hits", &R::pending_hits), json::field("bombs", &R::bombs),
                        json::field("next_bomb_id", &R::next_bomb_id), json::field("terrain", &R::terrain),
                        json::field("damage_credits", &R::damage_credits),
                        json::field("fatal_at_tick_start", &R::fatal_at_tick_start), json::field("tick", &R::tick),
                        json::field("creation_value", &R::creation_value),
                        json::field("friendly_fire", &R::friendly_fire),
                        json::field("team_kill_penalty", &R::team_kill_penalty),
                        json::field("flight_tuning_mode", &R::flight_tuning_mode));
}

}  // namespace zorv_core
