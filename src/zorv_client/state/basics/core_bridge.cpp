/*
 * Connects the client's wire records to the simulation core, for predicting an aircraft and for
 * testing bullets against its hit boxes. A prediction runs in three stages: seed_prediction builds
 * a core with one aircraft from a record, replay_input advances it by one tick per input, and
 * read_back_prediction writes the outcome over a copy of the record. The seed carries the ground
 * offset between the first stage and the last. The hit test first tries a cheap rejection against
 * one enclosing box and calls the core's test only when that cannot decide.
 */
#include "zorv_client/state/basics/core_bridge.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "zorv_core/bombs.hpp"
#include "zorv_core/fixed_math.hpp"
#include "zorv_core/weapons.hpp"

namespace zorv_client::state::core_bridge {

// The conversions copy components without scaling, so both sides must use the same units. Values
// are matched by position in the braces, so the order of the fields matters.
zorv_core::Vec3 to_core(const zorv_protocol::FixedVec3& v) { return {v.x, v.y, v.z}; }
zorv_protocol::FixedVec3 to_wire(const zorv_core::Vec3& v) { return {v.x, v.y, v.z}; }

zorv_core::Attitude to_core(const zorv_protocol::AttitudeMdeg& a) { return {a.pitch, a.roll, a.yaw}; }
zorv_protocol::AttitudeMdeg attitude_to_wire(const zorv_core::Attitude& a) { return {a.pitch, a.roll, a.yaw}; }

zorv_core::AngularVelocity to_core(const zorv_protocol::AngularVelocityMdegPerSec& w) {
    return {w.pitch, w.roll, w.yaw};
}
zorv_protocol::AngularVelocityMdegPerSec angular_velocity_to_wire(const zorv_core::AngularVelocity& w) {
    return {w.pitch, w.roll, w.yaw};
}

zorv_core::AircraftBasis to_core(const zorv_protocol::AircraftOrientationBasis& b) {
    return {to_core(b.right), to_core(b.forward), to_core(b.up)};
}
zorv_protocol::AircraftOrientationBasis to_wire(const zorv_core::AircraftBasis& b) {
    return {to_wire(b.right), to_wire(b.forward), to_wire(b.up)};
}

zorv_core::CoreControls to_core(const zorv_protocol::AircraftControlState& c) {
    return {c.pitch, c.roll, c.yaw, c.throttle};
}
zorv_protocol::AircraftControlState to_wire(const zorv_core::CoreControls& c) {
    return {c.pitch, c.roll, c.yaw, c.throttle};
}

// The enumerator's number goes to the core as it is, so the wire and core numberings have to
// agree.
std::uint8_t to_core(zorv_protocol::AircraftType type) { return static_cast<std::uint8_t>(type); }
std::uint8_t to_core(zorv_protocol::FlightTuningMode mode) { return static_cast<std::uint8_t>(mode); }

namespace {

// Below this height an aircraft without ground contact counts as near the
// ground.
constexpr std::int32_t kNearGroundMm = 20'000;

}  // namespace

// Gives none when the spawn command leaves no aircraft with the predicted id.
std::optional<PredictionSeed> seed_prediction(const zorv_protocol::AircraftSnapshot& record,
                                              zorv_protocol::FlightTuningMode tuning_mode) {
    using zorv_core::sat_sub;
    // The simulation flies over flat ground at 0: move the aircraft down by
    // the ground height under it.
    std::int32_t ground = 0;
    std::int32_t height = record.position.z;
    if (record.height_above_ground_mm >= 0) {
        // A z of 150,000 with 30,000 above ground gives ground 120,000 and height 30,000. A z of
        // 10,000 with 15,000 above ground would put the ground at -5,000; it is held at 0 and the
        // height stays 10,000. A negative height above ground skips this, leaving z unchanged and
        // the offset 0.
        ground = std::max(sat_sub(record.position.z, record.height_above_ground_mm), 0);
        height = sat_sub(record.position.z, ground);
    }

    PredictionSeed seed;
    seed.ground_offset_mm = ground;
    // Set before the spawn command, so that the command already runs under this mode.
    seed.core.flight_tuning_mode = to_core(tuning_mode);
    const zorv_core::Vec3 position{record.position.x, record.position.y, height};
    const std::vector<zorv_core::CoreCommand> spawn{zorv_core::CoreCommand::SpawnAtWithType{
        to_core(record.aircraft_type),
        zorv_core::CoreSpawnState{position, to_core(record.attitude), to_core(record.linear_velocity)},
        kPredictedPilotId, kPredictedAircraftId}};
    seed.core.apply_commands(spawn);

    zorv_core::CoreAircraftState* a = seed.core.find_aircraft(kPredictedAircraftId);
    if (a == nullptr) return std::nullopt;
    // The spawn creates the aircraft; the record's values then replace its state, including what
    // the command cannot carry, such as controls, fuel and ammunition.
    a->position = position;
    a->basis = to_core(record.orientation_basis());
    a->attitude = to_core(record.attitude);
    a->velocity = to_core(record.linear_velocity);
    a->angular_velocity = to_core(record.angular_velocity);
    a->controls = to_core(record.controls);
    a->height_above_ground_mm = record.height_above_ground_mm;
    a->ground_contact_probe_mask = record.ground_contact_probe_mask;
    // Contact by any probe gives 2 whatever the height. Without contact, 19,999 mm gives 1 and
    // 20,000 mm gives 0.
    a->ground_state = record.ground_contact_probe_mask != 0 ? 2 : (record.height_above_ground_mm < kNearGroundMm ? 1 : 0);
    a->crashed = record.status.crashed;
    a->fatal = record.status.fatal;
    // The record tells only whether there is smoke, so the amount becomes 1000 or 0; reading back
    // turns any non-zero amount into the flag again.
    a->smoke_milli = record.status.smoke_present ? 1000 : 0;
    a->fire_primary = record.status.trigger_active;
    a->ignition_on = record.ignition_on;
    // The throttle command and the engine power both start from the record's spool power; only the
    // engine power is read back.
    a->throttle_command = record.engine_spool_power_milli;
    a->engine_power = record.engine_spool_power_milli;
    a->primary_fire_count = record.primary_fire_count;
    a->secondary_release_count = record.secondary_release_count;
    a->fuel_remaining = record.fuel_remaining_milli;
    a->primary_ammo_remaining = record.primary_ammo_remaining;
    a->bombs_remaining = record.bombs_remaining;
    a->alive = record.is_spawned;
    // Each seed starts with no damage, and read_back_prediction does not return any.
    a->damage = 0;
    a->gear_damage_tick.reset();
    return seed;
}

// Each call is exactly one tick, so inputs must be replayed once each and in order.
void replay_input(PredictionSeed& seed, const zorv_protocol::FlightControlInput& c) {
    using Command = zorv_core::CoreCommand;
    constexpr std::uint64_t id = kPredictedAircraftId;
    std::vector<Command> commands;
    commands.reserve(4);
    // The control command is always present, so a tick advances with the stick and throttle even
    // when no button is set. The three button flags travel inside it and also as commands of their
    // own, which follow it; four is thus the most a tick can have.
    commands.emplace_back(Command::Control{id, c.pitch, c.roll, c.yaw, c.throttle, c.fire_primary, c.fire_secondary,
                                           c.toggle_ignition});
    if (c.toggle_ignition) commands.emplace_back(Command::ToggleIgnition{id});
    if (c.fire_primary) commands.emplace_back(Command::FirePrimary{id});
    if (c.fire_secondary) commands.emplace_back(Command::ReleaseBomb{id});
    seed.core.advance_tick(commands);
}

std::optional<zorv_protocol::AircraftSnapshot> read_back_prediction(const zorv_protocol::AircraftSnapshot& record,
                                                                    const PredictionSeed& seed) {
    const zorv_core::CoreAircraftState* a = seed.core.find_aircraft(kPredictedAircraftId);
    if (a == nullptr) return std::nullopt;
    // Starting from the record keeps its values for whatever is not written below, such as the
    // height above ground, the contact probes and whether it is spawned.
    zorv_protocol::AircraftSnapshot out = record;
    // Undoes the shift made by the seed: a height of 30,000 over an offset of 120,000 returns to
    // 150,000. The offset is the one under the seeded position and stays the same however far the
    // replay moves the aircraft.
    out.position = {a->position.x, a->position.y, zorv_core::sat_add(a->position.z, seed.ground_offset_mm)};
    out.orientation = to_wire(a->basis);
    out.attitude = attitude_to_wire(a->attitude);
    out.linear_velocity = to_wire(a->velocity);
    out.angular_velocity = angular_velocity_to_wire(a->angular_velocity);
    out.controls = to_wire(a->controls);
    out.status.fatal = a->fatal;
    out.status.crashed = a->crashed;
    out.status.smoke_present = a->smoke_milli != 0;
    out.status.trigger_active = a->fire_primary;
    out.primary_ammo_remaining = a->primary_ammo_remaining;
    out.primary_fire_count = a->primary_fire_count;
    out.secondary_release_count = a->secondary_release_count;
    out.fuel_remaining_milli = a->fuel_remaining;
    out.bombs_remaining = a->bombs_remaining;
    out.ignition_on = a->ignition_on;
    out.engine_spool_power_milli = a->engine_power;
    return out;
}

zorv_protocol::FixedVec3 primary_muzzle_point(const zorv_protocol::FixedVec3& position,
                                              const zorv_protocol::AircraftOrientationBasis& basis,
                                              std::uint32_t gun_index) {
    // The core's own muzzle calculation is used, so the client keeps no second copy of the gun
    // positions.
    return to_wire(zorv_core::primary_projectile_muzzle_origin(to_core(position), to_core(basis), gun_index));
}

zorv_protocol::FixedVec3 bomb_velocity_after_drag_and_gravity(const zorv_protocol::FixedVec3& velocity) {
    zorv_core::Vec3 v = to_core(velocity);
    return to_wire(zorv_core::bomb_velocity_after_drag_and_gravity(v));
}

namespace {

// The faces of the smallest box holding every hit box, per body axis.
struct HitBounds {
    std::array<std::int64_t, 3> low{}, high{};
};
constexpr HitBounds hit_bounds() {
    HitBounds b;
    // The bounds start inside out, so the first box replaces both. Boxes spanning 50 to 150 and
    // -230 to -170 on an axis give -230 to 150.
    b.low.fill(std::numeric_limits<std::int64_t>::max());
    b.high.fill(std::numeric_limits<std::int64_t>::min());
    for (const zorv_core::AircraftHitBox& box : zorv_core::AIRCRAFT_HIT_BOXES) {
        const std::int64_t centre[3] = {box.centre.x, box.centre.y, box.centre.z};
        const std::int64_t half[3] = {box.half_extent.x, box.half_extent.y, box.half_extent.z};
        for (std::size_t a = 0; a < 3; ++a) {
            b.low[a] = std::min(b.low[a], centre[a] - half[a]);
            b.high[a] = std::max(b.high[a], centre[a] + half[a]);
        }
    }
    return b;
}

// Whether the segment start .. start + delta misses every hit box for
// certain, which spares the hit test (five boxes, two divisions per axis
// each) for the aircraft a tracer passes far from: on some axis both ends
// lie beyond the boxes by more than that test's rounding reaches. It takes
// entry and exit in whole millionths of the segment, truncated, so an end
// up to a millionth of the segment's extent on that axis outside a face
// may count as on it. Ends from 2^30 mm out, where its subtractions
// saturate, are left to it.
// The test on one axis, for ends within that reach.
bool clear_on_axis(std::size_t a, std::int64_t s, std::int64_t d) {
    static constexpr HitBounds bounds = hit_bounds();
    const std::int64_t end = s + d;
    // A segment covering 3,000,000 mm on this axis gets a margin of 3 + 2 = 5 mm; with the upper
    // face at 1,000, both ends must lie beyond 1,005.
    const std::int64_t margin = (d < 0 ? -d : d) / 1'000'000 + 2;
    // Both ends have to be beyond the same face, since the segment between them then stays there
    // too. Ends on opposite sides may cross the boxes and are not clear.
    return std::min(s, end) > bounds.high[a] + margin || std::max(s, end) < bounds.low[a] - margin;
}

bool clear_of_hit_boxes(const zorv_protocol::FixedVec3& start, const zorv_protocol::FixedVec3& delta) {
    const std::int64_t s[3] = {start.x, start.y, start.z};
    const std::int64_t d[3] = {delta.x, delta.y, delta.z};
    // The reach is checked on all axes before any axis may answer, because one distant end is
    // enough to leave the whole segment to the core's test.
    for (std::size_t a = 0; a < 3; ++a) {
        const std::int64_t end = s[a] + d[a];
        if (s[a] <= -hit_test_reach_mm || s[a] >= hit_test_reach_mm || end <= -hit_test_reach_mm ||
            end >= hit_test_reach_mm)
            return false;
    }
    for (std::size_t a = 0; a < 3; ++a)
        if (clear_on_axis(a, s[a], d[a])) return true;
    // False means undecided, not hit: a segment can pass diagonally by the boxes without being
    // clear on a single axis.
    return false;
}

}  // namespace

// Does not check the reach as clear_of_hit_boxes does, so the caller must keep both ends within
// hit_test_reach_mm. The start is subtracted in 64 bits, where the difference of two 32-bit values
// cannot overflow.
bool clear_of_hit_boxes_on_axis(std::size_t axis, std::int32_t body_start, std::int32_t body_end) {
    return clear_on_axis(axis, body_start, std::int64_t{body_end} - body_start);
}

std::int64_t hit_box_radius_mm() {
    std::int64_t widest = 0;  // squared
    for (const zorv_core::AircraftHitBox& box : zorv_core::AIRCRAFT_HIT_BOXES) {
        // Per axis, the corner farthest from the body's origin: a centre at -10 with half extent 5
        // reaches 15.
        auto far = [](std::int64_t centre, std::int64_t half) { return std::abs(centre) + half; };
        const std::int64_t x = far(box.centre.x, box.half_extent.x), y = far(box.centre.y, box.half_extent.y),
                           z = far(box.centre.z, box.half_extent.z);
        widest = std::max(widest, x * x + y * y + z * z);
    }
    // The root is truncated and then raised until its square covers the distance, so the sphere
    // never falls short of a corner: 50 gives 7, then 8.
    auto radius = static_cast<std::int64_t>(std::sqrt(static_cast<double>(widest)));
    while (radius * radius < widest) ++radius;
    return radius;
}

std::optional<std::int32_t> aircraft_bullet_entry(const zorv_protocol::FixedVec3& body_start,
                                                  const zorv_protocol::FixedVec3& body_delta) {
    // The shortcut can only report a miss; everything it leaves open goes to the core's test.
    if (clear_of_hit_boxes(body_start, body_delta)) return std::nullopt;
    const zorv_core::BulletHit hit = zorv_core::aircraft_bullet_hit(to_core(body_start), to_core(body_delta));
    // An optional keeps an entry of 0, at the very start of the segment, distinct from a miss.
    return hit.hit ? std::optional<std::int32_t>(hit.entry) : std::nullopt;
}

}  // namespace zorv_client::state::core_bridge
