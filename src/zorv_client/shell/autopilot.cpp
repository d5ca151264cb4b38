/*
 * Computes pitch, roll and yaw commands from an aircraft snapshot and the targets kept in
 * AutopilotState. cycle_autopilot selects the mode and captures the targets; later calls of
 * apply_autopilot_assist steer toward them, or switch the mode off on stick input. The control law
 * is in integers, apart from the square root that gives the speed.
 */
#include "zorv_client/shell/autopilot.hpp"

#include <algorithm>
#include <cmath>

namespace zorv_client {
namespace {

// x / d rounded to the nearest integer, halves away from zero (d even).
std::int64_t rounded(std::int64_t x, std::int64_t d) { return (x >= 0 ? x + d / 2 : x - d / 2) / d; }
// x / d truncated toward zero.
std::int64_t truncated(std::int64_t x, std::int64_t d) { return x / d; }

// The bounds must themselves fit 16 bits, since the cast follows the clamp.
std::int16_t clamp16(std::int64_t x, std::int64_t lo, std::int64_t hi) {
    return static_cast<std::int16_t>(std::clamp(x, lo, hi));
}

// Widening before negation keeps the smallest 32-bit value valid. Each square is at most 2^62, so
// the sum of three fits the unsigned 64-bit type but could exceed a signed one.
std::int64_t speed_mm_per_s(const zorv_protocol::FixedVec3& v) {
    auto square = [](std::int32_t c) {
        const std::uint64_t magnitude = static_cast<std::uint64_t>(c < 0 ? -static_cast<std::int64_t>(c) : c);
        return magnitude * magnitude;
    };
    const std::uint64_t sum = square(v.x) + square(v.y) + square(v.z);
    return static_cast<std::int64_t>(std::sqrt(static_cast<double>(sum)));
}

}  // namespace

AutopilotResult apply_autopilot_assist(const zorv_protocol::FlightControlInput& controls, AutopilotState& autopilot,
                                       const zorv_protocol::AircraftSnapshot& aircraft) {
    // Tested before the stick, so that manual flying with the mode off raises no override flag.
    if (autopilot.mode == AutopilotMode::off) return {controls, false};
    if (controls.pitch != 0 || controls.roll != 0 || controls.yaw != 0) {
        autopilot.mode = AutopilotMode::off;
        return {controls, true};
    }
    const std::int64_t speed = speed_mm_per_s(aircraft.linear_velocity);
    // Below 30 m/s the nose-up command is held to 3 instead of 12; nose-down keeps its full range.
    const std::int64_t pitch_up_limit = speed < 30'000 ? 3 : 12;
    const std::int64_t pitch_rate = aircraft.angular_velocity.pitch;
    const std::int64_t roll_rate = aircraft.angular_velocity.roll;
    const std::int64_t roll_angle = aircraft.attitude.roll;

    std::int64_t p = 0;
    if (autopilot.mode == AutopilotMode::climb) {
        const std::int64_t base = aircraft.aircraft_type == zorv_protocol::AircraftType::launch ? 32'200 : 33'600;
        // Pitch holds the speed: at 8000 mm/s above base the first term is 2, nose up, and below
        // base it turns negative. The pitch rate is subtracted as damping.
        p = rounded(speed - base, 4000) - truncated(pitch_rate, 4000);
    } else {
        const std::int64_t climb_needed = std::int64_t{autopilot.altitude_target_mm} - aircraft.position.z;
        // A fifth of the height error becomes the wanted climb rate, up to 8 m/s. At 10 m too low
        // and no vertical speed that is 2000 mm/s, and the pitch term is 2.
        const std::int64_t dv = std::clamp<std::int64_t>(truncated(climb_needed, 5), -8000, 8000);
        p = rounded(dv - aircraft.linear_velocity.z, 1200) - truncated(pitch_rate, 4000);
    }

    zorv_protocol::FlightControlInput out = controls;
    out.pitch = clamp16(p, -12, pitch_up_limit);
    if (autopilot.mode == AutopilotMode::orbit) {
        // Settles at a roll of -22'000: from wings level the first term is -7, and it reaches zero
        // at that bank.
        out.roll = clamp16(rounded(-(roll_angle + 22'000), 3000) - truncated(roll_rate, 6000), -18, 18);
        out.yaw = 3;
    } else {
        // Brings the heading error to the shorter way round: target 10'000 and yaw 350'000 give
        // -340'000, then 20'000. The bank for that is 15'556, reached at negative roll, and the
        // limit of 35'000 applies from an error of 45'000.
        std::int64_t e = (std::int64_t{autopilot.heading_target_mdeg} - aircraft.attitude.yaw) % 360'000;
        if (e < 0) e += 360'000;
        if (e > 180'000) e -= 360'000;
        const std::int64_t bank = std::clamp<std::int64_t>(rounded(e * 35'000, 45'000), -35'000, 35'000);
        out.roll = clamp16(rounded(-(roll_angle + bank), 3000) - truncated(roll_rate, 6000), -18, 18);
        out.yaw = clamp16(rounded(e, 12'000), -6, 6);
    }
    return {out, false};
}

void cycle_autopilot(AutopilotState& autopilot, state::ClientState& state) {
    const zorv_protocol::AircraftSnapshot* aircraft = state.my_aircraft();
    if (aircraft == nullptr) {
        autopilot.mode = AutopilotMode::off;
        state.set_notice("spawn required before autopilot");
        return;
    }
    if (aircraft->status.fatal || aircraft->status.crashed) {
        autopilot.mode = AutopilotMode::off;
        state.set_notice("usable aircraft required before autopilot");
        return;
    }
    switch (autopilot.mode) {
        case AutopilotMode::off:
            autopilot.mode = AutopilotMode::level;
            state.set_notice("autopilot: level");
            break;
        case AutopilotMode::level:
            autopilot.mode = AutopilotMode::climb;
            state.set_notice("autopilot: climb - throttle up");
            break;
        case AutopilotMode::climb:
            autopilot.mode = AutopilotMode::orbit;
            state.set_notice("autopilot: orbit");
            break;
        case AutopilotMode::orbit:
            autopilot.mode = AutopilotMode::off;
            state.set_notice("autopilot off");
            return;
    }
    // Switching off returned above, so this runs on entering a mode. Each step recaptures both
    // targets, and a later mode holds the height or heading of that moment.
    autopilot.altitude_target_mm = aircraft->position.z;
    autopilot.heading_target_mdeg = aircraft->attitude.yaw;
}

}  // namespace zorv_client
