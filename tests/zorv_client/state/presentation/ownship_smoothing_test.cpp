// The sub-tick smoother, the taper of its extrapolation age and the
// free-running tail.
#include "zorv_client/state/presentation/ownship_smoothing.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/basics/unit_basis.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using namespace std::chrono_literals;
using testing::join_and_fly;
using testing::make_state;
using zorv_protocol::AircraftSnapshot;
using Source = LocalOwnshipPresentationSource;

// Up to 33 ms the age passes through unchanged. Beyond that only 17 ms more can be gained, and
// ever more slowly: 40 ms gives 33 + 17 (1 - exp(-7/17)), about 38.74 ms. Even an hour ends 1 ns
// short of 50 ms, so a target that stops changing can't be carried on without limit.
TEST(TaperedExtrapolationAge, FollowsTheAgeThenClosesInOn50Ms) {
    const struct {
        std::int64_t age_ns;
        std::int64_t want_ns;
    } cases[] = {
        {0, 0},
        {16'666'666, 16'666'666},
        {33'000'000, 33'000'000},
        {33'000'001, 33'000'001},
        // 0.033 + 0.017 (1 - exp(-(a - 0.033) / 0.017)), to the nanosecond.
        {40'000'000, 38'737'838},
        {50'000'000, 43'746'050},
        {100'000'000, 49'669'769},
        {999'999'999, 49'999'999},
        {1'000'000'000, 49'999'999},
        {3'600'000'000'000, 49'999'999},
    };
    for (const auto& c : cases) EXPECT_EQ(tapered_extrapolation_age(Duration{c.age_ns}).count(), c.want_ns) << c.age_ns;
    // Monotonic between the two ends.
    Duration previous{0};
    // Starts below the 33 ms knee and runs past one second, with a step that is no round number,
    // so the samples fall between the table's ages.
    for (std::int64_t ns = 30'000'000; ns <= 1'100'000'000; ns += 997'001) {
        const Duration e = tapered_extrapolation_age(Duration{ns});
        // Equality has to be allowed, because the flat end returns the same 49,999,999 ns for many
        // ages in a row.
        EXPECT_GE(e, previous) << ns;
        EXPECT_LT(e.count(), 50'000'000) << ns;
        previous = e;
    }
}

// A level aircraft at the origin flying +x at 60 m/s, turning at 30 deg/s.
AircraftSnapshot target_at(std::int32_t x, std::int32_t vx = 60'000) {
    AircraftSnapshot t = testing::aircraft("a1", {x, 0, 100'000});
    // In mm/s, so 60,000 moves the aircraft 60 mm in each millisecond.
    t.linear_velocity = {vx, 0, 0};
    // In thousandths of a degree per second: 10 ms turns the yaw by 300.
    t.angular_velocity = {0, 0, 30'000};
    return t;
}

// With no anchor there is nothing to continue from, so the target comes back field for field. The
// call still records time, tick and basis, which the next call dead-reckons from.
TEST(SubTickSmoother, FirstTargetAnchorsAndIsDrawnAsItIs) {
    LocalOwnshipSubTickSmoother s;
    const AircraftSnapshot t = target_at(0);
    EXPECT_EQ(s.visual_target(1s, t, 10), t);
    ASSERT_TRUE(s.anchor);
    EXPECT_EQ(s.anchor->anchored_at, 1s);
    EXPECT_EQ(s.anchor->tick, 10u);
    EXPECT_EQ(s.anchor->basis, t.orientation_basis());
}

TEST(SubTickSmoother, UnchangedTargetIsDeadReckonedFromTheAnchor) {
    LocalOwnshipSubTickSmoother s;
    const AircraftSnapshot t = target_at(0);
    s.visual_target(1s, t, 10);
    const AircraftSnapshot v = s.visual_target(1s + 10ms, t, 10);
    EXPECT_EQ(s.eff_age_us, 10'000u);
    // 60,000 mm/s over 10 ms is 600 mm.
    EXPECT_EQ(v.position, (zorv_protocol::FixedVec3{600, 0, 100'000}));
    ASSERT_TRUE(v.orientation);
    // The attitude is read back from the turned basis, so the two ways of stating the orientation
    // can't drift apart.
    EXPECT_EQ(v.attitude, attitude_from_basis(*v.orientation));
    EXPECT_EQ(v.attitude.yaw, 300);
    EXPECT_EQ(v.linear_velocity, t.linear_velocity);
    // Same tick and same target: the anchor stays where it was, and only the age grows.
    EXPECT_FALSE(s.reanchored);
    // Long after the anchor the age is tapered below 50 ms.
    const AircraftSnapshot late = s.visual_target(2s, t, 10);
    EXPECT_EQ(s.eff_age_us, 49'999u);
    // 60,000 mm/s over 49,999 whole microseconds is 2,999.94 mm, truncated to 2,999.
    EXPECT_EQ(late.position.x, 2'999);
}

// Anchoring each new tick at the time it was noticed would turn frame jitter into uneven motion.
// The anchor time therefore advances by tick lengths, and falls back to now when the tick goes
// down or the result would lie ahead of now.
TEST(SubTickSmoother, ANewTickKeepsThePhaseWithinTheTick) {
    LocalOwnshipSubTickSmoother s;
    s.visual_target(1s, target_at(0), 10);
    // The next predicted tick is reached 5 ms late: the anchor moves on by
    // exactly one tick and the sample is already 5 ms old.
    const Duration now = 1s + 16'666'666ns + 5ms;
    s.visual_target(now, target_at(1'000), 11);
    EXPECT_EQ(s.anchor->anchored_at, 1s + 16'666'666ns);
    EXPECT_EQ(s.anchor->tick, 11u);
    EXPECT_EQ(s.eff_age_us, 5'000u);
    EXPECT_TRUE(s.reanchored);
    // Where the old anchor would have drawn it (21,666 whole microseconds
    // at 60 m/s: 1,299 mm) against the new target at 1,000 mm.
    EXPECT_EQ(s.residual_mm, 299u);

    // An acknowledgement lowers the predicted tick: the anchor time is now.
    s.visual_target(now + 2ms, target_at(2'000), 9);
    EXPECT_EQ(s.anchor->anchored_at, now + 2ms);
    EXPECT_EQ(s.eff_age_us, 0u);

    // A tick reached early never anchors in the future.
    s.visual_target(now + 3ms, target_at(3'000), 10);
    // One tick after the previous anchor would be now + 2 ms + 16.67 ms, later than this call. It
    // is limited to the call's own time, as the age would otherwise be negative.
    EXPECT_EQ(s.anchor->anchored_at, now + 3ms);
}

// A change of life or of aircraft breaks the continuity of the motion. The new target is drawn as
// it is, anchored at now, and the jump isn't reported as a smoothing residual.
TEST(SubTickSmoother, ARespawnReanchorsWithoutResidual) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(AircraftSnapshot&);
    } cases[] = {
        {"spawn", [](AircraftSnapshot& t) { t.is_spawned = false; }},
        {"fatal", [](AircraftSnapshot& t) { t.status.fatal = true; }},
        {"crash", [](AircraftSnapshot& t) { t.status.crashed = true; }},
        {"another aircraft", [](AircraftSnapshot& t) { t.aircraft_id = "a2"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalOwnshipSubTickSmoother s;
        s.visual_target(1s, target_at(0), 10);
        // 50 m away from the first target, so a residual of 0 means the comparison was skipped and
        // not that the poses were close.
        AircraftSnapshot next = target_at(50'000);
        c.change(next);
        EXPECT_EQ(s.visual_target(1s + 20ms, next, 11), next);
        EXPECT_FALSE(s.reanchored);
        EXPECT_EQ(s.residual_mm, 0u);
        EXPECT_EQ(s.residual_mdeg, 0u);
        // Keeping the phase would have given 1 s + 16.67 ms, one tick after the first anchor.
        EXPECT_EQ(s.anchor->anchored_at, 1s + 20ms);
    }
}

// The tick is the same but the velocity differs. The smoother moves its anchor to the pose it
// would have drawn at this moment and goes on from there with the new velocity, so the picture
// doesn't jump back to the target's x of 0.
TEST(SubTickSmoother, NewVelocitiesContinueFromTheOldAnchor) {
    LocalOwnshipSubTickSmoother s;
    s.visual_target(1s, target_at(0), 10);
    const AircraftSnapshot faster = target_at(0, 90'000);
    const AircraftSnapshot v = s.visual_target(1s + 10ms, faster, 10);
    // The old anchor's pose at now: 600 mm on, turned 0.3 degrees.
    EXPECT_EQ(v.position.x, 600);
    EXPECT_EQ(v.attitude.yaw, 300);
    EXPECT_EQ(v.linear_velocity, faster.linear_velocity);
    EXPECT_EQ(s.eff_age_us, 0u);
    EXPECT_TRUE(s.reanchored);
    // The distance between the continued pose at 600 mm and the new target at 0. The 300 below is
    // the same difference in yaw.
    EXPECT_EQ(s.residual_mm, 600u);
    EXPECT_EQ(s.residual_mdeg, 300u);
    EXPECT_EQ(s.anchor->origin.position.x, 600);
    // The received target is kept apart from the origin: its x is 0 while the origin's is 600.
    EXPECT_EQ(s.anchor->target, faster);
}

// ----------------------------------------------------------- free-running tail

ClientState flying() {
    ClientState s = make_state();
    join_and_fly(s);
    AircraftSnapshot& a = s.aircraft["a1"];
    // Position and height above ground agree at 300 m, which puts the ground at 0, far below
    // anything a few ticks of flight can reach.
    a.position = {0, 0, 300'000};
    a.height_above_ground_mm = 300'000;
    a.linear_velocity = {100'000, 0, 0};
    a.ignition_on = true;
    a.engine_spool_power_milli = 700;
    a.fuel_remaining_milli = 800'000;
    return s;
}

zorv_protocol::FlightControlInput throttle() {
    zorv_protocol::FlightControlInput c;
    c.throttle = 200;
    return c;
}

// The lead is cut to the maximum first and then rounded up to whole ticks of 16,666,666 ns. One
// nanosecond more than a tick costs a second step, and 50 ms costs four, since three ticks are 2
// ns short of it.
TEST(FreeRunningTail, StepsAndCapping) {
    const struct {
        Duration lead;
        Duration max;
        std::uint32_t steps;
        bool capped;
        // Whole milliseconds of the lead after the cut, rounded down: 16.67 ms reads 16, and 80 ms
        // cut to 50 reads 50.
        std::uint32_t lead_ms;
        Source source;
    } cases[] = {
        {16'666'666ns, 50ms, 1, false, 16, Source::predicted_current_input_tail},
        {16'666'667ns, 50ms, 2, false, 16, Source::predicted_current_input_tail},
        {50ms, 50ms, 4, false, 50, Source::predicted_current_input_tail},
        {80ms, 50ms, 4, true, 50, Source::tail_capped},
        {5ms, 0ms, 0, true, 0, Source::tail_capped},
        {0ms, 50ms, 0, false, 0, Source::fallback_authoritative},  // the source stays the prediction's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lead.count());
        ClientState s = flying();
        // Has to come before the tail, which runs on from what this call leaves behind and keeps
        // its source when no step is taken.
        s.update_local_predicted_aircraft_for_render();  // empty queue: the authoritative record is the base
        s.update_free_running_ownship_presentation_tail(c.lead, throttle(), c.max);
        EXPECT_EQ(s.ownship_status.tail_steps, c.steps);
        EXPECT_EQ(s.ownship_status.tail_capped, c.capped);
        EXPECT_EQ(s.ownship_status.tail_lead_ms, c.lead_ms);
        EXPECT_EQ(s.ownship_status.pose_source, c.source);
        EXPECT_TRUE(s.ownship_status.free_running_ownship);
        // The empty queue left nothing presented, so a pose can only come from a step of the tail.
        EXPECT_EQ(s.presented_ownship.has_value(), c.steps > 0);
        if (c.steps > 0) {
            // About 1,667 mm per tick at 100 m/s.
            const std::int32_t moved = s.presented_ownship->position.x;
            // The simulation applies forces in every step, so the distance is near the
            // constant-speed value but not equal to it.
            EXPECT_NEAR(moved, 1'667 * static_cast<std::int32_t>(c.steps), 150);
        }
    }
}

// The tail is added to the replayed pose and not to the authoritative record: a lead of 20 ms is
// two more ticks beyond the three queued inputs.
TEST(FreeRunningTail, RunsOnFromThisFramesPrediction) {
    ClientState s = flying();
    for (std::uint32_t seq = 1; seq <= 3; ++seq) s.record_local_control_sent(seq, "a1", throttle());
    s.update_local_predicted_aircraft_for_render();
    const std::int32_t predicted = s.presented_ownship->position.x;
    s.update_free_running_ownship_presentation_tail(20ms, throttle(), 50ms);
    EXPECT_NEAR(s.presented_ownship->position.x - predicted, 2 * 1'667, 150);
}

// The status is filled in even if no pose can be drawn. Without an aircraft the lead and the cap
// are reported with 0 steps. A crashed one still reports the two steps that 20 ms asks for, but
// nothing is presented and the source is left alone.
TEST(FreeRunningTail, WithoutABaseOrWithADeadOne) {
    ClientState none = make_state();
    none.update_free_running_ownship_presentation_tail(80ms, throttle(), 50ms);
    EXPECT_EQ(none.ownship_status.pose_source, Source::fallback_authoritative);
    EXPECT_EQ(none.ownship_status.tail_steps, 0u);
    EXPECT_EQ(none.ownship_status.tail_lead_ms, 50u);
    EXPECT_TRUE(none.ownship_status.tail_capped);
    EXPECT_TRUE(none.ownship_status.free_running_ownship);

    ClientState dead = flying();
    dead.aircraft["a1"].status.crashed = true;
    // Set by hand to a value the tail doesn't write, so the check below shows that it wasn't
    // touched.
    dead.ownship_status.pose_source = Source::predicted_sent_inputs;
    dead.update_free_running_ownship_presentation_tail(20ms, throttle(), 50ms);
    EXPECT_FALSE(dead.presented_ownship);
    EXPECT_EQ(dead.ownship_status.pose_source, Source::predicted_sent_inputs);
    EXPECT_EQ(dead.ownship_status.tail_steps, 2u);
}

}  // namespace
}  // namespace zorv_client::state
