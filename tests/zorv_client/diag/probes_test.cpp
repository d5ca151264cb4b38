/*
 * Drives the timing, health, presentation log and presentation trace writers with invented
 * instants, views and reports, then compares the text they write. The from_env functions take an
 * Environment built from a map, so the tests depend on neither real variables nor a real clock.
 * The two probes write to the stream passed in, while the presentation log and trace write to a
 * file in a temporary directory and use the stream for notices. The probes keep state between
 * calls (last camera, last shot, the open window), so the order of the observe calls is part of
 * each expected text.
 */
#include "zorv_client/diag/probes.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/temp_dir.hpp"
#include "zorv_client/diag/presentation_log.hpp"
#include "support/text_lines.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;

// Not zero, so a writer that printed the raw instant instead of the time since its start would
// show t=52.000 where the tests expect t=2.000.
const MonoInstant probe_start = MonoInstant{} + 50s;

using zorv_client::testing::lines_of;

// A flag set to 1 or on gives a probe. The value True does not, so the match is case-sensitive
// here, and a missing variable leaves the probe off.
TEST(Probes, SwitchedOnByTheirFlags) {
    std::ostringstream err;
    EXPECT_TRUE(gun_timing_probe_from_env(Environment::from_map({{"ZORV_GUN_TIMING_LOG", "1"}}), probe_start, err));
    EXPECT_FALSE(gun_timing_probe_from_env(Environment::from_map({{"ZORV_GUN_TIMING_LOG", "True"}}), probe_start, err));
    EXPECT_TRUE(client_health_probe_from_env(Environment::from_map({{"ZORV_CLIENT_HEALTH_LOG", "on"}}), probe_start, err));
    EXPECT_FALSE(client_health_probe_from_env(Environment::from_map({}), probe_start, err));
    // All four calls share one stream, so exact equality also proves that the two disabled calls
    // wrote nothing.
    EXPECT_EQ(err.str(), "gun_timing enabled=1 env=ZORV_GUN_TIMING_LOG\nclient_health enabled=1 env=ZORV_CLIENT_HEALTH_LOG\n");
}

TEST(GunTimingProbe, CameraHoldAndFireEvents) {
    GunTimingProbe probe(probe_start);
    std::ostringstream err;
    // The fields come out as view=3d (false), camera=CHASE (mode 0), local_tick=1 and
    // replicated_tick=100. Mode 2 prints as POV, and the health test below uses true for view=map
    // and mode 1 for BOMB.
    ProbeView view{false, 0, 1, 100};
    probe.observe_camera(probe_start, view, err);
    probe.observe_camera(probe_start + 10ms, view, err);  // unchanged: nothing
    view.camera_mode = 2;
    probe.observe_camera(probe_start + 20ms, view, err);

    zorv_protocol::ShotReport first;
    first.reference_tick = 500;
    first.client_shot_id = 7;
    zorv_protocol::ShotReport lower;
    // Deliberately below the first shot's tick 500: the expected reference_tick_gap is 0, so a
    // step back must neither go negative nor wrap round to a huge unsigned number.
    lower.reference_tick = 498;
    view.local_tick = 10;
    // This call gives two lines, the press before the shot. All three gaps are none because there
    // is no earlier shot to measure from.
    probe.observe_control(probe_start + 1s, view, true, first, err);
    view.local_tick = 14;
    // Still held and no shot, so no line results, but the call is counted in the sample's
    // controls=4 and held_controls=3.
    probe.observe_control(probe_start + 1100ms, view, true, std::nullopt, err);
    view.local_tick = 18;
    // Gaps run from the last shot, not from the last control: 1250 - 1000 = 250.0 ms and 18 - 10 =
    // 8 local ticks, although a control at tick 14 came between.
    probe.observe_control(probe_start + 1250ms, view, true, lower, err);
    probe.observe_control(probe_start + 1300ms, view, false, std::nullopt, err);

    EXPECT_EQ(lines_of(err.str()),
              (std::vector<std::string>{
                  "gun_timing_event kind=camera t=0.000 view=3d camera=CHASE local_tick=1 replicated_tick=100",
                  "gun_timing_event kind=camera t=0.020 view=3d camera=POV local_tick=1 replicated_tick=100",
                  "gun_timing_event kind=primary_hold state=down t=1.000 view=3d camera=POV local_tick=10 "
                  "replicated_tick=100",
                  "gun_timing_event kind=primary_fire t=1.000 view=3d camera=POV local_tick=10 reference_tick=500 "
                  "replicated_tick=100 client_shot_id=7 wall_gap_ms=none local_tick_gap=none reference_tick_gap=none",
                  "gun_timing_event kind=primary_fire t=1.250 view=3d camera=POV local_tick=18 reference_tick=498 "
                  "replicated_tick=100 client_shot_id=none wall_gap_ms=250.0 local_tick_gap=8 reference_tick_gap=0",
                  "gun_timing_event kind=primary_hold state=up t=1.300 view=3d camera=POV local_tick=18 "
                  "replicated_tick=100",
              }));

    // The window closes after 0.75 s of frames.
    std::ostringstream sample;
    // A fresh stream keeps the sample line apart from the events compared above.
    FrameTimingSample s;
    s.active = 8ms;
    // Both frames carry the same instant, so it is the sum of their durations that closes the
    // window: 400 ms is too short, 800 ms is enough. Rates divide by that sum: 2 frames / 0.8 s =
    // 2.5 fps and 2 shots / 0.8 s = 2.50. The local tick delta is 0 although the controls moved
    // the tick from 10 to 18, because both frames show 18.
    for (int i = 0; i < 2; ++i) probe.observe_frame(probe_start + 2s, 400ms, s, view, sample);
    EXPECT_EQ(sample.str(),
              "gun_timing_sample t=2.000 view=3d camera=POV frames=2 fps=2.5 controls=4 held_controls=3 "
              "primary_shots=2 shots_per_sec=2.50 local_tick_delta=0 replicated_tick_delta=0 avg_frame_ms=400.0 "
              "max_frame_ms=400.0 active_ms=8.0 scene_ms=0.0 overlay_ms=0.0 present_ms=0.0\n");
}

// Feeds two frames on either side of the stall limit. The second one also carries the summed frame
// time past one second, so a single call has to write both the event and the summary.
TEST(ClientHealthProbe, StallsAtOnceAndASummaryEverySecond) {
    ClientHealthProbe probe(probe_start);
    std::ostringstream err;
    FrameTimingSample s;
    FrameNetworkStats net;
    net.update_frames = 2;
    state::PressureStats pressure;
    pressure.aircraft = 4;
    pressure.projectiles = 9;
    ProbeView view{true, 1, 5, 80};
    // 499 ms is just short enough to count as no stall, and alone it is too short for a summary,
    // hence the empty stream after this frame.
    s.active = 499ms;
    probe.observe_frame(probe_start + 1s, 499ms, s, net, pressure, view, err);
    EXPECT_EQ(err.str(), "");
    s.active = 20ms;
    // Falls from 4 to 2 so that the summary's latest value and its maximum differ.
    pressure.aircraft = 2;
    view.local_tick = 9;
    // 499 + 600 = 1099 ms of frames completes the summary: 2 / 1.099 = 1.8 fps, an average of
    // 549.5 ms, and active time (499 + 20) / 2 = 259.5 ms. The stall line shows this frame's own
    // figures instead, such as active_ms=20.0.
    probe.observe_frame(probe_start + 2s, 600ms, s, net, pressure, view, err);
    const auto lines = lines_of(err.str());
    // An assertion that ends the test, since the checks below index both lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("client_health_event kind=stall t=2.000 view=map camera=BOMB local_tick=9 "
                                     "replicated_tick=80 frame_ms=600.0 active_ms=20.0 "))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" aircraft=2 smoke_aircraft=0 crashed_aircraft=0 smoke_puffs=0 crash_plumes=0 "
                                   "projectiles=9 bomb_decals=0 reliable_frames=0 update_frames=2 tick_frames=0 "
                                   "authoritative_events=0 lifecycle_signals=0 combat_signals=0 lifecycle_crashes=0 "
                                   "damage_signals=0"));
    // The stalled frame counts in the summary that follows it.
    EXPECT_TRUE(lines[1].starts_with("client_health_sample t=2.000 view=map camera=BOMB frames=2 fps=1.8 local_tick=9 "
                                     "replicated_tick=80 local_tick_delta=4 replicated_tick_delta=0 "
                                     "avg_frame_ms=549.5 max_frame_ms=600.0 active_ms=259.5 "))
        << lines[1];
    EXPECT_NE(lines[1].find(" aircraft=2 max_aircraft=4 "), std::string::npos);
    // Network counts add up over the window, 2 + 2 = 4, whereas the stall line gives the 2 of its
    // own frame.
    EXPECT_NE(lines[1].find(" reliable_frames=0 update_frames=4 snapshot_frames=0 "), std::string::npos);
    EXPECT_TRUE(lines[1].ends_with(" blit_smoke=0.0 smoke_depth_spans=0.0 smoke_depth_pixel_tests=0.0 "
                                   "smoke_depth_pixel_writes=0.0"));
}

// ------------------------------------------------------------- presentation

TEST(PresentationLog, OneLinePerAppliedUpdate) {
    testing::TempDir dir;
    std::ostringstream err;
    auto log = presentation_log_from_env(
        Environment::from_map({{"ZORV_PRESENTATION_LOG", "1"}, {"ZORV_PRESENTATION_LOG_PATH", (dir / "p.log").string()}}),
        probe_start, err);
    ASSERT_TRUE(log);
    state::PresentationUpdateReport plain;
    plain.server_tick = 10;
    // The column names are built from each report's delay_ms, so 67 and 83 give the delay_67_ and
    // delay_83_ groups, in the order of the vector.
    plain.delay_reports.resize(2);
    plain.delay_reports[0].delay_ms = 67;
    plain.delay_reports[0].delay_ticks = 4;
    plain.delay_reports[0].target_tick = 6;
    plain.delay_reports[0].remote = 3;
    plain.delay_reports[0].ready = 2;
    plain.delay_reports[1].delay_ms = 83;
    plain.delay_reports[1].delay_ticks = 5;
    // Left at its defaults, with no remote aircraft: the ready percentage must then be 0.0 rather
    // than a division by zero. The far tier gives 3 of 4, or 75.0.
    presentation::PresentationLodTierReport near;
    presentation::PresentationLodTierReport far;
    far.tier = presentation::PresentationLodTier::far;
    far.delay_remote = 4;
    far.delay_ready = 3;
    far.observed_interval_p50_ms = 16.66;
    plain.tier_reports = {near, far};
    // Copied after the delay and tier reports are filled in, so the two updates differ in their
    // tick and local correction alone.
    state::PresentationUpdateReport local = plain;
    local.server_tick = 11;
    local.local_correction = presentation::LocalCorrectionReport{};
    local.local_correction->aircraft_id = "a1";
    local.local_correction->tick_gap = 2;
    // The field is unsigned, so -40 is stored as 4294967256. The log must read it back as signed
    // and print -40.
    local.local_correction->attitude_delta_mdeg = static_cast<std::uint32_t>(-40);
    // Sets the second half of local_basis_present, which prints as 0/1. The first half keeps its
    // default.
    local.local_correction->current_basis_present = true;
    FrameNetworkStats stats;
    stats.update_frames = 2;
    // Each update carries its own instant, so two updates drained in the same render frame still
    // print t=1.000 and t=1.500.
    const TimedUpdateReport reports[] = {{plain, probe_start + 1s}, {local, probe_start + 1500ms}};
    log->observe_render_frame_updates(reports, 16ms, stats, 1ms, err);
    // A render frame without updates must add no line, even though it has frame and network
    // figures.
    log->observe_render_frame_updates({}, 16ms, stats, 1ms, err);
    // The log object is still alive, so its lines must be readable in the file without waiting for
    // its destruction.
    const auto lines = lines_of(testing::read_file(dir / "p.log"));
    // One opening line plus one for each of the two updates. The opening line is not checked
    // further, so the updates start at index 1.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("presentation_timing_tick t=1.000 server_tick=10 full_aircraft_state=0 "
                                     "movement_aircraft_in_frame=0 "));
    EXPECT_NE(lines[1].find(" local_aircraft=- local_tick_gap=none local_raw_step_mm=none "), std::string::npos);
    EXPECT_NE(lines[1].find(" local_basis_present=none/none local_semantic_reset=none render_frame_delta_ms=16.0 "
                            "network_ms=1.0 update_frames_drained=2 "),
              std::string::npos);
    EXPECT_TRUE(lines[1].ends_with(
        " reliable_frames_drained=0 delay_67_ticks=4 delay_67_target_tick=6 delay_67_remote=3 delay_67_ready=2 "
        "delay_67_underrun=0 delay_67_overrun=0 delay_67_sparse=0 delay_83_ticks=5 delay_83_target_tick=0 "
        "delay_83_remote=0 delay_83_ready=0 delay_83_underrun=0 delay_83_overrun=0 delay_83_sparse=0 "
        "near_delay_remote=0 near_delay_ready=0 near_delay_ready_pct=0.0 near_interpolating=0 "
        "near_extrapolated_frames=0 near_held_frames=0 near_stale_hidden=0 near_observed_interval_p50_ms=0.0 "
        "near_observed_interval_p95_ms=0.0 near_correction_magnitude_max_mm=0.0 far_delay_remote=4 far_delay_ready=3 "
        "far_delay_ready_pct=75.0 far_interpolating=0 far_extrapolated_frames=0 far_held_frames=0 far_stale_hidden=0 "
        "far_observed_interval_p50_ms=16.7 far_observed_interval_p95_ms=0.0 far_correction_magnitude_max_mm=0.0"))
        << lines[1];
    EXPECT_TRUE(lines[2].starts_with("presentation_timing_tick t=1.500 server_tick=11 "));
    EXPECT_NE(lines[2].find(" local_aircraft=a1 local_tick_gap=2 local_raw_step_mm=0.0 local_dead_reckon_error_mm=0.0 "
                            "local_velocity_delta_mmps=0.0 local_attitude_delta_mdeg=-40 "
                            "local_orientation_basis_delta_mdeg=0 local_basis_present=0/1 local_semantic_reset=0 "),
              std::string::npos);
}

TEST(PresentationTrace, TargetFromTheEnvironmentAndOneLinePerPresentedFrame) {
    testing::TempDir dir;
    // The value of the variable and the target expected in the notice; nullopt means that no trace
    // may be created.
    struct Case {
        const char* value;
        std::optional<std::string> shown;
    };
    // Surrounding spaces are dropped before the value is read, so " 1 " selects auto and a blank
    // value is off. Anything that is neither a switch word nor auto names an aircraft: ON in
    // capitals is therefore an aircraft id, not a switch.
    const Case cases[] = {{"auto", "auto"}, {" 1 ", "auto"}, {"42", "42"}, {"ON", "ON"},
                          {"off", std::nullopt}, {"0", std::nullopt}, {"  ", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::ostringstream err;
        const auto path = dir / "t.log";
        auto trace = presentation_trace_from_env(
            Environment::from_map({{"ZORV_PRESENTATION_TRACE_AIRCRAFT", c.value}, {"ZORV_PRESENTATION_TRACE_PATH", path.string()}}),
            probe_start, err);
        ASSERT_EQ(trace.has_value(), c.shown.has_value());
        if (!trace) {
            // A disabled trace must stay silent, with no notice that it is off.
            EXPECT_EQ(err.str(), "");
            continue;
        }
        EXPECT_EQ(err.str(), "presentation_trace enabled=1 target=" + *c.shown + " path=" + path.string() + "\n");
        // The target is a variant: auto has an alternative of its own and is not stored as the
        // text "auto".
        if (*c.shown == "auto") {
            EXPECT_TRUE(std::holds_alternative<presentation::PresentationTraceTarget::Auto>(trace->target().value));
        } else {
            EXPECT_EQ(std::get<std::string>(trace->target().value), *c.shown);
        }
    }
    std::ostringstream err;
    // Uses a file of its own, because the loop above has opened t.log several times and the line
    // count below must be exact.
    auto trace = presentation_trace_from_env(
        Environment::from_map({{"ZORV_PRESENTATION_TRACE_AIRCRAFT", "b2"}, {"ZORV_PRESENTATION_TRACE_PATH", (dir / "u.log").string()}}),
        probe_start, err);
    ASSERT_TRUE(trace);
    presentation::RemotePresentationTraceReport report;
    report.aircraft_id = "b2";
    report.latest_tick = 90;
    report.history_len = 5;
    report.target_tick = 88;
    report.mode = presentation::PresentationTraceMode::interpolating;
    report.position = zorv_protocol::FixedVec3{1, -2, 3};
    // No report for this frame, so nothing is written: the file ends up with its opening line and
    // the one from the next call.
    trace->observe_frame(nullptr, probe_start + 1s, 16ms, std::nullopt, err);
    trace->observe_frame(&report, probe_start + 2s, 16ms, 33ms, err);
    const auto lines = lines_of(testing::read_file(dir / "u.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "presentation_trace enabled=1 env=ZORV_PRESENTATION_TRACE_AIRCRAFT target=b2 path=" +
                            (dir / "u.log").string());
    // Optional values left unset print as none, while plain fields print their defaults, such as
    // tier=near and raw_delay_ticks=0. Position and attitude are independent, so a report may show
    // the one without the other.
    EXPECT_EQ(lines[1],
              "presentation_trace t=2.000 aircraft=b2 latest_tick=90 history_len=5 oldest_sample_tick=none "
              "newest_sample_tick=none observed_interval_ticks=none tier=near global_delay_ms=0 raw_delay_ticks=0 "
              "presented_delay_ticks=none desired_target_tick=none target_tick=88 mode=interpolating pos_x_mm=1 "
              "pos_y_mm=-2 pos_z_mm=3 att_pitch_mdeg=none att_roll_mdeg=none att_yaw_mdeg=none "
              "semantic_reset_age_ticks=none network_receive_gap_ms=33.0 frame_ms=16.0");
}

}  // namespace
}  // namespace zorv_client
