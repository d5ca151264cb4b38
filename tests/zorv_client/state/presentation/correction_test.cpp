// Correction smoothing of the predicted ownship: blend lengths, snaps,
// decisions on new acknowledgements, the drawn offset over the blend.
#include "zorv_client/state/presentation/correction.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/basics/unit_basis.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/presentation/prediction.hpp"

namespace zorv_client::state {
namespace {

using namespace std::chrono_literals;
using testing::join_and_fly;
using testing::make_state;
using zorv_protocol::AircraftSnapshot;
using Source = LocalOwnshipPresentationSource;

// The wanted length is the longer of the configured blend and a minimum picked by the error: 100
// ms from 1,500 mm or mdeg, 150 ms from 3,000. One measure is enough to reach a step, 2,999 still
// counts as the lower one, and a negative angle counts by its size. So 120 ms configured with a
// 1,600 mm error stays 120, while 50 ms becomes 100.
TEST(CorrectionBlend, Length) {
    const struct {
        std::int64_t config_ms;
        std::uint32_t error_mm;
        std::int32_t error_mdeg;
        std::int64_t want_ms;
    } cases[] = {
        {50, 0, 0, 50},         {50, 1'499, 1'499, 50}, {50, 1'500, 0, 100},   {50, 2'000, 0, 100},
        {50, 0, 1'500, 100},    {50, 2'999, 0, 100},    {50, 3'000, 0, 150},   {50, 0, -3'000, 150},
        {0, 1'600, 0, 100},     {400, 3'000, 0, 400},   {120, 1'600, 0, 120},  {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        LocalPredictionCorrectionConfig config;
        config.blend = std::chrono::milliseconds(c.config_ms);
        EXPECT_EQ(correction_blend_length(config, c.error_mm, c.error_mdeg), std::chrono::milliseconds(c.want_ms))
            << c.config_ms << " " << c.error_mm << " " << c.error_mdeg;
    }
}

TEST(CorrectionBlend, Remaining) {
    // The fields are set by position: the third is the start (1 s), the fourth the length (100
    // ms). Reordering the struct's members would change what this test feeds in.
    const CorrectionBlend blend{false, {}, 1s, 100ms, {}, {}};
    using Left = std::pair<Duration, Duration>;
    EXPECT_EQ(remaining_blend(blend, 1s + 30ms), Left(70ms, 100ms));
    // Half a second before the start the elapsed time would be -500 ms; unclamped, that would
    // leave 600 ms of a 100 ms blend and scale the offset up sixfold.
    EXPECT_EQ(remaining_blend(blend, 500ms), Left(100ms, 100ms));  // a start in the future: just started
    // The end is exclusive: once the elapsed time equals the length the result is empty, not a
    // pair with zero left.
    EXPECT_FALSE(remaining_blend(blend, 1s + 100ms));
}

TEST(CorrectionBlend, DeadReckoning) {
    // z starts 10 below the top of its type, so the 30,000 mm that its velocity adds must saturate
    // rather than wrap to a negative height.
    AircraftSnapshot t = testing::aircraft("a1", {1'000, 2'000, INT32_MAX - 10});
    t.linear_velocity = {-100'000, 33'333, 1'000'000};
    t.attitude = {0, 0, 179'000};
    t.angular_velocity = {0, 0, 90'000};
    t.orientation = zorv_protocol::AircraftOrientationBasis{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // Over 30 ms, x goes from 1,000 by -3,000 to -2,000. y gains 999.99 and the fraction is
    // dropped, giving 2,999. Yaw gains 2,700 on 179,000 and may pass 180 degrees.
    const AircraftSnapshot e = extrapolate_local_prediction_target(t, 30'000'999ns);  // 30,000 whole microseconds
    EXPECT_EQ(e.position, (zorv_protocol::FixedVec3{-2'000, 2'999, INT32_MAX}));
    EXPECT_EQ(e.attitude.yaw, 181'700);  // not wrapped
    // The basis is carried over as it is, not turned with the angular velocity; its made-up
    // numbers would show any recomputation.
    EXPECT_EQ(e.orientation, t.orientation);
    EXPECT_EQ(extrapolate_local_prediction_target(t, Duration{0}), t);
}

// The ownship "a1" at rest; the prediction target is the authoritative
// record itself while the queue is empty.
struct Harness {
    ClientState state = make_state();
    LocalPredictionCorrectionConfig config;
    Duration now = 10s;

    Harness() {
        join_and_fly(state);
        state.aircraft["a1"].position = {0, 0, 500'000};
        // Sub-tick smoothing would move the drawn pose between ticks. With it off, a frame draws
        // exactly the record, or the record plus the blend's offset.
        config.subtick_smoothing = false;
    }
    // Indexing the map adds a default aircraft when "a1" is absent, so a test that has cleared the
    // aircraft must not call this before its update.
    AircraftSnapshot& record() { return state.aircraft["a1"]; }
    // One frame `dt` after the previous one, the server having applied `seq`.
    const AircraftSnapshot& frame(std::uint32_t seq, Duration dt = 16ms) {
        // The clock and the acknowledged input are set before the update, because the update
        // compares that sequence with the last one to decide whether to act on an error. The
        // result refers to the state's own presented_ownship: the next frame overwrites it, and
        // there must be one, so tests that expect none call the update directly.
        now += dt;
        record().applied_input_seq = seq;
        state.update_local_predicted_aircraft_for_render_with_correction(now, config);
        return *state.presented_ownship;
    }
};

TEST(CorrectionSmoothing, BlendsSnapsOrIgnoresByTheError) {
    struct Case {
        const char* name;
        std::int64_t config_ms;
        std::int32_t dx;
        std::int32_t dyaw;
        std::int64_t blend_ms;  // 0: no blend
        bool snapped;
    };
    // Errors under both 1,500 minimums start no blend even with 50 ms configured. From 50,000 mm
    // or 45,000 mdeg, limits included, the ownship snaps instead of blending.
    const Case cases[] = {
        {"2 m", 50, 2'000, 0, 100, false},
        {"3 m", 50, 3'000, 0, 150, false},
        {"just below both minimums", 50, 1'499, 1'499, 0, false},
        {"1.6 m with no configured blend", 0, 1'600, 0, 100, false},
        {"3 m with a long configured blend", 400, 3'000, 0, 400, false},
        {"turn of 2 degrees", 50, 0, 2'000, 100, false},
        {"50 m", 50, 50'000, 0, 0, true},
        {"60 m", 50, 60'000, 0, 0, true},
        {"45 degrees", 50, 0, 45'000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.config.blend = std::chrono::milliseconds(c.config_ms);
        // A copy, since the second frame writes over the pose this one returns.
        const AircraftSnapshot before = h.frame(1);
        h.record().position.x += c.dx;
        h.record().attitude.yaw += c.dyaw;
        const AircraftSnapshot& drawn = h.frame(2);
        const LocalCorrectionStats& stats = h.state.correction_stats;
        EXPECT_EQ(stats.error_mm, static_cast<std::uint32_t>(c.dx));
        EXPECT_EQ(stats.error_attitude_mdeg, c.dyaw);
        EXPECT_EQ(stats.snapped, c.snapped ? 1u : 0u);
        EXPECT_EQ(stats.started, c.blend_ms > 0 ? 1u : 0u);
        // An ASSERT, because the checks below dereference the blend.
        ASSERT_EQ(h.state.correction_blend.has_value(), c.blend_ms > 0);
        if (c.blend_ms > 0) {
            EXPECT_EQ(h.state.correction_blend->duration, std::chrono::milliseconds(c.blend_ms));
            // The frame the blend starts draws the ownship where it was.
            EXPECT_EQ(drawn.position, before.position);
            EXPECT_EQ(drawn.attitude, before.attitude);
            EXPECT_TRUE(stats.active);
            EXPECT_EQ(stats.blend_ms, c.blend_ms);
            EXPECT_EQ(stats.remaining_ms, c.blend_ms);
            EXPECT_EQ(h.state.ownship_status.pose_source, Source::correction_smoothing);
        } else {
            // Without a blend the new record is drawn at once, whether the error was too small to
            // smooth or large enough to snap.
            EXPECT_EQ(drawn, h.record());
            EXPECT_FALSE(stats.active);
            EXPECT_EQ(h.state.ownship_status.pose_source, Source::fallback_authoritative);
        }
    }
}

TEST(CorrectionSmoothing, TheOffsetFadesLinearlyAndTheBlendEnds) {
    Harness h;
    h.frame(1);
    // The move is about 2,236 mm, which alone would give 100 ms; the roll error of 4,000 mdeg is
    // what makes the blend 150 ms.
    h.record().position = {2'000, -1'000, 500'000};
    h.record().attitude.roll = 4'000;
    h.frame(2);
    ASSERT_TRUE(h.state.correction_blend);
    // The offset is the old drawn pose minus the new target, so adding all of it to the target
    // gives back the old pose: 2,000 - 2,000 = 0 in x.
    EXPECT_EQ(h.state.correction_blend->position_offset, (zorv_protocol::FixedVec3{-2'000, 1'000, 0}));
    EXPECT_EQ(h.state.correction_blend->attitude_offset, (zorv_protocol::AttitudeMdeg{0, -4'000, 0}));
    EXPECT_FALSE(h.state.correction_blend->has_basis);

    // Halfway through the 150 ms blend (no new acknowledgement).
    const AircraftSnapshot half = h.frame(2, 75ms);
    // With 75 of 150 ms left, half of the offset is added to the record: x is 2,000 - 1,000, y is
    // -1,000 + 500, and roll is 4,000 - 2,000.
    EXPECT_EQ(half.position, (zorv_protocol::FixedVec3{1'000, -500, 500'000}));
    EXPECT_EQ(half.attitude.roll, 2'000);
    EXPECT_FALSE(half.orientation);  // drawn from its attitude
    // The length of the halved offset (-1,000, 500, 0) is 1,118.03 mm, kept as whole millimetres.
    EXPECT_EQ(h.state.correction_stats.offset_mm, 1'118u);
    EXPECT_EQ(h.state.correction_stats.offset_attitude_mdeg, 2'000u);
    EXPECT_EQ(h.state.correction_stats.remaining_ms, 75u);

    const AircraftSnapshot over = h.frame(2, 75ms);
    EXPECT_EQ(over, h.record());
    EXPECT_FALSE(h.state.correction_blend);
    EXPECT_FALSE(h.state.correction_stats.active);
    EXPECT_EQ(h.state.correction_stats.offset_mm, 0u);
}

TEST(CorrectionSmoothing, DecisionsOnlyOnANewAcknowledgement) {
    Harness h;
    h.frame(1);
    h.record().position.x += 3'000;
    h.frame(1);  // same acknowledgement: measured, not acted on
    EXPECT_FALSE(h.state.correction_blend);
    // blend_ms already shows the length that a 3,000 mm error would get, while error_mm and the
    // counters keep the values of the last decision. The drawn ownship simply follows the record.
    EXPECT_EQ(h.state.correction_stats.blend_ms, 150u);
    EXPECT_EQ(h.state.correction_stats.error_mm, 0u);
    EXPECT_EQ(h.state.correction_stats.started, 0u);
    EXPECT_EQ(*h.state.presented_ownship, h.record());
}

TEST(CorrectionSmoothing, ARunningBlendIsNeverRestarted) {
    Harness h;
    h.frame(1);
    h.record().position.x += 2'000;
    h.frame(2);
    // Copied out, so that the comparison after the next frame is against the blend as it started,
    // with its start, length and offsets.
    const CorrectionBlend first = *h.state.correction_blend;
    h.record().position.x += 3'000;
    h.frame(3);
    EXPECT_EQ(*h.state.correction_blend, first);
    EXPECT_EQ(h.state.correction_stats.started, 1u);
    // The error is measured from the last target (x 2,000) to the new one (5,000), not from the
    // drawn pose. It is still recorded while a blend runs.
    EXPECT_EQ(h.state.correction_stats.error_mm, 3'000u);
}

TEST(CorrectionSmoothing, YawOffsetAcrossNorth) {
    Harness h;
    h.record().attitude.yaw = 1'000;
    h.frame(1);
    h.record().attitude.yaw = 359'000;
    h.frame(2);
    ASSERT_TRUE(h.state.correction_blend);
    // The plain difference, 1,000 - 359,000, is -358,000; taken the short way round it is 2,000.
    // Unwrapped, it would pass the 45,000 mdeg limit and snap.
    EXPECT_EQ(h.state.correction_blend->attitude_offset.yaw, 2'000);
    EXPECT_EQ(h.state.correction_stats.error_attitude_mdeg, 2'000);
    EXPECT_EQ(h.state.correction_blend->duration, 100ms);
}

TEST(CorrectionSmoothing, NothingIsBlendedAcrossALifeChange) {
    // A respawn or another aircraft snaps; a fatal or crashed ownship drops
    // the whole correction state.
    Harness spawn;
    spawn.frame(1);
    spawn.record().position.x += 2'000;
    // The 2 m move would normally blend; the change of is_spawned alone turns it into a snap.
    spawn.record().is_spawned = false;
    spawn.frame(2);
    EXPECT_FALSE(spawn.state.correction_blend);
    EXPECT_EQ(spawn.state.correction_stats.snapped, 1u);

    Harness other;
    other.frame(1);
    // The second aircraft has the same pose as the first, so the position error is zero and the
    // snap comes from the changed aircraft id.
    other.state.aircraft["a2"] = other.record();
    other.state.aircraft["a2"].aircraft_id = "a2";
    other.state.members["p1"].aircraft_id = "a2";
    other.now += 16ms;
    other.state.aircraft["a2"].applied_input_seq = 5;
    // Called directly because frame() would write its acknowledgement to "a1", which is no longer
    // the ownship.
    other.state.update_local_predicted_aircraft_for_render_with_correction(other.now, other.config);
    EXPECT_EQ(other.state.correction_stats.snapped, 1u);
    EXPECT_FALSE(other.state.correction_blend);

    for (const bool fatal : {true, false}) {
        Harness h;
        h.frame(1);
        h.record().position.x += 2'000;
        h.frame(2);
        ASSERT_TRUE(h.state.correction_blend);
        (fatal ? h.record().status.fatal : h.record().status.crashed) = true;
        h.now += 16ms;
        // There is no presented ownship after this update, so frame(), which dereferences it,
        // cannot be used here.
        h.state.update_local_predicted_aircraft_for_render_with_correction(h.now, h.config);
        EXPECT_FALSE(h.state.correction_blend);
        EXPECT_FALSE(h.state.last_correction_target);
        EXPECT_FALSE(h.state.presented_ownship);
        // The counters are reset too, including the one blend started above.
        EXPECT_EQ(h.state.correction_stats, LocalCorrectionStats{});
        EXPECT_EQ(h.state.ownship_status.pose_source, Source::fallback_authoritative);
    }

    Harness gone;
    gone.frame(1);
    gone.state.aircraft.clear();
    gone.state.update_local_predicted_aircraft_for_render_with_correction(gone.now + 16ms, gone.config);
    // With no record at all the source differs from the fatal and crashed cases, where a record is
    // still there to fall back on.
    EXPECT_EQ(gone.state.ownship_status.pose_source, Source::authoritative_no_prediction);
}

TEST(CorrectionSmoothing, BasesAreFadedWhenBothEndsCarryOne) {
    Harness h;
    constexpr std::int32_t M = 1'000'000;
    // Basis components are in millionths. This one matches the zero attitude, as the error of
    // exactly 4,000 mdeg to the next basis shows.
    h.record().orientation = zorv_protocol::AircraftOrientationBasis{{0, -M, 0}, {M, 0, 0}, {0, 0, M}};
    h.frame(1);
    // The server turns the ownship by 4 degrees of yaw.
    h.record().attitude.yaw = 4'000;
    // Rebuilt after the yaw is set, so that attitude and basis describe the same turn.
    h.record().orientation = zorv_protocol::orientation_basis(h.record().attitude);
    const AircraftSnapshot start = h.frame(2);
    ASSERT_TRUE(h.state.correction_blend);
    EXPECT_TRUE(h.state.correction_blend->has_basis);
    EXPECT_EQ(h.state.correction_stats.error_attitude_mdeg, 4'000);
    ASSERT_TRUE(start.orientation);
    EXPECT_EQ(start.attitude.yaw, 0);
    const AircraftSnapshot half = h.frame(2, 75ms);
    // A turn of 4,000 mdeg gets a 150 ms blend, so 75 ms is halfway. The tolerance of 1 mdeg
    // covers rounding on the way through the fixed-point basis.
    EXPECT_NEAR(half.attitude.yaw, 2'000, 1);
    EXPECT_EQ(half.attitude, attitude_from_basis(*half.orientation));
}

TEST(CorrectionSmoothing, EchoedPredictionsGiveNoCorrections) {
    // A server that applies exactly the inputs the client sent, one per
    // tick, three in flight: each new prediction lands where the last one
    // has dead-reckoned to, and nothing is blended or snapped.
    ClientState s = make_state();
    join_and_fly(s);
    // Kept unchanged through the loop: each server state is replayed from here, not from the
    // previous server state.
    AircraftSnapshot start = s.aircraft["a1"];
    start.position = {0, 0, 400'000};
    start.height_above_ground_mm = 400'000;
    start.linear_velocity = {90'000, 0, 0};
    start.ignition_on = true;
    start.engine_spool_power_milli = 700;
    start.fuel_remaining_milli = 800'000;
    s.aircraft["a1"] = start;
    std::deque<PendingLocalInput> sent;
    LocalPredictionCorrectionConfig config;
    Duration now = 5s;
    for (std::uint32_t seq = 1; seq <= 40; ++seq) {
        zorv_protocol::FlightControlInput c;
        c.throttle = 180;
        // The pitch input reverses at 20, so the run also covers a change that dead reckoning from
        // the last target cannot foresee.
        c.pitch = static_cast<std::int16_t>(seq < 20 ? 300 : -300);
        sent.push_back({"a1", seq, c});
        s.record_local_control_sent(seq, "a1", c);
        if (seq > 3) {
            // At seq 4 the server has applied input 1, and at seq 40 inputs 1 to 37, which leaves
            // three unacknowledged each time. The replay uses the client's own prediction
            // function, so both sides compute the same motion.
            std::deque<PendingLocalInput> applied(sent.begin(), sent.begin() + (seq - 3));
            s.aircraft["a1"] = *predict_pending_inputs(start, applied, s.world.flight_tuning_mode);
            s.aircraft["a1"].applied_input_seq = seq - 3;
            s.tick = seq - 3;
        }
        now += 16'666'666ns;
        s.update_local_predicted_aircraft_for_render_with_correction(now, config);
        EXPECT_LE(s.correction_stats.error_mm, 1u) << seq;
        // Some attitude error is allowed, but it must stay below the 1,500 mdeg at which a blend
        // would start.
        EXPECT_LT(s.correction_stats.error_attitude_mdeg, 1'500) << seq;
    }
    EXPECT_EQ(s.correction_stats.started, 0u);
    EXPECT_EQ(s.correction_stats.snapped, 0u);
    EXPECT_EQ(s.ownship_status.pose_source, Source::predicted_sent_inputs);
}

TEST(CorrectionSmoothing, SubTickSmoothingDrawsBetweenTicks) {
    Harness h;
    h.config.subtick_smoothing = true;
    h.record().linear_velocity = {60'000, 0, 0};
    h.frame(1);
    // The same acknowledgement 10 ms later: 60,000 mm/s moves the drawn ownship 600 mm on from the
    // anchor, though the record has not changed.
    const AircraftSnapshot later = h.frame(1, 10ms);
    EXPECT_EQ(later.position.x, 600);
    EXPECT_EQ(h.state.ownship_status.subtick_eff_age_us, 10'000u);
    // Switched off, the anchor goes.
    h.config.subtick_smoothing = false;
    h.frame(1);
    EXPECT_FALSE(h.state.ownship_subtick_smoother.anchor);
}

}  // namespace
}  // namespace zorv_client::state
