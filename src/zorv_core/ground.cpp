/*
 * Settles what the ground does to an aircraft in each tick and puts a crashed one to rest.
 * run_ground_stage tests the structure probes first: a hit destroys the sections concerned and
 * leads to a crash, and only without a hit does an aircraft near the ground go on to
 * run_landing_gear. Both paths can reach crash_aircraft_on_ground, which sets the resting height,
 * stops the motion and marks the aircraft as crashed. The crash telemetry is captured before that
 * call, since it has to show the state at impact.
 */
#include "zorv_core/ground.hpp"

#include <algorithm>
#include <utility>

namespace zorv_core {

namespace {

std::int32_t ground_below(const WorldTerrain& terrain, const Vec3& point) {
    return terrain.height_mm_at(point.x, point.y);
}

void update_height_above_ground(CoreAircraftState& a, const WorldTerrain& terrain) {
    a.height_above_ground_mm = std::max(wrap_sub(a.position.z, ground_below(terrain, a.position)), 0);
}

// A structure probe touched the ground: its sections are destroyed and the
// aircraft crashes where it is.
void strike_structure(CoreAircraftState& a, const WorldTerrain& terrain, const FlightTuning& tuning,
                      std::vector<DamageSection> sections, std::optional<Vec3> first_contact,
                      std::vector<CoreEvent>& events) {
    // Damage, the fatal flag and smoke are set before the capture so that the telemetry shows
    // them; silencing and the crash come after it. The crash cause takes a copy of sections,
    // because the strike event moves the original away.
    for (DamageSection s : sections) set_damage_level(a.damage, s, damage_max_level(s));
    a.fatal = true;
    a.smoke_milli = 1'000;
    AircraftCrashTelemetry telemetry = AircraftCrashTelemetry::capture(
        a, terrain, CrashCause{CrashCause::StructureStrike{sections, first_contact}});
    silence_aircraft(a);
    a.ground_state = 2;
    events.push_back(
        CoreEvent::StructuralStrike{StrikeSource::Terrain, std::move(sections), first_contact, a.aircraft_id, true});
    crash_aircraft_on_ground(a, terrain, tuning, CoreEvent::CrashTelemetry{std::move(telemetry)}, events);
}

}  // namespace

BodyOffset gear_contact_point(const FlightTuning& tuning, std::uint32_t damage, std::size_t i) {
    const std::size_t f = tuning::kGearPoint0 + 3 * i;
    BodyOffset point{tuning[f], tuning[f + 1], tuning[f + 2]};
    // Only points 0 and 1 depend on the LowerFront section; point 2 keeps its tuned offset
    // whatever the damage.
    if (i < 2 && damage_level(damage, DamageSection::LowerFront) == damage_max_level(DamageSection::LowerFront)) {
        point.up = sat_sub(point.up, tuning[tuning::kCollapsedGearDrop]);
    }
    return point;
}

AircraftCrashTelemetry AircraftCrashTelemetry::capture(const CoreAircraftState& a, const WorldTerrain& terrain,
                                                       CrashCause cause) {
    AircraftCrashTelemetry t;
    t.cause = std::move(cause);
    t.aircraft_id = a.aircraft_id;
    t.throttle_command = a.throttle_command;
    t.engine_power = a.engine_power;
    t.ignition_on = a.ignition_on;
    t.controls = a.controls;
    t.fire_primary = a.fire_primary;
    t.fire_secondary = a.fire_secondary;
    t.toggle_ignition = a.toggle_ignition;
    t.position = a.position;
    t.terrain_height_mm = ground_below(terrain, a.position);
    // Unlike height_above_ground_mm this is not cut off at zero, so an origin below the terrain
    // shows as negative.
    t.height_above_terrain_mm = sat_sub(a.position.z, t.terrain_height_mm);
    t.velocity = a.velocity;
    t.body_velocity = {dot_unit(a.velocity, a.basis.right), dot_unit(a.velocity, a.basis.forward),
                       dot_unit(a.velocity, a.basis.up)};
    t.speed_mm_s = vector_length(a.velocity);
    t.angular_velocity = a.angular_velocity;
    t.attitude = a.attitude;
    t.basis = a.basis;
    t.fuel_remaining = a.fuel_remaining;
    t.primary_fire_count = a.primary_fire_count;
    t.smoke_milli = a.smoke_milli;
    t.structural_integrity_milli = static_cast<std::uint16_t>(1'000 - worst_damage_per_mille(a.damage));
    t.primary_ammo_remaining = a.primary_ammo_remaining;
    t.fatal = a.fatal;
    t.ground_state = a.ground_state;
    t.ground_contact_probe_mask = a.ground_contact_probe_mask;
    return t;
}

void crash_aircraft_on_ground(CoreAircraftState& a, const WorldTerrain& terrain, const FlightTuning& tuning,
                              CoreEvent telemetry, std::vector<CoreEvent>& events) {
    // A second call for the same aircraft does nothing, so its telemetry and crash events are
    // added only once.
    if (a.crashed) return;
    events.push_back(std::move(telemetry));

    // Rest on the highest of the ground under the origin and under each gear
    // point and structure probe, less that point's drop below the origin.
    std::int32_t rest = ground_below(terrain, a.position);
    // Gives the origin height at which this point would just rest on its own ground. Terrain at
    // 10,000 under a point 1,200 below the origin asks for 10,000 + 1,200 = 11,200, and the
    // highest demand wins.
    auto raise_for = [&](const BodyOffset& offset) {
        const Vec3 o = body_offset_in_world(a.basis, offset);
        const Vec3 p{sat_add(a.position.x, o.x), sat_add(a.position.y, o.y), 0};
        rest = std::max(rest, sat_sub(ground_below(terrain, p), o.z));
    };
    std::int32_t gear_z[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const BodyOffset point = gear_contact_point(tuning, a.damage, i);
        gear_z[i] = body_offset_in_world(a.basis, point).z;
        raise_for(point);
    }
    for (const StructureProbe& probe : STRUCTURE_PROBES) raise_for(probe.offset);
    // The aircraft is only ever raised here; one above the resting height stays where it is.
    if (a.position.z < rest) a.position.z = rest;

    a.velocity = {};
    a.angular_velocity = {};

    // The gear points at the lowest level touch.
    std::int32_t lowest = 0;
    // lowest is how far the lowest gear point hangs below the origin, or 0 if none does. Offsets
    // of -1,200, -1,200 and -900 give 1,200, so the sums below are 0, 0 and 300 and the mask
    // becomes 0b011.
    for (std::int32_t z : gear_z) lowest = std::max(lowest, sat_neg(z));
    a.ground_contact_probe_mask = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (sat_add(lowest, gear_z[i]) < 1) {
            a.ground_contact_probe_mask = static_cast<std::uint8_t>(a.ground_contact_probe_mask | (1u << i));
        }
    }

    a.height_above_ground_mm = std::max(0, wrap_sub(a.position.z, ground_below(terrain, a.position)));
    a.crashed = true;
    a.ground_state = 2;
    events.push_back(CoreEvent::AircraftCrashed{a.aircraft_id});
}

void run_ground_stage(CoreAircraftState& a, const WorldTerrain& terrain, const FlightTuning& tuning,
                      std::uint64_t tick_number, std::vector<CoreEvent>& events) {
    // 1, 2.
    const std::int32_t h = wrap_sub(a.position.z, ground_below(terrain, a.position));
    a.height_above_ground_mm = std::max(h, 0);
    // Saved before the mask is cleared, because the landing gear tells a new touchdown from a
    // lasting contact by comparing the two.
    const std::uint8_t previous_mask = a.ground_contact_probe_mask;
    a.ground_contact_probe_mask = 0;
    const bool near_ground = h < tuning[tuning::kNearGroundHeight];
    a.ground_state = near_ground ? 1 : 0;

    // 3, 4. Structure probes.
    std::vector<DamageSection> struck;
    std::optional<Vec3> first_contact;
    for (const StructureProbe& probe : STRUCTURE_PROBES) {
        const Vec3 p = body_point_in_world(a.position, a.basis, probe.offset);
        const std::int32_t ground = ground_below(terrain, p);
        // The loop goes on after the first hit so that struck lists the section of every touching
        // probe. first_contact keeps the terrain surface at the first one, not the probe's own
        // height.
        if (p.z <= ground) {
            if (!first_contact) first_contact = Vec3{p.x, p.y, ground};
            struck.push_back(probe.section);
        }
    }
    if (!struck.empty()) {
        strike_structure(a, terrain, tuning, std::move(struck), first_contact, events);
    } else if (near_ground) {
        // 5. The landing gear carries it.
        run_landing_gear(a, terrain, tuning, h, previous_mask, tick_number, events);
    }
    // Either path above may have moved the aircraft, so the height from the start of the stage no
    // longer holds.
    update_height_above_ground(a, terrain);
}

}  // namespace zorv_core
