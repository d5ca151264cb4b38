// The simulation's records of pilots and aircraft.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "zorv_core/basis.hpp"
#include "zorv_core/description.hpp"
#include "zorv_core/fixed_math.hpp"

namespace zorv_core {

// The last control inputs, in the layout of the wire's control state.
struct CoreControls {
    // The three stick axes are signed and range from -32768 to 32767, while throttle is unsigned,
    // from 0 to 65535. Negating an axis at -32768 gives 32768, which does not fit back into the
    // field, so clamp before storing.
    std::int16_t pitch = 0;
    std::int16_t roll = 0;
    std::int16_t yaw = 0;
    std::uint16_t throttle = 0;
    friend bool operator==(const CoreControls&, const CoreControls&) = default;
};

// Ties a pilot to an aircraft by id rather than by pointer. A default slot is neither registered
// nor active, and the two flags are stored separately, so code that sets one must decide about the
// other.
struct CorePilotSlot {
    // Empty means no aircraft. An empty value and a stored 0 compare unequal, so id 0 needs no
    // special meaning here.
    std::optional<std::uint64_t> aircraft_id;
    std::uint64_t pilot_id = 0;
    bool registered = false;
    bool active = false;
    friend bool operator==(const CorePilotSlot&, const CorePilotSlot&) = default;
};

// One aircraft as a plain value that can be copied and compared whole. A default-constructed
// record has alive false, so usable() is false until alive is set.
struct CoreAircraftState {
    std::optional<std::uint64_t> side;
    // Empty until a tick is recorded, which keeps tick 0 usable as a real value.
    std::optional<std::uint64_t> gear_damage_tick;
    std::int32_t height_above_ground_mm = 0;
    bool crashed = false;
    // 0 airborne, 1 near the ground, 2 on the ground.
    std::uint8_t ground_state = 0;
    // Bit i: gear contact point i touches the ground.
    std::uint8_t ground_contact_probe_mask = 0;
    std::uint32_t damage = 0;
    std::uint16_t smoke_milli = 0;
    // Kept apart from crashed and alive: usable() tests all three, so setting this alone is enough
    // to make it false.
    bool fatal = false;
    std::uint64_t aircraft_id = 0;
    std::uint64_t pilot_id = 0;
    std::int32_t throttle_command = 0;
    std::int32_t engine_power = 0;
    bool ignition_on = false;
    CoreControls controls;
    bool fire_primary = false;
    bool fire_secondary = false;
    bool toggle_ignition = false;
    // The values and kick_pending are separate, so four zeros do not by themselves say whether a
    // kick is waiting.
    std::array<std::int32_t, 4> staged_kick{};
    bool kick_pending = false;
    Vec3 position;
    AircraftBasis basis;
    Attitude attitude;
    Vec3 velocity;
    AngularVelocity angular_velocity;
    std::uint32_t primary_fire_count = 0;
    std::uint32_t secondary_release_count = 0;
    std::int32_t fuel_remaining = 0;
    std::int32_t fuel_burn_remainder = 0;
    // Unsigned, so test for zero before subtracting: taking 1 from 0 would store 65535 here, and
    // 255 in bombs_remaining.
    std::uint16_t primary_ammo_remaining = 0;
    bool alive = false;
    std::uint8_t aircraft_type = 0;
    std::uint8_t bombs_remaining = 0;

    // Alive, neither fatal nor crashed: weapons, ignition and bomb loading work.
    bool usable() const { return alive && !fatal && !crashed; }

    // Compares every member, including momentary inputs and fuel_burn_remainder, so two aircraft
    // with equal fuel but different remainders are unequal. A member added later joins the
    // comparison by itself, provided its type has ==.
    friend bool operator==(const CoreAircraftState&, const CoreAircraftState&) = default;
};

// An explicit spawn placement.
struct CoreSpawnState {
    // A placement has no basis or angular velocity, though CoreAircraftState holds both, so
    // whoever applies it must settle those separately.
    Vec3 position;
    Attitude attitude;
    Vec3 velocity;
    friend bool operator==(const CoreSpawnState&, const CoreSpawnState&) = default;
};

// Takes an aircraft out of action: engine off, controls and fire flags cleared.
void silence_aircraft(CoreAircraftState& aircraft);

// ------------------------------------------------------------ descriptions

constexpr auto describe(json::Type<CoreControls>) {
    using R = CoreControls;
    // Each name is a string paired by hand with a member pointer. Pitch, roll and yaw share a
    // type, so swapping two pointers would still compile.
    return json::record("CoreControls", json::field("pitch", &R::pitch), json::field("roll", &R::roll),
                        json::field("yaw", &R::yaw), json::field("throttle", &R::throttle));
}

constexpr auto describe(json::Type<CorePilotSlot>) {
    using R = CorePilotSlot;
    return json::record("CorePilotSlot", json::field("aircraft_id", &R::aircraft_id),
                        json::field("pilot_id", &R::pilot_id), json::field("registered", &R::registered),
                        json::field("active", &R::active));
}

constexpr auto describe(json::Type<CoreAircraftState>) {
    using R = CoreAircraftState;
    // Lists the stored members in declaration order; usable() is left out because it is derived
    // from three of them. A new member must be added here by hand, otherwise == sees it but this
    // description does not.
    return json::record("CoreAircraftState", json::field("side", &R::side),
                        json::field("gear_damage_tick", &R::gear_damage_tick),
                        json::field("height_above_ground_mm", &R::height_above_ground_mm),
                        json::field("crashed", &R::crashed), json::field("ground_state", &R::ground_state),
                        json::field("ground_contact_probe_mask", &R::ground_contact_probe_mask),
                        json::field("damage", &R::damage), json::field("smoke_milli", &R::smoke_milli),
                        json::field("fatal", &R::fatal), json::field("aircraft_id", &R::aircraft_id),
                        json::field("pilot_id", &R::pilot_id), json::field("throttle_command", &R::throttle_command),
                        json::field("engine_power", &R::engine_power), json::field("ignition_on", &R::ignition_on),
                        json::field("controls", &R::controls), json::field("fire_primary", &R::fire_primary),
                        json::field("fire_secondary", &R::fire_secondary),
                        json::field("toggle_ignition", &R::toggle_ignition),
                        json::field("staged_kick", &R::staged_kick), json::field("kick_pending", &R::kick_pending),
                        json::field("position", &R::position), json::field("basis", &R::basis),
                        json::field("attitude", &R::attitude), json::field("velocity", &R::velocity),
                        json::field("angular_velocity", &R::angular_velocity),
                        json::field("primary_fire_count", &R::primary_fire_count),
                        json::field("secondary_release_count", &R::secondary_release_count),
                        json::field("fuel_remaining", &R::fuel_remaining),
                        json::field("fuel_burn_remainder", &R::fuel_burn_remainder),
                        json::field("primary_ammo_remaining", &R::primary_ammo_remaining),
                        json::field("alive", &R::alive), json::field("aircraft_type", &R::aircraft_type),
                        json::field("bombs_remaining", &R::bombs_remaining));
}

}  // namespace zorv_core
