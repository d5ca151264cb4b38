/*
 * Computes the forces and moments that airflow puts on an aircraft and integrates them over one
 * tick of a sixtieth of a second, in integer arithmetic. step_aircraft_flight moves the position,
 * projects the velocity on the body axes, passes it to aerodynamic_body_force_and_moment, adds the
 * staged kick and the thrust, and turns the sums into new rates and a new velocity. Its stages
 * read what earlier ones wrote into the CoreAircraftState, so their order is part of the model.
 * rotate_aircraft belongs after it, because the forces are projected on the basis in which the
 * airflow was measured.
 */
#include "zorv_core/flight.hpp"

#include <algorithm>

namespace zorv_core {

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

// The airflow terms never leave the i64 range for velocities and rates a real
// aircraft reaches; for anything beyond they wrap like two's-complement
// hardware instead of being undefined.
constexpr i64 add(i64 a, i64 b) { return wrap_add64(a, b); }
constexpr i64 sub(i64 a, i64 b) { return wrap_sub64(a, b); }
constexpr i64 mul(i64 a, i64 b) { return wrap_mul64(a, b); }
constexpr i64 mul(i64 a, i64 b, i64 c) { return wrap_mul64(wrap_mul64(a, b), c); }
constexpr i64 neg(i64 a) { return wrap_neg64(a); }
constexpr i64 abs64(i64 a) { return wrap_abs64(a); }
// Millionths to units.
constexpr i64 N(i64 a) { return a / kUnit; }

constexpr i64 clamp64(i64 v, i64 lo, i64 hi) { return v < lo ? lo : (v > hi ? hi : v); }

struct WingForce {
    i64 up = 0;
    i64 drag = 0;
};

// One wing in its local airflow U (along the chord) and W (vertical).
// aileron_sign is -1 for the right wing and +1 for the left wing.
WingForce wing_force(std::int32_t U, std::int32_t W, i64 lift_coefficient, i64 drag_coefficient, i64 aileron_term,
                     i64 sideslip_term, const FlightTuning& T) {
    WingForce out;
    const i64 w = W;
    const i64 u = U;
    const i64 damping = neg(N(mul(T[tuning::kWingDamping], w, abs64(w))));
    // Without forward flow the wing gives only damping; lift, drag and the sideslip term are left
    // out. The early return also keeps a negative U away from the unsigned cast in the stall
    // threshold.
    if (U < 1) {
        out.up = damping;
        return out;
    }
    const i64 alpha = add(w, aileron_term);
    const i64 lift = neg(N(mul(alpha, u, lift_coefficient)));
    const i64 induced = N(mul(u, T[tuning::kInducedDrag], abs64(alpha)));
    out.up = add(damping, lift);
    out.drag = sub(neg(N(mul(mul(u, u), drag_coefficient))), induced);

    // Stall, judged on the wing's own vertical airflow.
    const std::uint32_t threshold = (24u * static_cast<std::uint32_t>(U)) / 100u;
    const std::uint32_t abs_w = unsigned_abs(W);
    // The threshold is 24% of U. With U = 1,000 and W = 480 it is 240, the excess is 240 and f =
    // 240,000,000 / 481 = 498,960, so about half the lift is lost. The + 1 in the divisor keeps f
    // below 1,000,000, so a stall shrinks the lift but cannot reverse it.
    if (abs_w > threshold) {
        const u64 excess = abs_w - threshold;
        const u64 f = excess * 1'000'000ULL / (static_cast<u64>(abs_w) + 1);
        out.up = sub(out.up, N(mul(static_cast<i64>(f), lift)));
        out.drag = add(out.drag, mul(mul(-6, induced), static_cast<i64>(excess)) / 100);
    }
    out.up = add(out.up, sideslip_term);
    return out;
}

}  // namespace

// Depends on its arguments alone and changes no state. Control authority scales the stick inputs
// first, each surface then gets its own local airflow, and the last section sums the forces and
// derives the moments from them.
BodyForceAndMoment aerodynamic_body_force_and_moment(const Vec3& body_velocity, const AngularVelocity& rates,
                                                     std::int32_t engine_power, const CoreControls& controls,
                                                     bool /*fire_primary*/, bool /*fire_secondary*/,
                                                     bool /*toggle_ignition*/, std::uint8_t bombs_remaining,
                                                     std::uint8_t ground_contact_probe_mask,
                                                     const FlightTuning& T) {
    using namespace tuning;
    const i64 vr = body_velocity.x;
    const i64 vf = body_velocity.y;
    const i64 vu = body_velocity.z;
    const i64 wp = rates.pitch;
    const i64 wr = rates.roll;
    const i64 wy = rates.yaw;

    // 1. Control authority.
    i64 L = 0;
    if (T[kAuthorityFadeSpeed] <= 0 && T[kAuthorityRampSpeed] < 1) {
        L = 20'000'000'000;
    } else {
        i64 A = 1'000'000;
        if (T[kAuthorityRampSpeed] >= 1) {
            const i64 ramp = std::min<i64>(std::max<i64>(vf, 0) * 1'000'000 / T[kAuthorityRampSpeed], 1'000'000);
            const i64 span = sat_sub(1'000'000, T[kAuthorityAtStandstill]);
            // A rises linearly from the standstill value to 1,000,000. With a ramp speed of
            // 40,000, a standstill value of 200,000 and vf = 10,000, ramp is 250,000 and span
            // 800,000, so A = 400,000.
            A = clamp_i32(static_cast<i64>(T[kAuthorityAtStandstill]) + N(ramp * span));
        }
        i64 B = 1'000'000;
        // Above the fade speed, authority falls as fade speed / vf: 50,000 at vf = 100,000 gives q
        // = 500,000, which is raised to the floor if the floor is higher.
        if (T[kAuthorityFadeSpeed] >= 1 && std::max<i64>(vf, 0) > T[kAuthorityFadeSpeed]) {
            const u64 q = static_cast<u64>(T[kAuthorityFadeSpeed]) * 1'000'000ULL /
                          static_cast<u64>(std::max<i64>(vf, 1));
            const i64 floor = T[kAuthorityHighSpeedFloor];
            const i64 qs = static_cast<i64>(q);
            B = qs < floor ? floor : (qs > 1'000'000 ? 1'000'000 : qs);
        }
        const i64 C = clamp64(N(mul(A, B)), 0, 1'000'000);
        L = C * 20'000;
    }

    // 2. Inputs.
    const i64 rc = std::clamp<i64>(controls.roll, -50, 50);
    const i64 pc = std::clamp<i64>(controls.pitch, -50, 50);
    const i64 yc = std::clamp<i64>(controls.yaw, -50, 50);
    // Full stick at full authority gives 20,000,000,000 * 50 / 1,000,000 = 1,000,000, so R and its
    // pitch and yaw counterparts act as fractions in millionths.
    const i64 R = N(L * rc);
    const i64 RT = mul(R, T[kAileron]);

    // 3. Airflow in model units, rates in microradians per second.
    const i64 ar = vr * 1'000 / 17'678;
    const i64 af = vf * 1'000 / 17'678;
    const i64 au = vu * 1'000 / 17'678;
    // Stored rates are in millidegrees per second, and one millidegree is 17.453 microradians.
    const i64 p = wp * 17'453 / 1'000;
    const i64 r = wr * 17'453 / 1'000;
    const i64 y = wy * 17'453 / 1'000;

    // 4. Wings.
    const std::int32_t u_right = low_i32(add(af, N(120 * y)));
    // Yaw changes the forward flow and roll the vertical flow of the two wings by opposite
    // amounts, while pitch moves both alike. A yaw rate of 1 radian per second adds 120 units on
    // the right and takes 120 off the left.
    const std::int32_t w_right = low_i32(add(au, N(120 * r - 10 * p)));
    const std::int32_t u_left = low_i32(sub(af, N(120 * y)));
    const std::int32_t w_left = low_i32(add(au, N(-120 * r - 10 * p)));
    const i64 aileron = RT / 1'000'000'000'000;
    const i64 sideslip = add(ar, wy * 17'453 / 100'000'000);
    const i64 sideslip_roll = N(mul(sideslip, T[kSideslipRoll]));
    // Aileron and sideslip enter the wings with opposite signs. While both wings have forward
    // flow, the sideslip terms cancel in the total lift and leave only a rolling moment.
    const WingForce right = wing_force(u_right, w_right, T[kRightWingLift], T[kRightWingDrag], neg(aileron),
                                       sideslip_roll, T);
    const WingForce left = wing_force(u_left, w_left, T[kLeftWingLift], T[kLeftWingDrag], aileron,
                                      neg(sideslip_roll), T);

    // 5. Elevator trim, boosted on the ground run.
    i64 E = T[kElevatorTrim];
    // vf >= -17 is the same test as af >= 0, because -17 * 1,000 / 17,678 truncates to 0 while -18
    // gives -1.
    if (ground_contact_probe_mask != 0 && T[kGroundRunElevatorBoost] >= 1 && vf >= -17 && controls.throttle != 0) {
        const i64 boost = static_cast<i64>(T[kGroundRunElevatorBoost]) * std::min<i64>(controls.throttle, 255) / 255;
        E = clamp_i32(static_cast<i64>(T[kElevatorTrim]) + boost);
    }

    // 6. Manoeuvre drag and lift.
    i64 manoeuvre_drag = 0;
    i64 manoeuvre_lift = 0;
    if ((T[kManoeuvreDrag] > 0 || T[kLowSpeedElevatorDrag] >= 1) && vf >= 18) {
        const i64 G = std::min<i64>((9 * std::abs(pc) + 7 * std::abs(rc) + 8 * std::abs(yc)) * 1'250, 1'000'000);
        const i64 rate = std::min<i64>(std::max({std::abs(wp), std::abs(wr), std::abs(wy)}), 120'000);
        // Stick use enters squared and the rate linearly, the latter worth at most 500,000. Full
        // pitch alone gives G = 562,500; with a rate of 60,000 the sum is 316,406 + 250,000 =
        // 566,406.
        const i64 H = clamp64(G * G / 1'000'000 + 1'000'000 * rate / 240'000, 0, 1'000'000);
        i64 F = 0;
        if (T[kAuthorityRampSpeed] >= 1) {
            const u64 ramp = static_cast<u64>(vf) * 1'000'000ULL / static_cast<u64>(T[kAuthorityRampSpeed]);
            F = std::max<i64>(1'000'000 - static_cast<i64>(ramp), 0);
        }
        const i64 J = N(mul(std::abs(pc) * F * 20'000 / 1'000'000, T[kLowSpeedElevatorDrag]));
        const i64 af_plus = std::max<i64>(af, 0);
        const i64 af_plus_sq = mul(af_plus, af_plus);
        manoeuvre_drag = neg(N(mul(add(J, N(mul(H, T[kManoeuvreDrag]))), af_plus_sq)));
        manoeuvre_lift = mul(J, af_plus_sq) / -3'000'000;
    }

    // 7. Side force and side drag.
    const i64 yaw_wash = add(mul(-400, add(N(160 * y - 20 * r), ar)), N(-130'000 * y));
    const i64 rudder = N(mul(N(L * yc), T[kRudder]));
    // Engine power adds its own stream over the rudder, 400 units at 100,000, so the rudder can
    // act without airspeed.
    const i64 V = add(add(af, std::max<i64>(engine_power, 0) / 250), wp * 17'453 / -50'000'000);
    const i64 side = add(mul(rudder, V), yaw_wash);
    const i64 S2 = add(ar, wy * 17'453 / 20'000'000);
    const i64 side_drag = neg(N(mul(S2, abs64(S2), T[kSideDrag])));

    // 8. Vertical drag.
    const i64 S3 = add(au, wp * 17'453 / -20'000'000);
    const i64 vertical_drag = neg(N(mul(S3, abs64(S3), T[kVerticalDrag])));

    // 9. Tail.
    const i64 Wt = add(add(au, N(-120 * p)), E);
    const i64 elevator = N(mul(N(L * pc), T[kElevator]));
    const i64 tail = add(N(mul(af, add(Wt, elevator), -90'000)), wp * 17'453 / 25'000);

    // 10. Parasite drag.
    const i64 parasite_coefficient = N(mul(1'000'000 + 100'000 * static_cast<i64>(bombs_remaining), T[kParasiteDrag]));
    const i64 parasite = neg(N(mul(af, abs64(af), parasite_coefficient)));

    // 11. Results.
    BodyForceAndMoment out;
    out.force_right = add(side, side_drag);
    out.force_forward = add(add(add(right.drag, left.drag), manoeuvre_drag), parasite);
    const i64 wings_up = add(right.up, left.up);
    out.force_up = add(add(add(wings_up, manoeuvre_lift), vertical_drag), tail);
    // The arms repeat the distances that turned rates into airflow above: 10 and 120 for the
    // wings, 120 for the tail, 50 for the side and vertical drag, 160 and 20 for the side force.
    // Change one here and the matching airflow term has to follow, or a surface would feel the
    // flow at one distance and push at another.
    out.moment_pitch = sub(sub(mul(-10, wings_up), mul(120, tail)), mul(50, add(manoeuvre_lift, vertical_drag)));
    i64 yaw = sub(mul(120, right.drag), mul(120, left.drag));
    yaw = sat_add64(yaw, mul(50, side_drag));
    yaw = sat_add64(yaw, mul(160, side));
    out.moment_yaw = yaw;
    out.moment_roll = add(mul(120, sub(left.up, right.up)), mul(20, side));
    return out;
}

std::int64_t aircraft_mass_grams(const FlightTuning& T, std::uint8_t bombs_remaining, std::int32_t fuel_remaining) {
    // The floors keep the mass at 1,000 g or more whatever the tuning holds; force_acceleration
    // divides by it and has no check of its own.
    const i64 airframe = std::max<i64>(T[tuning::kMassKg], 1);
    const i64 bombs = static_cast<i64>(bombs_remaining) * std::max<i64>(T[tuning::kBombMassKg], 0);
    return (airframe + bombs) * 1'000 + std::max<i64>(fuel_remaining, 0);
}

std::int32_t force_acceleration(std::int64_t force, std::int64_t mass_grams) {
    i64 product = 0;
    // A product too large for 64 bits is redone in 128 bits with the same truncating divisions, so
    // both paths agree. A force of 1,000,000 on 1,000,000 g gives 12,000,000 / 384 = 31,250.
    if (!__builtin_mul_overflow(force, i64{12'000'000}, &product)) {
        return clamp_i32(product / mass_grams / 384);
    }
    return clamp_i32(static_cast<__int128>(force) * 12'000'000 / mass_grams / 384);
}

Vec3 limit_speed(const Vec3& velocity, std::int32_t speed_limit) {
    const std::uint64_t q = squared_length(velocity);
    if (q < 1) return velocity;
    const std::int32_t speed = vector_length(velocity);
    if (speed <= speed_limit) return velocity;
    // A speed of 200,000 under a limit of 150,000 gives k = 750,000. Truncation can only shorten
    // the vector, and a limit of zero or less reduces it to zero.
    const i64 k = clamp64(static_cast<i64>(speed_limit) * 1'000'000 / speed, 0, 1'000'000);
    return {clamp_i32(N(k * velocity.x)), clamp_i32(N(k * velocity.y)), clamp_i32(N(k * velocity.z))};
}

// The tuning is derived once from the damage held on entry. The airflow uses the engine power left
// by the previous tick, while the mass already counts the fuel burnt in this one.
FlightTuning step_aircraft_flight(CoreAircraftState& s, std::uint8_t flight_tuning_mode) {
    using namespace tuning;
    // 1. Live tuning.
    const FlightTuning T = mutate_live_tuning(flight_tuning_for(s.aircraft_type, flight_tuning_mode), s.damage);

    // 2. Position, with the old velocity.
    s.position.x = wrap_add(s.position.x, s.velocity.x / 60);
    s.position.y = wrap_add(s.position.y, s.velocity.y / 60);
    s.position.z = wrap_add(s.position.z, s.velocity.z / 60);

    // 3. Body velocity.
    const Vec3 body{dot_unit(s.basis.right, s.velocity), dot_unit(s.basis.forward, s.velocity),
                    dot_unit(s.basis.up, s.velocity)};

    // 4. Aerodynamics.
    BodyForceAndMoment fm =
        aerodynamic_body_force_and_moment(body, s.angular_velocity, s.engine_power, s.controls, s.fire_primary,
                                          s.fire_secondary, s.toggle_ignition, s.bombs_remaining,
                                          s.ground_contact_probe_mask, T);

    // 5. Staged collision or blast kick.
    if (s.kick_pending) {
        // A kick is an impulse: multiplied by 60 and held for a sixtieth of a second, it takes
        // full effect in this tick. The moment factors contain the same 60, so 600 stands for an
        // arm of 10, 3,000 for 50 and 7,200 for 120.
        const i64 k0 = s.staged_kick[0];
        const i64 k1 = s.staged_kick[1];
        const i64 k2 = s.staged_kick[2];
        const i64 k3 = s.staged_kick[3];
        fm.force_right = sat_add64(fm.force_right, 60 * k2);
        fm.force_up = sat_add64(fm.force_up, 60 * (k0 + k1 + k3));
        fm.moment_pitch = sat_add64(fm.moment_pitch, -600 * (k0 + k1) - 3'000 * k3);
        fm.moment_yaw = sat_add64(fm.moment_yaw, 7'200 * k2);
        fm.moment_roll = sat_add64(fm.moment_roll, 7'200 * (k1 - k0));
        s.staged_kick = {0, 0, 0, 0};
        s.kick_pending = false;
    }

    // 6. Fuel.
    if (s.ignition_on && s.fuel_remaining >= 1) {
        const i64 burn =
            std::max<i64>(std::clamp<i64>(s.throttle_command, 25'000, 100'000) * T[kFuelBurn] / 100'000, 0);
        // burn is in thousandths of a gram, and the remainder carries the part below a gram into
        // the next tick. With 400 carried and 750 burnt, 1 g is taken and 150 stays; without the
        // carry, small burns would cost nothing.
        const i64 r = static_cast<i64>(s.fuel_burn_remainder) + burn;
        s.fuel_burn_remainder = static_cast<std::int32_t>(r % 1'000);
        s.fuel_remaining = clamp_i32(static_cast<i64>(s.fuel_remaining) - r / 1'000);
        if (s.fuel_remaining <= 0) {
            s.fuel_remaining = 0;
            s.fuel_burn_remainder = 0;
        }
    }

    // 7. Engine.
    const i64 spool = T[kSpoolLimit];
    const i64 target = s.ignition_on ? std::clamp<i64>(s.throttle_command, 25'000, 100'000) : 0;
    const i64 step = clamp64(target - s.engine_power, -spool, spool);
    const i64 unclamped_power = static_cast<i64>(s.engine_power) + step;
    s.engine_power = static_cast<std::int32_t>(clamp64(unclamped_power, 0, 100'000));

    // 8. Angular velocity.
    auto rate_delta = [](i64 moment, std::int32_t inertia) -> std::int32_t {
        i64 product = 0;
        // 57,295,780 is a radian in microdegrees, and 60,000 is 60 ticks times 1,000, so the
        // result is one tick's change in millidegrees per second. A moment equal to the inertia
        // gives 954.
        if (!__builtin_mul_overflow(moment, i64{57'295'780}, &product)) {
            return clamp_i32(product / inertia / 60'000);
        }
        return clamp_i32(static_cast<__int128>(moment) * 57'295'780 / inertia / 60'000);
    };
    auto clamp_rate = [](std::int32_t rate) { return std::clamp<std::int32_t>(rate, -120'000, 120'000); };
    // An inertia below 1 leaves the axis unmoved by moments and avoids dividing by zero.
    if (fm.moment_pitch != 0 && T[kPitchInertia] >= 1) {
        s.angular_velocity.pitch = sat_add(s.angular_velocity.pitch, rate_delta(fm.moment_pitch, T[kPitchInertia]));
    }
    if (fm.moment_yaw != 0 && T[kYawInertia] >= 1) {
        s.angular_velocity.yaw = sat_add(s.angular_velocity.yaw, rate_delta(fm.moment_yaw, T[kYawInertia]));
    }
    if (fm.moment_roll != 0 && T[kRollInertia] >= 1) {
        // Roll subtracts where the other axes add: moment_roll is positive when the left wing is
        // pushed up, but a positive roll rate raises the right wing, as w_right shows.
        s.angular_velocity.roll = sat_sub(s.angular_velocity.roll, rate_delta(fm.moment_roll, T[kRollInertia]));
    }
    s.angular_velocity.pitch = clamp_rate(s.angular_velocity.pitch);
    s.angular_velocity.yaw = clamp_rate(s.angular_velocity.yaw);
    s.angular_velocity.roll = clamp_rate(s.angular_velocity.roll);

    // 9. Thrust, fading out with altitude.
    if (unclamped_power >= 30'001) {
        u64 t = static_cast<u64>(std::max<std::int32_t>(T[kThrust], 0));
        const std::int32_t z = s.position.z;
        // Thrust fades from full at 600,000 mm to nothing at 2,100,000 mm; z = 1,350,000 leaves
        // 75,000 / 150,000, or half. The cut at the top also keeps the unsigned subtraction below
        // from wrapping.
        if (z > 2'099'999) {
            t = 0;
        } else if (z > 600'000) {
            t = t * (150'000 - static_cast<u64>(z - 600'000) / 10) / 150'000;
        }
        if (t > 0) {
            const u64 thrust = t * static_cast<u64>(s.engine_power) / 1'000;
            fm.force_forward = sat_add64(fm.force_forward, static_cast<i64>(thrust));
        }
    }

    // 10. Linear velocity, with the basis before this tick's rotation.
    const i64 mass = aircraft_mass_grams(T, s.bombs_remaining, s.fuel_remaining);
    auto world_force = [&fm](std::int32_t r, std::int32_t f, std::int32_t u) {
        return add(add(mul(fm.force_right, r), mul(fm.force_forward, f)), mul(fm.force_up, u));
    };
    const i64 Sx = world_force(s.basis.right.x, s.basis.forward.x, s.basis.up.x);
    const i64 Sy = world_force(s.basis.right.y, s.basis.forward.y, s.basis.up.y);
    const i64 Sz = world_force(s.basis.right.z, s.basis.forward.z, s.basis.up.z);
    auto negligible = [](i64 S) { return S >= -999'999 && S <= 999'999; };
    if (!negligible(Sx)) s.velocity.x = sat_add(s.velocity.x, force_acceleration(N(Sx), mass) / 60);
    if (!negligible(Sy)) s.velocity.y = sat_add(s.velocity.y, force_acceleration(N(Sy), mass) / 60);
    if (negligible(Sz)) {
        // 200 is one tick of the constant downward 12,000 that the other branch subtracts before
        // dividing by 60.
        s.velocity.z = sat_sub(s.velocity.z, 200);
    } else {
        const std::int32_t az = sat_sub(force_acceleration(N(Sz), mass), 12'000);
        s.velocity.z = sat_add(s.velocity.z, az / 60);
    }

    // 11. Speed limit.
    s.velocity = limit_speed(s.velocity, T[kSpeedLimit]);
    return T;
}

void rotate_aircraft(CoreAircraftState& s) {
    // axes refers to s.basis itself, so s.basis must stay unwritten until all three rotations are
    // done.
    const AircraftBasis& axes = s.basis;
    const AircraftBasis b1 = axes.rotated_about_axis(axes.right, s.angular_velocity.pitch / 60);
    const AircraftBasis b2 = b1.rotated_about_axis(axes.up, s.angular_velocity.yaw / 60);
    const AircraftBasis b3 = b2.rotated_about_axis(axes.forward, s.angular_velocity.roll / 60);
    s.basis = b3.orthonormalized();
    s.attitude = attitude_from_basis(s.basis);
}

}  // namespace zorv_core
