/*
 * Carries an aircraft on its three gear points for one tick: it measures how deep each point lies
 * in the terrain, derives normal and side forces from that, and applies them to the velocity and
 * rates. run_landing_gear first gathers sums over all the points and only then moves the aircraft,
 * so no point sees another's effect. Side force, rolling resistance, touchdown damage, a crash if
 * the aircraft is fatal, and the standstill test follow in that order. Mass, acceleration and
 * speed limit come from the same functions as in the flight step, so a change to those reaches
 * both.
 */
#include <algorithm>

#include "zorv_core/flight.hpp"
#include "zorv_core/ground.hpp"

namespace zorv_core {

namespace {

constexpr std::int32_t kSmallSinkSpeed = 1'000;
constexpr std::int32_t kSmallSinkDepth = 60;
constexpr std::uint32_t kGearDamagedLevel = 2;
constexpr std::uint32_t kGearCollapsedLevel = 3;
constexpr std::int64_t kCollapsedRollingFactor = 50;

void crash_on_ground(CoreAircraftState& a, const WorldTerrain& terrain, const FlightTuning& tuning,
                     std::vector<CoreEvent>& events) {
    // The capture has to come first, because the crash zeroes the velocity and may raise the
    // position.
    AircraftCrashTelemetry telemetry = AircraftCrashTelemetry::capture(a, terrain, CrashCause{CrashCause::Ground{}});
    crash_aircraft_on_ground(a, terrain, tuning, CoreEvent::CrashTelemetry{std::move(telemetry)}, events);
}

// Spring force of one gear point pressed `depth` mm into the ground: the rate
// doubles past 20 mm, again past 60 mm and again past 120 mm.
std::int64_t spring_force(std::int64_t k, std::int64_t depth) {
    // Depth 100 gives a compression of 100 + 80 + 2 * 40 = 260 and no stiff part. Depth 150 gives
    // 280 + 180 = 460 plus a stiff part of 4 * 30 = 120, so 580 times k.
    std::int64_t compression = sat_add64(depth, std::max<std::int64_t>(0, depth - 20));
    compression = sat_add64(compression, sat_mul64(2, std::max<std::int64_t>(0, depth - 60)));
    const std::int64_t stiff = sat_mul64(sat_mul64(4, k), std::max<std::int64_t>(0, depth - 120));
    return sat_add64(sat_mul64(k, compression), stiff);
}

// (A x (f / 10) + B x (u / 10)) / 1,000,000 clamped to i32, exact.
std::int32_t point_skid(std::int64_t A, std::int32_t forward, std::int64_t B, std::int32_t up) {
    std::int64_t pa = 0;
    std::int64_t pb = 0;
    std::int64_t sum = 0;
    if (!__builtin_mul_overflow(A, static_cast<std::int64_t>(forward / 10), &pa) &&
        !__builtin_mul_overflow(B, static_cast<std::int64_t>(up / 10), &pb) && !__builtin_add_overflow(pa, pb, &sum)) {
        return clamp_i32(sum / kUnit);
    }
    const __int128 wide = static_cast<__int128>(A) * (forward / 10) + static_cast<__int128>(B) * (up / 10);
    return clamp_i32(wide / kUnit);
}

// One force step: the velocity component changes by (force x 12,000,000 /
// mass) / 384 / 60.
void push(std::int32_t& component, std::int64_t force, std::int64_t mass) {
    component = sat_add(component, force_acceleration(force, mass) / 60);
}

}  // namespace

// h is the height of the origin before any correction here, and may be negative. previous_mask has
// to be handed in, because run_ground_stage has already cleared the mask stored in the aircraft.
void run_landing_gear(CoreAircraftState& a, const WorldTerrain& terrain, const FlightTuning& T, std::int32_t h,
                      std::uint8_t previous_mask, std::uint64_t tick_number, std::vector<CoreEvent>& events) {
    using namespace tuning;
    // Shared by the three points.
    const std::int64_t sink = std::max<std::int64_t>(0, -static_cast<std::int64_t>(a.velocity.z));
    // sink is zero in a climb, so damping adds to the normal force only during a descent.
    const std::int64_t damping = sat_mul64(T[kSinkDamping], sink);
    const std::int64_t side_speed = dot_unit(a.velocity, a.basis.right);
    const std::int32_t L = low_i32(side_speed * 1'000 / 17'678);
    const std::int64_t A = -(static_cast<std::int64_t>(a.angular_velocity.yaw) * 17'453 / 1'000);
    const std::int64_t B = -(static_cast<std::int64_t>(a.angular_velocity.roll) * 17'453 / 1'000);

    std::uint8_t mask = 0;
    std::int32_t deepest = 0;
    std::int32_t normal_sum = 0;
    std::int32_t largest_normal = 0;
    std::int32_t pitch_sum = 0;
    std::int32_t roll_sum = 0;
    std::int64_t side_sum = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const BodyOffset point = gear_contact_point(T, a.damage, i);
        const Vec3 p = body_point_in_world(a.position, a.basis, point);
        const std::int32_t d = wrap_sub(p.z, terrain.height_mm_at(p.x, p.y));
        // Just touching counts as contact: at depth 0 the spring gives nothing, but in a descent
        // the damping can still yield a normal force.
        if (d > 0) continue;
        const std::int32_t depth = std::max(sat_neg(d), 0);

        const std::int64_t spring = std::clamp<std::int64_t>(spring_force(T[kSpringStiffness], depth), 0,
                                                             std::max<std::int64_t>(T[kMaxNormalForce], 0));
        const auto normal = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(sat_add64(spring, damping), 0, std::max<std::int64_t>(T[kMaxNormalForce], 0)));

        const std::int32_t skid = sat_add(L, point_skid(A, point.forward, B, point.up));
        // The force opposes the skid, and points 0 and 1 resist it ten times as strongly as point
        // 2.
        side_sum = sat_add64(side_sum, static_cast<std::int64_t>(skid) * (i < 2 ? -1'000 : -100));

        mask = static_cast<std::uint8_t>(mask | (1u << i));
        deepest = std::max(deepest, depth);
        normal_sum = sat_add(normal_sum, normal);
        largest_normal = std::max(largest_normal, normal);

        // The moments use the tuning offsets, unchanged by a collapse.
        const std::size_t f = kGearPoint0 + 3 * i;
        const std::int64_t r_offset = T[f];
        const std::int64_t f_offset = T[f + 2];
        pitch_sum = sat_add(pitch_sum, clamp_i32(f_offset * normal / 4'000));
        roll_sum = sat_sub(roll_sum, clamp_i32(r_offset * normal / 4'000));
    }

    a.ground_contact_probe_mask = mask;
    if (mask == 0) {
        // No gear point touches, but a fatal aircraft whose origin has reached the ground still
        // has to crash.
        if (a.fatal && h <= 0) crash_on_ground(a, terrain, T, events);
    } else {
        a.ground_state = 2;
        // Raising the aircraft by the largest depth puts its deepest point back on the surface;
        // the forces below still come from the depths measured before.
        a.position.z = sat_add(a.position.z, deepest);

        // Vertical speed: the normal forces enter without the mass.
        const std::int32_t limit = T[kSpeedLimit];
        // A normal_sum of 12,000 adds 200 per tick, exactly what the flight step takes off for
        // gravity. std::clamp needs limit to be zero or more, otherwise its bounds are reversed.
        a.velocity.z = std::clamp(sat_add(a.velocity.z, normal_sum / 60), -limit, limit);
        if (a.velocity.z > -kSmallSinkSpeed && a.velocity.z < 0 && deepest <= kSmallSinkDepth) a.velocity.z = 0;

        // Side force along the wings.
        const std::int64_t mass = aircraft_mass_grams(T, a.bombs_remaining, a.fuel_remaining);
        const std::int32_t right[3] = {a.basis.right.x, a.basis.right.y, a.basis.right.z};
        std::int32_t* velocity[3] = {&a.velocity.x, &a.velocity.y, &a.velocity.z};
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int64_t p = wrap_mul64(side_sum, right[k]);
            if (p / kUnit != 0) push(*velocity[k], p / kUnit, mass);
        }
        a.velocity = limit_speed(a.velocity, limit);

        a.angular_velocity.pitch = wrap_add(a.angular_velocity.pitch, pitch_sum / 60);
        a.angular_velocity.roll = wrap_add(a.angular_velocity.roll, roll_sum / 60);

        // Rolling resistance. It always pushes both horizontal components,
        // a component at rest included (toward +), as the server does.
        const std::int32_t rolling = sat_add(sat_abs(a.velocity.x), sat_abs(a.velocity.y));
        // With both horizontal components at zero the whole step is skipped, so resistance does
        // not set a resting aircraft in motion.
        if (rolling != 0) {
            std::int64_t R = rolling < T[kRollingSplitSpeed] ? T[kRollingResistanceSlow] : T[kRollingResistanceFast];
            if (damage_level(a.damage, DamageSection::LowerFront) == kGearCollapsedLevel) {
                R *= kCollapsedRollingFactor;
            }
            const std::int64_t fx = a.velocity.x >= 1 ? -R : R;
            const std::int64_t fy = a.velocity.y >= 1 ? -R : R;
            if (fx != 0) push(a.velocity.x, fx, mass);
            if (fy != 0) push(a.velocity.y, fy, mass);
        }
        a.velocity = limit_speed(a.velocity, limit);

        // A hard touchdown damages the gear, a second one collapses it.
        if ((mask & ~previous_mask) != 0 && largest_normal >= T[kHardTouchdownForce]) {
            // The test above needs a bit that previous_mask lacked, such as 0b111 after 0b011, so
            // gear that stays pressed down is not damaged again every tick. largest_normal covers
            // all touching points, not just the new one.
            a.gear_damage_tick = tick_number;
            const std::uint32_t level = damage_level(a.damage, DamageSection::LowerFront);
            // Level 0 goes to 2; any other level, 1 included, goes to 3.
            set_damage_level(a.damage, DamageSection::LowerFront, level == 0 ? kGearDamagedLevel : kGearCollapsedLevel);
        }

        if (a.fatal) crash_on_ground(a, terrain, T, events);

        // Standstill.
        const std::int32_t speed_sum =
            sat_add(sat_add(sat_abs(a.velocity.x), sat_abs(a.velocity.y)), sat_abs(a.velocity.z));
        // The mask is read back from the aircraft because a crash just above recomputes it.
        // Zeroing both velocities stops the leftover creep of an aircraft with little power and
        // almost no speed.
        if (a.ground_contact_probe_mask != 0 && a.engine_power < T[kStandstillPower] &&
            speed_sum < T[kStandstillSpeed]) {
            a.velocity = {};
            a.angular_velocity = {};
        }
    }
    a.height_above_ground_mm = std::max(0, wrap_sub(a.position.z, terrain.height_mm_at(a.position.x, a.position.y)));
}

}  // namespace zorv_core
