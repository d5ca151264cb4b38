/*
 * Holds one simulation run and moves it forward: commands change pilots, aircraft, bombs and
 * queued hits, and a tick then flies each live aircraft, runs bombs and collisions and drains the
 * hits. The stages share the CoreState vectors and one growing event list, from which damage
 * credits are registered between stages. Aircraft records stay in their vector after a despawn, so
 * a later spawn of the same id reuses them. The tick counter moves only near the end of a tick,
 * after crashes are attributed.
 */
#include "zorv_core/state.hpp"

#include <algorithm>
#include <type_traits>

#include "zorv_core/collision.hpp"
#include "zorv_core/flight.hpp"
#include "zorv_core/ground.hpp"
#include "zorv_core/tuning.hpp"

namespace zorv_core {

namespace {

constexpr Attitude kAutoSpawnAttitude{16'131, 0, 0};
constexpr std::uint16_t kSpawnAmmunition = 650;
constexpr std::uint8_t kMaxBombs = 4;
constexpr std::int64_t kBombLoadingSpeedLimit = 8'940;
// Spawn heights below this over the ground put the aircraft on its gear.
constexpr std::int32_t kSpawnOnGroundBelow = 501;

// The automatic placement index of an id: id - 1 (0 for id 0); an index beyond
// the i32 range counts as -1.
std::int32_t placement_index(std::uint64_t id) {
    const std::uint64_t k = id == 0 ? 0 : id - 1;
    return k > static_cast<std::uint64_t>(kI32Max) ? -1 : static_cast<std::int32_t>(k);
}

}  // namespace

void silence_aircraft(CoreAircraftState& a) {
    a.throttle_command = 0;
    a.ignition_on = false;
    a.controls = {};
    a.fire_primary = false;
    a.fire_secondary = false;
    a.toggle_ignition = false;
}

CoreState::CoreState(std::uint64_t creation_value_) : creation_value(creation_value_) {}

// Dead and crashed records are found as well, so callers that need a flying aircraft must test
// alive or usable() themselves.
std::optional<std::size_t> CoreState::aircraft_index(std::uint64_t aircraft_id) const {
    for (std::size_t i = 0; i < aircraft.size(); ++i) {
        if (aircraft[i].aircraft_id == aircraft_id) return i;
    }
    return std::nullopt;
}

// The pointer goes into the aircraft vector and is good only until a spawn appends a record, which
// may move them all.
CoreAircraftState* CoreState::find_aircraft(std::uint64_t aircraft_id) {
    const auto i = aircraft_index(aircraft_id);
    return i ? &aircraft[*i] : nullptr;
}

const CoreAircraftState* CoreState::find_aircraft(std::uint64_t aircraft_id) const {
    const auto i = aircraft_index(aircraft_id);
    return i ? &aircraft[*i] : nullptr;
}

// Finds the pilot's slot or appends one that is registered but not yet active. An append may move
// the slots, so references taken earlier must not be used after this call.
CorePilotSlot& CoreState::pilot_slot(std::uint64_t pilot_id) {
    for (CorePilotSlot& slot : pilots) {
        if (slot.pilot_id == pilot_id) return slot;
    }
    CorePilotSlot slot;
    slot.pilot_id = pilot_id;
    slot.registered = true;
    slot.active = false;
    pilots.push_back(slot);
    return pilots.back();
}

// Works outside a tick: the counter stays put and no damage credits are registered here, unlike
// the command step of advance_tick.
std::vector<CoreEvent> CoreState::apply_commands(std::span<const CoreCommand> commands) {
    std::vector<CoreEvent> events;
    for (const CoreCommand& command : commands) apply_command(command, events);
    return events;
}

// Places an aircraft and links it to the pilot. There is no test for a live aircraft with this id:
// its record is overwritten in place, with a spawn event but no despawn event.
void CoreState::spawn(std::uint8_t aircraft_type, const std::optional<CoreSpawnState>& explicit_placement,
                      std::uint64_t pilot_id, std::uint64_t aircraft_id, std::vector<CoreEvent>& events) {
    // 1. Placement.
    CoreSpawnState placement;
    if (explicit_placement) {
        placement = *explicit_placement;
    } else {
        // Automatic placements form a grid, pilots along x and aircraft along y. Pilot 3 with
        // aircraft 2 goes to x = 2 * 40,000 = 80,000 and y = 1 * 20,000 = 20,000, 2,500 above the
        // ground there. That is over kSpawnOnGroundBelow, so the aircraft starts in the air.
        const std::int32_t x = wrap_mul(placement_index(pilot_id), 40'000);
        const std::int32_t y = wrap_mul(placement_index(aircraft_id), 20'000);
        placement.position = {x, y, sat_add(terrain.height_mm_at(x, y), 2'500)};
        placement.attitude = kAutoSpawnAttitude;
    }

    // 2. Old credits on this aircraft are void.
    remove_damage_credits_naming(damage_credits, aircraft_id);

    // 3. The pilot flies this aircraft and no other slot links it.
    const std::size_t slot_index = static_cast<std::size_t>(&pilot_slot(pilot_id) - pilots.data());
    // Keeps each aircraft linked from at most one slot: if pilot 1 flew aircraft 5 and pilot 2 now
    // spawns it, pilot 1's link is emptied.
    for (std::size_t i = 0; i < pilots.size(); ++i) {
        if (i != slot_index && pilots[i].aircraft_id == aircraft_id) pilots[i].aircraft_id.reset();
    }
    CorePilotSlot& slot = pilots[slot_index];
    slot.registered = true;
    slot.active = true;
    slot.aircraft_id = aircraft_id;

    // 4. The record, reused or new.
    CoreAircraftState* record = find_aircraft(aircraft_id);
    if (record == nullptr) {
        CoreAircraftState fresh;
        fresh.basis = AircraftBasis::from_attitude({0, 0, 0});
        fresh.side = pilot_id;
        fresh.pilot_id = pilot_id;
        fresh.aircraft_id = aircraft_id;
        aircraft.push_back(fresh);
        record = &aircraft.back();
    }
    CoreAircraftState& a = *record;

    // 5. Type, tuning and orientation.
    Vec3 position = placement.position;
    const std::int32_t h = terrain.height_mm_at(position.x, position.y);
    a.aircraft_type = aircraft_type;
    const FlightTuning& tuning = flight_tuning_for(aircraft_type, flight_tuning_mode);
    const AircraftBasis basis = AircraftBasis::from_attitude(placement.attitude);

    // 6. On the gear when placed close to the ground.
    std::int32_t depth[3];
    // Starts at 0, so a gear whose points all lie above the origin, as when placed upside down,
    // never pulls the origin below the ground.
    std::int32_t deepest = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t f = tuning::kGearPoint0 + 3 * i;
        const BodyOffset point{tuning[f], tuning[f + 1], tuning[f + 2]};
        depth[i] = sat_neg(body_offset_in_world(basis, point).z);
        deepest = std::max(deepest, depth[i]);
    }
    const std::int32_t clearance = wrap_sub(position.z, h);
    // A negative clearance passes too, so an aircraft placed under the terrain is lifted onto it.
    if (clearance < kSpawnOnGroundBelow) {
        // The given height is dropped and the lowest gear point is set on the ground. With depths
        // 1,900, 1,900 and 1,200 the origin goes 1,900 above it, and bits 0 and 1 of the mask are
        // set, giving 3.
        position.z = sat_add(h, deepest);
        a.height_above_ground_mm = deepest;
        a.ground_state = 2;
        a.ground_contact_probe_mask = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            // True only for points as deep as the deepest one. The difference is taken in 64 bits
            // because a far negative depth could overflow 32. If all points lie above the origin
            // the mask stays 0.
            if (static_cast<std::int64_t>(deepest) - depth[i] < 1) {
                a.ground_contact_probe_mask = static_cast<std::uint8_t>(a.ground_contact_probe_mask | (1u << i));
            }
        }
    } else {
        a.height_above_ground_mm = clearance;
        a.ground_state = clearance < tuning[tuning::kNearGroundHeight] ? 1 : 0;
        a.ground_contact_probe_mask = 0;
    }

    // 7. Reset.
    a.side = pilot_id;
    a.pilot_id = pilot_id;
    a.alive = true;
    a.position = position;
    a.basis = basis;
    a.attitude = placement.attitude;
    a.velocity = placement.velocity;
    a.angular_velocity = {};
    a.throttle_command = 0;
    a.engine_power = 0;
    // The aircraft spawns with its engine off, also in the air; a ToggleIgnition command has to
    // start it.
    a.ignition_on = false;
    a.controls = {};
    a.fire_primary = false;
    a.fire_secondary = false;
    a.toggle_ignition = false;
    a.gear_damage_tick.reset();
    a.crashed = false;
    a.damage = 0;
    a.smoke_milli = 0;
    a.fatal = false;
    a.staged_kick = {0, 0, 0, 0};
    a.kick_pending = false;
    a.primary_ammo_remaining = kSpawnAmmunition;
    a.primary_fire_count = 0;
    a.secondary_release_count = 0;
    a.fuel_remaining = tuning[tuning::kSpawnFuel];
    a.fuel_burn_remainder = 0;
    a.bombs_remaining = 0;

    // 8.
    events.push_back(CoreEvent::AircraftSpawned{pilot_id, aircraft_id});
}

// Ends an aircraft but keeps its record, so indices into the aircraft vector stay valid. Callers
// test alive first, which keeps the event to one per life.
void CoreState::despawn(CoreAircraftState& record, std::vector<CoreEvent>& events) {
    record.alive = false;
    for (CorePilotSlot& slot : pilots) {
        if (slot.aircraft_id == record.aircraft_id) slot.aircraft_id.reset();
    }
    remove_damage_credits_naming(damage_credits, record.aircraft_id);
    events.push_back(CoreEvent::AircraftDespawned{record.pilot_id, record.aircraft_id});
}

// Runs the branch for the command's type. A return inside leaves only the lambda, and a command
// whose conditions fail is dropped without an event or an error.
void CoreState::apply_command(const CoreCommand& command, std::vector<CoreEvent>& events) {
    using C = CoreCommand;
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, C::RegisterPilot>) {
                CorePilotSlot& slot = pilot_slot(c.pilot_id);
                slot.registered = true;
                slot.active = true;
            } else if constexpr (std::is_same_v<T, C::SpawnAuto>) {
                spawn(0, std::nullopt, c.pilot_id, c.aircraft_id, events);
            } else if constexpr (std::is_same_v<T, C::SpawnAutoWithType>) {
                spawn(c.aircraft_type, std::nullopt, c.pilot_id, c.aircraft_id, events);
            } else if constexpr (std::is_same_v<T, C::SpawnAt>) {
                spawn(0, c.spawn, c.pilot_id, c.aircraft_id, events);
            } else if constexpr (std::is_same_v<T, C::SpawnAtWithType>) {
                spawn(c.aircraft_type, c.spawn, c.pilot_id, c.aircraft_id, events);
            } else if constexpr (std::is_same_v<T, C::SetSide>) {
                if (CoreAircraftState* a = find_aircraft(c.aircraft_id)) a->side = c.side;
            } else if constexpr (std::is_same_v<T, C::Control>) {
                CoreAircraftState* a = find_aircraft(c.aircraft_id);
                // Fatal and crashed aircraft still take inputs here; advance_tick zeroes the
                // throttle command of a fatal one before it flies.
                if (a == nullptr || !a->alive) return;
                a->controls = {c.pitch, c.roll, c.yaw, c.throttle};
                a->fire_primary = c.fire_primary;
                a->fire_secondary = c.fire_secondary;
                a->toggle_ignition = c.toggle_ignition;
                // Scales 0 to 255 onto 0 to 100,000, rounding down: 128 gives 12,800,000 / 255 =
                // 50,196. Capping first keeps the product within 32 bits.
                a->throttle_command =
                    static_cast<std::int32_t>(std::min<std::int32_t>(c.throttle, 255) * 100'000 / 255);
            } else if constexpr (std::is_same_v<T, C::FirePrimary>) {
                CoreAircraftState* a = find_aircraft(c.aircraft_id);
                if (a == nullptr || !a->usable()) return;
                if (damage_level(a->damage, DamageSection::ForwardGuns) == 3) return;
                if (a->primary_ammo_remaining == 0) return;
                a->primary_ammo_remaining = static_cast<std::uint16_t>(a->primary_ammo_remaining - 1);
                a->primary_fire_count += 1;
                events.push_back(CoreEvent::WeaponFired{a->aircraft_id, 0});
            } else if constexpr (std::is_same_v<T, C::ReleaseBomb>) {
                CoreAircraftState* a = find_aircraft(c.aircraft_id);
                if (a == nullptr || !a->usable() || a->bombs_remaining == 0) return;
                a->bombs_remaining = static_cast<std::uint8_t>(a->bombs_remaining - 1);
                a->secondary_release_count += 1;
                // Counts up before use, so the field holds the last id handed out and the first
                // bomb of a fresh state gets 1. At the maximum it stays put instead of wrapping to
                // 0.
                if (next_bomb_id != UINT64_MAX) ++next_bomb_id;
                bombs.push_back(CoreBomb{next_bomb_id, a->aircraft_id, 0, a->position, a->velocity});
                events.push_back(CoreEvent::WeaponFired{a->aircraft_id, 1});
            } else if constexpr (std::is_same_v<T, C::LoadBomb>) {
                CoreAircraftState* a = find_aircraft(c.aircraft_id);
                if (a == nullptr || !a->usable()) return;
                // Bombs are loaded only while at least one gear point touches the ground; state 2
                // alone is not enough, since the mask can be empty.
                if (a->ground_state != 2 || a->ground_contact_probe_mask == 0) return;
                if (vector_length(a->velocity) > kBombLoadingSpeedLimit) return;
                // One more, computed wide so that a count of 255 does not wrap to 0.
                a->bombs_remaining = static_cast<std::uint8_t>(std::min<int>(a->bombs_remaining + 1, kMaxBombs));
            } else if constexpr (std::is_same_v<T, C::ToggleIgnition>) {
                CoreAircraftState* a = find_aircraft(c.aircraft_id);
                if (a == nullptr || !a->usable()) return;
                // Switching off always works for a usable aircraft, while switching on needs fuel
                // and a Front level other than 15. advance_tick cuts the ignition on the same two
                // conditions.
                if (a->ignition_on) {
                    a->ignition_on = false;
                } else if (a->fuel_remaining > 0 && damage_level(a->damage, DamageSection::Front) != 15) {
                    a->ignition_on = true;
                }
            } else if constexpr (std::is_same_v<T, C::QueueHit>) {
                // The attacker only has to have a record, so shots from an aircraft that has since
                // died still count. The target must be alive and not crashed, though a fatal one
                // is accepted.
                if (find_aircraft(c.attacker_aircraft_id) == nullptr) return;
                const CoreAircraftState* target = find_aircraft(c.target_aircraft_id);
                if (target == nullptr || !target->alive || target->crashed) return;
                // tick - immediate + 2, ordered so that tick 0 cannot underflow.
                const std::uint64_t due = tick + 2 - (c.immediate ? 1 : 0);
                // With tick at 10 an immediate hit is due at 11, the tick being simulated when
                // this runs inside advance_tick, and any other at 12.
                pending_hits.push_back(
                    PendingWeaponHit{c.attacker_aircraft_id, c.target_aircraft_id, due, c.hit_zone, c.immediate});
            } else if constexpr (std::is_same_v<T, C::ApplyHit>) {
                if (find_aircraft(c.attacker_aircraft_id) == nullptr) return;
                const auto target = aircraft_index(c.target_aircraft_id);
                if (!target) return;
                apply_weapon_damage(c.attacker_aircraft_id, *target, c.hit_zone, events);
            } else if constexpr (std::is_same_v<T, C::RemovePilot>) {
                CorePilotSlot* slot = nullptr;
                // Searched by hand because pilot_slot would create a slot for an unknown pilot.
                for (CorePilotSlot& s : pilots) {
                    if (s.pilot_id == c.pilot_id) {
                        slot = &s;
                        break;
                    }
                }
                if (slot == nullptr) return;
                slot->registered = false;
                slot->active = false;
                // Copied before the reset, since the link is still needed to find the aircraft to
                // despawn.
                const std::optional<std::uint64_t> linked = slot->aircraft_id;
                slot->aircraft_id.reset();
                if (!linked) return;
                CoreAircraftState* a = find_aircraft(*linked);
                if (a != nullptr && a->alive) despawn(*a, events);
            } else if constexpr (std::is_same_v<T, C::Despawn>) {
                CoreAircraftState* a = find_aircraft(c.aircraft_id);
                if (a != nullptr && a->alive) despawn(*a, events);
            }
        },
        command.value);
}

CoreTickReport CoreState::advance_tick(std::span<const CoreCommand> commands) {
    CoreTickReport report;
    std::vector<CoreEvent>& events = report.events;

    // 1.
    fatal_at_tick_start.clear();
    // Taken before the commands, so an aircraft that turns fatal during this tick is not listed.
    for (const CoreAircraftState& a : aircraft) {
        if (a.fatal) fatal_at_tick_start.push_back(a.aircraft_id);
    }

    // 2. Commands.
    for (const CoreCommand& command : commands) apply_command(command, events);
    // Returns the event count, which is the start for the next call, so no damage event is
    // credited twice.
    std::size_t registered = register_damage_credits_from_events(events, 0);

    // 3. Every live aircraft.
    const std::uint64_t tick_number = tick == UINT64_MAX ? tick : tick + 1;
    for (CoreAircraftState& a : aircraft) {
        if (!a.alive || a.crashed) continue;
        if (a.fatal) {
            a.throttle_command = 0;
            a.ignition_on = false;
        }
        if (damage_level(a.damage, DamageSection::Front) == 15) a.ignition_on = false;
        if (a.fuel_remaining <= 0) {
            a.fuel_remaining = 0;
            a.ignition_on = false;
        }
        const FlightTuning live = step_aircraft_flight(a, flight_tuning_mode);
        const std::int32_t ground = terrain.height_mm_at(a.position.x, a.position.y);
        a.height_above_ground_mm = std::max(wrap_sub(a.position.z, ground), 0);
        run_ground_stage(a, terrain, live, tick_number, events);
        rotate_aircraft(a);
    }
    // 4.
    registered = register_damage_credits_from_events(events, registered);

    // 5. Bombs.
    run_bomb_stage(*this, events);
    registered = register_damage_credits_from_events(events, registered);

    // 6, 7. Collisions.
    collision::apply_static_world_object_collisions(aircraft, terrain.static_volumes, events);
    registered = register_damage_credits_from_events(events, registered);
    collision::apply_aircraft_aircraft_collisions(aircraft, friendly_fire, events);
    registered = register_damage_credits_from_events(events, registered);

    // 8. Due weapon hits.
    drain_pending_hits(events);
    // Last registration of the tick, so that the credits are complete before crashes are
    // attributed below.
    register_damage_credits_from_events(events, registered);

    // 9. Kills and assists in front of each crash.
    attribute_crashes(*this, events);

    // 10, 11.
    tick = tick_number;
    // Runs after the counter has moved, so it sees the new tick.
    expire_damage_credits(*this);

    // 12.
    report.tick = tick;
    report.commands_given = commands.size();
    report.active_aircraft = static_cast<std::uint64_t>(
        std::count_if(aircraft.begin(), aircraft.end(), [](const CoreAircraftState& a) { return a.usable(); }));
    return report;
}

}  // namespace zorv_core
