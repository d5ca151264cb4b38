/*
 * Checks how the autopilot turns height, heading and attitude errors into stick values. One test
 * runs single frames through apply_autopilot_assist from a table, with a fresh AutopilotState per
 * row so nothing carries over. Another feeds steering input and expects the mode to drop to off.
 * The last steps cycle_autopilot on one shared client state, where each step depends on the mode
 * the previous one left. Heights are in millimetres, speeds in mm/s and angles in thousandths of a
 * degree.
 */
#include "zorv_client/shell/autopilot.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client {
namespace {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::FlightControlInput;
using M = AutopilotMode;

// The defaults are level flight at 100 m and 40 m/s, so a row names just what differs. Designated
// initializers must follow declaration order, so reordering these fields breaks rows that set
// several.
struct Flight {
    std::int32_t z = 100'000;
    std::int32_t vx = 40'000;
    std::int32_t vz = 0;
    std::int32_t yaw = 0;
    std::int32_t roll = 0;
    std::int32_t pitch_rate = 0;
    std::int32_t roll_rate = 0;
    zorv_protocol::AircraftType type = zorv_protocol::AircraftType::family_b;
};

AircraftSnapshot aircraft_of(const Flight& f) {
    AircraftSnapshot a = state::testing::aircraft("a1", {0, 0, f.z});
    a.linear_velocity = {f.vx, 0, f.vz};
    a.attitude.yaw = f.yaw;
    a.attitude.roll = f.roll;
    a.angular_velocity.pitch = f.pitch_rate;
    a.angular_velocity.roll = f.roll_rate;
    a.aircraft_type = f.type;
    return a;
}

TEST(Autopilot, ControlLaw) {
    struct Case {
        const char* name;
        M mode;
        std::int32_t altitude_target;
        std::int32_t heading_target;
        Flight flight;
        std::int16_t pitch, roll, yaw;
    };
    // The heading error is target minus yaw, wrapped by a full turn to lie above -180000 and up to
    // 180000. Target 180001 at yaw 360002 gives -180001, and adding 360000 makes 179999, hence
    // roll -12 and yaw 6; at yaw 0 the error 180001 becomes -179999 and both signs flip. Climb
    // holds pitch 2 even with the target 100 m below, so it does not chase the altitude target.
    const Case cases[] = {
        {"level on target, climbing 100 mm/s", M::level, 100'000, 0, {.vz = 100}, 0, 0, 0},
        {"level 10 m low", M::level, 110'000, 0, {}, 2, 0, 0},
        {"level far below: pitch up limited to 12", M::level, 900'000, 0, {}, 7, 0, 0},
        {"slow and far below: limit 3", M::level, 900'000, 0, {.vx = 29'999}, 3, 0, 0},
        {"30000 mm/s allows more", M::level, 900'000, 0, {.vx = 30'000, .vz = -8000}, 12, 0, 0},
        {"far above: pitch down at most -12", M::level, 0, 0, {.vz = 8000}, -12, 0, 0},
        {"pitch rate damps", M::level, 110'000, 0, {.pitch_rate = 8000}, 0, 0, 0},
        {"climb in a launch aircraft", M::climb, 0, 0, {.type = zorv_protocol::AircraftType::launch}, 2, 0, 0},
        {"climb in another type", M::climb, 0, 0, {}, 2, 0, 0},
        {"heading error 180000 stays positive", M::level, 100'000, 180'000, {}, 0, -12, 6},
        {"heading error -190000 becomes +170000", M::level, 100'000, -190'000, {}, 0, -12, 6},
        {"heading error -180001 is +179999", M::level, 100'000, 180'001, {.yaw = 360'002}, 0, -12, 6},
        {"heading error 180001 turns the other way", M::level, 100'000, 180'001, {}, 0, 12, -6},
        {"small heading error", M::level, 100'000, 9'000, {}, 0, -2, 1},
        {"heading to the left", M::climb, 100'000, 350'000, {}, 2, 3, -1},
        {"bank already held", M::level, 100'000, 9'000, {.roll = -7'000}, 0, 0, 1},
        {"roll rate damps", M::level, 100'000, 0, {.roll_rate = 60'000}, 0, -10, 0},
        {"orbit", M::orbit, 100'000, 123'456, {}, 0, -7, 3},
        {"orbit at its bank", M::orbit, 100'000, 0, {.roll = -22'000}, 0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Heading comes first here while the rows list altitude first; both are plain integers, so
        // a swap would still compile.
        AutopilotState autopilot{c.heading_target, c.altitude_target, c.mode};
        // Throttle, fire and ignition must neither count as stick input nor be altered by the
        // assist.
        FlightControlInput in{.throttle = 77, .fire_primary = true, .toggle_ignition = true};
        auto out = apply_autopilot_assist(in, autopilot, aircraft_of(c.flight));
        EXPECT_FALSE(out.manual_override);
        EXPECT_EQ(autopilot.mode, c.mode);
        EXPECT_EQ(out.controls.pitch, c.pitch);
        EXPECT_EQ(out.controls.roll, c.roll);
        EXPECT_EQ(out.controls.yaw, c.yaw);
        EXPECT_EQ(out.controls.throttle, 77);
        EXPECT_TRUE(out.controls.fire_primary && out.controls.toggle_ignition);
    }
}

TEST(Autopilot, StickInputTurnsItOffAndPassesThrough) {
    // A deflection of 1 on a single axis is already enough to override.
    const FlightControlInput steering[] = {{.pitch = 1}, {.roll = -24}, {.yaw = 24}};
    for (const auto& in : steering) {
        AutopilotState autopilot{0, 0, M::orbit};
        auto out = apply_autopilot_assist(in, autopilot, aircraft_of({}));
        EXPECT_TRUE(out.manual_override);
        EXPECT_EQ(out.controls, in);
        EXPECT_EQ(autopilot.mode, M::off);
        // Off: passes through without an override.
        auto again = apply_autopilot_assist(in, autopilot, aircraft_of({}));
        EXPECT_FALSE(again.manual_override);
        EXPECT_EQ(again.controls, in);
    }
}

TEST(Autopilot, KeyCyclesModesWithNotices) {
    using namespace state::testing;
    state::ClientState s = make_state();
    AutopilotState autopilot;
    cycle_autopilot(autopilot, s);
    EXPECT_EQ(s.notice, "spawn required before autopilot");
    EXPECT_EQ(autopilot.mode, M::off);

    join_and_fly(s);
    s.aircraft["a1"].position.z = 5000;
    s.aircraft["a1"].attitude.yaw = 90'000;
    const std::pair<M, const char*> steps[] = {{M::level, "autopilot: level"},
                                               {M::climb, "autopilot: climb - throttle up"},
                                               {M::orbit, "autopilot: orbit"},
                                               {M::off, "autopilot off"}};
    // Traced through the steps: 5000 at level, 6000 at climb, 7000 at orbit. At off the aircraft
    // is at 8000, yet the target stays 7000.
    std::int32_t engaged_at = 0;
    for (const auto& [mode, notice] : steps) {
        cycle_autopilot(autopilot, s);
        EXPECT_EQ(autopilot.mode, mode);
        EXPECT_EQ(s.notice, notice);
        // Each engagement captures the height then; switching off keeps it.
        if (mode != M::off) engaged_at = s.aircraft["a1"].position.z;
        EXPECT_EQ(autopilot.altitude_target_mm, engaged_at);
        EXPECT_EQ(autopilot.heading_target_mdeg, 90'000);
        s.aircraft["a1"].position.z += 1000;
    }
    EXPECT_EQ(autopilot.altitude_target_mm, 7000);

    // The loop ended at off, so the mode is set by hand. Normal cycling from climb would give
    // orbit, which makes a forced off distinguishable.
    autopilot.mode = M::climb;
    s.aircraft["a1"].status.crashed = true;
    cycle_autopilot(autopilot, s);
    EXPECT_EQ(s.notice, "usable aircraft required before autopilot");
    EXPECT_EQ(autopilot.mode, M::off);
}

}  // namespace
}  // namespace zorv_client
