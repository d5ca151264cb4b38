// The ownship presentation status, the local visual smoother used with
// prediction off, and the choice of the ownship step of a frame.
#include <gtest/gtest.h>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/model/ownship_frame.hpp"

namespace zorv_client::state {
namespace {

using namespace std::chrono_literals;
using presentation::LocalAircraftVisualSmoother;
using testing::join_and_fly;
using testing::make_state;
using zorv_protocol::AircraftSnapshot;
using Source = LocalOwnshipPresentationSource;

// Reports a frame without a tail: no lead, no steps and both flags off. Each call also becomes the
// pose that the next one is compared with, so the number and order of calls matter in the tests
// below.
void refresh(ClientState& s) { s.refresh_local_ownship_presentation_status(Source::fallback_authoritative, false, 0ns, 0, false); }

// The counter grows by one for each refresh that draws the same pose as the one before. It goes
// back to 0 on a move, a turn, an appearance or a change of aircraft.
TEST(OwnshipStatus, FramesSincePoseChanged) {
    ClientState s = make_state();
    refresh(s);
    refresh(s);
    EXPECT_EQ(s.ownship_status.frames_since_pose_changed, 2u);  // nothing drawn twice counts as still
    join_and_fly(s);
    refresh(s);
    EXPECT_EQ(s.ownship_status.frames_since_pose_changed, 0u);  // appeared
    refresh(s);
    refresh(s);
    EXPECT_EQ(s.ownship_status.frames_since_pose_changed, 2u);
    // A 3-4-5 triangle: 3 m and 4 m along the axes make a distance of 5 m.
    s.aircraft["a1"].position.x += 3'000;
    s.aircraft["a1"].position.y += 4'000;
    refresh(s);
    EXPECT_EQ(s.ownship_status.frames_since_pose_changed, 0u);
    EXPECT_EQ(s.ownship_status.visual_delta_pos_mm, 5'000u);
    // From 0 to 359 degrees is one degree the short way round, so both deltas read 1,000 and not
    // 359,000.
    s.aircraft["a1"].attitude.yaw = 359'000;
    refresh(s);
    EXPECT_EQ(s.ownship_status.visual_delta_attitude_mdeg, 1'000);
    EXPECT_EQ(s.ownship_status.visual_delta_rotation_mdeg, 1'000u);
    EXPECT_EQ(s.ownship_status.frames_since_pose_changed, 0u);
    // Another aircraft: no deltas, not still.
    s.aircraft["a2"] = s.aircraft["a1"];
    s.aircraft["a2"].aircraft_id = "a2";
    s.members["p1"].aircraft_id = "a2";
    refresh(s);
    EXPECT_EQ(s.ownship_status.visual_delta_attitude_mdeg, 0);
    EXPECT_EQ(s.ownship_status.frames_since_pose_changed, 0u);
}

// An age needs an aircraft, so both are empty before one exists. While nothing is presented the
// record itself is drawn, and the visual age equals the authoritative one.
TEST(OwnshipStatus, AgesAndCopies) {
    ClientState s = make_state();
    refresh(s);
    EXPECT_FALSE(s.ownship_status.authoritative_pose_age_ms);
    EXPECT_FALSE(s.ownship_status.visual_pose_age_ms);
    join_and_fly(s);
    s.tick = 120;
    refresh(s);
    EXPECT_EQ(s.ownship_status.authoritative_pose_age_ms, 0u);  // no update tick recorded
    // Three ticks behind the state's tick of 120, which at 60 ticks a second is 50 ms.
    s.aircraft_update_ticks["a1"] = 117;
    s.last_sent_input_seq = 9;
    s.last_acked_input_seq = 6;
    s.pending_local_inputs.resize(3);
    s.ownship_subtick_smoother.residual_mm = 12;
    // The lead of 1,250.999999 ms is reported as 1,250: the fraction is dropped, not rounded.
    s.refresh_local_ownship_presentation_status(Source::tail_capped, true, 1s + 250'999'999ns, 4, true);
    const LocalOwnshipPresentationStatus& st = s.ownship_status;
    EXPECT_EQ(st.authoritative_pose_age_ms, 50u);
    EXPECT_EQ(st.visual_pose_age_ms, 50u);
    EXPECT_EQ(st.pending_sent_inputs, 3u);
    EXPECT_EQ(st.latest_sent_seq, 9u);
    EXPECT_EQ(st.latest_acked_seq, 6u);
    EXPECT_EQ(st.subtick_residual_mm, 12u);
    EXPECT_EQ(st.tail_lead_ms, 1'250u);
    EXPECT_EQ(st.tail_steps, 4u);
    EXPECT_TRUE(st.tail_capped);
    EXPECT_TRUE(st.free_running_ownship);
    EXPECT_EQ(st.pose_source, Source::tail_capped);
    // The record drawn here has no explicit basis. The flag turns true further down, once a
    // presented pose carries one.
    EXPECT_FALSE(st.orientation_basis);
    s.presented_ownship = s.aircraft["a1"];
    s.presented_ownship->orientation = s.presented_ownship->orientation_basis();
    refresh(s);
    // A presented pose counts as made for this frame, so its age is 0 however old the record is.
    EXPECT_EQ(s.ownship_status.visual_pose_age_ms, 0u);
    EXPECT_TRUE(s.ownship_status.orientation_basis);
}

// Flies along +x at 60 mm per millisecond, sinks at a tenth of that and turns at 10 degrees a
// second. The basis is set explicitly so that a sample which drops it can be told from one that
// never had it.
AircraftSnapshot moving(std::string id = "a1") {
    AircraftSnapshot a = testing::aircraft(std::move(id), {0, 0, 100'000});
    a.linear_velocity = {60'000, 0, -6'000};
    a.angular_velocity = {0, 0, 10'000};
    a.orientation = a.orientation_basis();
    return a;
}

// Observation times advance by tick lengths and not by arrival times, so a late update doesn't
// shift the motion. Only a change of life or of aircraft starts the clock again from now.
TEST(LocalVisualSmoother, Observations) {
    LocalAircraftVisualSmoother v;
    const AircraftSnapshot a = moving();
    v.observe_authoritative_aircraft(1s, 100, &a);
    EXPECT_EQ(v.observed_at, 1s);
    // A second observation in the same tick keeps the first and its time.
    AircraftSnapshot moved = a;
    moved.position.x = 5;
    // A frame may observe the same tick again. Taking its time would set the age back to 0 and
    // hold the aircraft still.
    v.observe_authoritative_aircraft(1s + 3ms, 100, &moved);
    EXPECT_EQ(v.last_observed, a);
    EXPECT_EQ(v.observed_at, 1s);
    // One tick later, however late it arrives: exactly one tick on.
    v.observe_authoritative_aircraft(1s + 40ms, 101, &moved);
    EXPECT_EQ(v.observed_at, 1s + 16'666'666ns);
    EXPECT_EQ(v.last_observed, moved);
    EXPECT_EQ(v.observed_tick, 101u);
    // A change of life starts again from now.
    AircraftSnapshot dead = moved;
    dead.status.crashed = true;
    v.observe_authoritative_aircraft(2s, 102, &dead);
    EXPECT_EQ(v.observed_at, 2s);
    // Another aircraft in the same tick is taken at once.
    const AircraftSnapshot other = moving("a2");
    // The same-tick rule holds for one aircraft only: the tick is still 102 here, but the id
    // differs.
    v.observe_authoritative_aircraft(2s + 1ms, 102, &other);
    EXPECT_EQ(v.last_observed->aircraft_id, "a2");
    EXPECT_EQ(v.observed_at, 2s + 1ms);
    // Nothing observed empties it but keeps the time.
    v.observe_authoritative_aircraft(3s, 103, nullptr);
    EXPECT_FALSE(v.last_observed);
    EXPECT_EQ(v.observed_at, 2s + 1ms);
    // The kept time is of no use without an observation, so there is nothing to sample.
    EXPECT_FALSE(v.sample(3s, 50ms));
}

// The age is held between 0 and the limit. Half a second before the observation draws the record
// itself, 20 ms gives 60 x 20 = 1,200 mm and 0.2 degrees, and 9 s draws the same as 50 ms.
TEST(LocalVisualSmoother, SamplesAreCappedAndDrawnFromTheirAttitude) {
    LocalAircraftVisualSmoother v;
    const AircraftSnapshot a = moving();
    v.observe_authoritative_aircraft(1s, 100, &a);
    const struct {
        Duration now;
        std::int32_t x;
        std::int32_t yaw;
    } cases[] = {{500ms, 0, 0}, {1s, 0, 0}, {1s + 20ms, 1'200, 200}, {1s + 50ms, 3'000, 500}, {9s, 3'000, 500}};
    for (const auto& c : cases) {
        const auto sampled = v.sample(c.now, 50ms);
        ASSERT_TRUE(sampled);
        EXPECT_EQ(sampled->position.x, c.x) << c.now.count();
        // The aircraft sinks at 6 m/s against 60 m/s forward, so it loses a tenth of the distance
        // flown.
        EXPECT_EQ(sampled->position.z, 100'000 - c.x / 10) << c.now.count();
        EXPECT_EQ(sampled->attitude.yaw, c.yaw) << c.now.count();
        // The observed basis belongs to the pose before the turn. It is left out, and the advanced
        // attitude alone says how to draw the aircraft.
        EXPECT_FALSE(sampled->orientation);
    }
}

TEST(LocalVisualSmoother, UpdateAndClearThroughTheState) {
    ClientState s = make_state();
    join_and_fly(s);
    s.aircraft["a1"] = moving();
    s.tick = 7;
    s.update_local_visual_aircraft_for_render(1s, 50ms);
    // The tick is still 7, so the record isn't observed anew, and the sample is 10 ms old: 600 mm.
    s.update_local_visual_aircraft_for_render(1s + 10ms, 50ms);
    ASSERT_TRUE(s.presented_ownship);
    EXPECT_EQ(s.presented_ownship->position.x, 600);
    EXPECT_EQ(s.ownship_status.pose_source, Source::authoritative_no_prediction);

    // Leftovers of an earlier prediction, set by hand to see which of them the clear removes.
    s.correction_stats.started = 3;
    s.ownship_subtick_smoother.anchor = LocalOwnshipSubTickAnchor{};
    s.pending_local_inputs.resize(2);
    s.clear_local_visual_aircraft_for_render();
    EXPECT_FALSE(s.presented_ownship);
    EXPECT_EQ(s.correction_stats, LocalCorrectionStats{});
    EXPECT_FALSE(s.ownship_subtick_smoother.anchor);
    EXPECT_EQ(s.pending_local_inputs.size(), 2u);  // left as it is
    EXPECT_TRUE(s.local_visual_smoother.last_observed);
}

// Each row sets up the same flight and changes only the settings or the controls. The free-running
// flag follows the settings, while the source tells what really produced the pose.
TEST(OwnshipFrame, TheSettingsChooseTheStep) {
    struct Case {
        const char* name;
        PresentationSettings settings;
        bool with_controls;
        Source source;
        bool free_running;
        bool presented;
    };
    PresentationSettings plain;
    // Cleared explicitly, so that this row runs without a correction whatever the default is.
    plain.correction.reset();
    PresentationSettings corrected;
    corrected.correction = LocalPredictionCorrectionConfig{};
    PresentationSettings tail = corrected;
    // Built on the corrected settings: the tail is an addition to prediction, not a replacement
    // for it.
    tail.free_running = FreeRunningOwnshipPresentationConfig{};
    PresentationSettings off;
    off.local_prediction = false;
    PresentationSettings off_smoothed = off;
    off_smoothed.local_presentation = LocalPresentationConfig{};
    const Case cases[] = {
        {"plain prediction", plain, true, Source::predicted_sent_inputs, false, true},
        {"correction", corrected, true, Source::predicted_sent_inputs, false, true},
        {"free-running tail", tail, true, Source::predicted_current_input_tail, true, true},
        {"free-running without controls", tail, false, Source::predicted_sent_inputs, true, true},
        {"prediction off", off, true, Source::authoritative_no_prediction, false, false},
        {"prediction off, smoothed", off_smoothed, true, Source::authoritative_no_prediction, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientState s = make_state();
        join_and_fly(s);
        s.aircraft["a1"].position.z = 200'000;
        s.aircraft["a1"].height_above_ground_mm = 200'000;
        zorv_protocol::FlightControlInput controls;
        controls.throttle = 100;
        // One queued input gives the prediction something to replay. An empty queue would end in
        // the fallback source instead.
        s.record_local_control_sent(1, "a1", controls);
        std::optional<zorv_protocol::FlightControlInput> frame_controls;
        if (c.with_controls) frame_controls = controls;
        present_ownship_for_frame(s, c.settings, 2s, frame_controls, 16ms);
        EXPECT_EQ(s.ownship_status.pose_source, c.source);
        EXPECT_EQ(s.ownship_status.free_running_ownship, c.free_running);
        EXPECT_EQ(s.presented_ownship.has_value(), c.presented);
    }
}

}  // namespace
}  // namespace zorv_client::state
