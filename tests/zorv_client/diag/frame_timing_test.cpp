/*
 * Checks three frame diagnostics against exact text: the timing meter, the local feel trace and
 * the per-frame phase log. The meter gathers timing samples until its window closes, then shows
 * averages on the overlay or writes them as one log line. The feel trace writes a line when a
 * trigger fires, while the phase log writes one for the frame it is given. Both logs are opened
 * from environment variables, into a temporary folder here, and print times relative to the start
 * instant passed at opening.
 */
#include "zorv_client/diag/frame_timing.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/temp_dir.hpp"
#include "zorv_client/diag/frame_phase_log.hpp"
#include "zorv_client/diag/local_feel_trace.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;

FrameTimingSample sample_of(nanoseconds active, nanoseconds scene = 0ns, nanoseconds present = 0ns) {
    FrameTimingSample s;
    s.active = active;
    s.scene = scene;
    s.present = present;
    return s;
}

TEST(FrameTimingMeter, OverlayShowsDashesUntilAWindowCloses) {
    FrameTimingMeter meter(MeterMode::overlay);
    std::ostringstream err;
    EXPECT_EQ(meter.overlay_text(), "FPS --.-  ACT --.-  IDL --.-  SCN --.-  HUD --.-  PRE --.-");
    // 44 frames of 16.666 ms stay below 0.75 s; the 45th closes the window.
    for (int i = 0; i < 44; ++i) meter.observe_frame(16'666'667ns, sample_of(10ms, 6ms, 1ms), err);
    EXPECT_EQ(meter.overlay_text(), FrameTimingMeter::initial_overlay_text);
    // 45 frames of 16,666,667 ns add up to 750,000,015 ns, just past the window length. That gives
    // 45 / 0.75 s = 60.0 FPS, and idle is the frame less its active part: 16.67 - 10 = 6.7 ms.
    meter.observe_frame(16'666'667ns, sample_of(10ms, 6ms, 1ms), err);
    EXPECT_EQ(meter.overlay_text(), "FPS 60.0  ACT 10.0  IDL 6.7  SCN 6.0  HUD 0.0  PRE 1.0");
    EXPECT_EQ(meter.frames_in_window(), 0u);
    EXPECT_EQ(err.str(), "");
}

TEST(FrameTimingMeter, OneLongFrameClosesAWindowAlone) {
    FrameTimingMeter overlay(MeterMode::overlay);
    std::ostringstream err;
    // A single 800 ms frame is longer than the window. Its 900 ms of active time would leave -100
    // ms idle, which is held at 0.0. The FPS field stays out of the check below: 1 / 0.8 s is
    // 1.25, a tie at one decimal.
    overlay.observe_frame(800ms, sample_of(900ms, 500ms), err);
    EXPECT_EQ(overlay.frames_in_window(), 0u);
    // n = 1; active beyond the frame leaves no idle time.
    EXPECT_TRUE(overlay.overlay_text()->ends_with("  ACT 900.0  IDL 0.0  SCN 500.0  HUD 0.0  PRE 0.0"));

    FrameTimingMeter log(MeterMode::log);
    EXPECT_FALSE(log.overlay_text());
    FrameTimingSample s = sample_of(300ms, 200ms);
    s.render.submitted = 5;
    s.render.blits_by_phase[view3d::lane_index(view3d::RenderLane::Smoke)] = 3;
    s.map.total = 2ms;
    s.map.pixels = 7;
    // 760 ms closes the window with n = 1, so the averages equal the values put in, and counters
    // print with a decimal too: 5 submitted becomes 5.0. FPS is 1 / 0.76 = 1.3 and the idle wait
    // is 760 - 300 = 460 ms.
    log.observe_frame(760ms, s, err);
    const std::string line = err.str();
    EXPECT_TRUE(line.starts_with("render_timing fps=1.3 max_ms=760.0 active_ms=300.0 idle_wait_ms=460.0 input_ms=0.0 "
                                 "network_ms=0.0 control_ms=0.0 scene_ms=200.0 overlay_ms=0.0 title_ms=0.0 "
                                 "present_ms=0.0 tris_submitted=5.0 tris_rasterized=0.0 "))
        << line;
    EXPECT_NE(line.find(" blit_smoke=3.0 "), std::string::npos);
    EXPECT_NE(line.find(" map_total_ms=2.0 "), std::string::npos);
    EXPECT_TRUE(line.ends_with(" map_pixels=7.0\n"));
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST(FrameTimingMeter, TheOverlayKeyTogglesAnOverlayMeter) {
    std::optional<FrameTimingMeter> meter;
    toggle_perf_overlay(meter);
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->mode(), MeterMode::overlay);
    toggle_perf_overlay(meter);
    EXPECT_FALSE(meter);
    meter.emplace(MeterMode::log);
    // Toggling does not remove a log meter: the optional stays filled and now has overlay text,
    // which log mode lacks.
    toggle_perf_overlay(meter);
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->overlay_text(), FrameTimingMeter::initial_overlay_text);
}

TEST(FrameTimingSample, AddsPhasesAndSaturatesMapCounters) {
    FrameTimingSample a = sample_of(5ms);
    // 4,000,000,000 + 1,000,000,000 exceeds 32 bits, and plain addition would wrap to 705,032,704.
    // The sum stops at 4,294,967,295 instead, and the second add leaves it there.
    a.map.pixels = 4'000'000'000u;
    a.render.submitted = 1;
    FrameTimingSample b = sample_of(7ms);
    b.map.pixels = 1'000'000'000u;
    // The first add already brings labels to the maximum. The second would overflow a signed
    // count, which is undefined behaviour, so the map durations have to saturate as well.
    b.map.labels = nanoseconds::max();
    b.render.submitted = 2;
    a.add_assign(b);
    a.add_assign(b);
    EXPECT_EQ(a.active, 19ms);
    EXPECT_EQ(a.map.pixels, 4'294'967'295u);
    EXPECT_EQ(a.map.labels, nanoseconds::max());
    EXPECT_EQ(a.render.submitted, 5u);
}

// --------------------------------------------------------------- feel trace

struct FeelCase {
    const char* name;
    nanoseconds frame = 16ms;
    std::uint32_t pending = 0;
    std::uint32_t error_mm = 0;
    std::uint32_t lead_attitude = 0;
    std::uint32_t update_frames = 0;
    nanoseconds drain_delay = 0ns;
    std::string want;
};

TEST(LocalFeelTrace, Triggers) {
    // -10,000 becomes 4,294,957,296 in the table's unsigned field. The trigger has to read it as
    // signed and test its size: taken as unsigned, -9,999 would be huge too and its row could not
    // stay quiet.
    const std::uint32_t minus_10000 = static_cast<std::uint32_t>(-10'000);
    const std::uint32_t minus_9999 = static_cast<std::uint32_t>(-9'999);
    // name, frame, pending, error mm, lead attitude, update frames, drain delay, triggers
    const FeelCase cases[] = {
        {"smooth", 16ms, 0, 0, 0, 0, 0ns, ""},
        {"100 ms frame", 100ms, 0, 0, 0, 0, 0ns, "frame_delta"},
        {"just under", 99'999'999ns, 0, 0, 0, 0, 0ns, ""},
        {"long frame and a pile of inputs", 120ms, 20, 0, 0, 0, 0ns, "frame_delta+pending_inputs"},
        {"15 pending", 16ms, 15, 0, 0, 0, 0ns, ""},
        {"3000 mm error", 16ms, 0, 3000, 0, 0, 0ns, "correction_error_pos_large"},
        {"1500 mm error", 16ms, 0, 1500, 0, 0, 0ns, "correction_error_pos_medium"},
        {"1499 mm error", 16ms, 0, 1499, 0, 0, 0ns, ""},
        {"lead -10000", 16ms, 0, 0, minus_10000, 0, 0ns, "prediction_lead_attitude"},
        {"lead -9999", 16ms, 0, 0, minus_9999, 0, 0ns, ""},
        {"eight updates", 16ms, 0, 0, 0, 8, 0ns, "update_drain"},
        {"seven updates", 16ms, 0, 0, 0, 7, 0ns, ""},
        {"30 ms drain delay", 16ms, 0, 0, 0, 0, 30ms, "main_drain_delay"},
        {"29.999999 ms", 16ms, 0, 0, 0, 0, 29'999'999ns, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnshipFeelSnapshot snapshot;
        snapshot.local_inputs_pending = c.pending;
        snapshot.correction.error_mm = c.error_mm;
        snapshot.correction.lead_attitude_mdeg = c.lead_attitude;
        FrameNetworkStats network;
        network.update_frames = c.update_frames;
        std::vector<NetTimingTickSample> samples;
        // The delay reaches the triggers through a tick sample, not through the frame's own
        // fields. Rows without a delay pass an empty list, as in a frame that drained no tick.
        if (c.drain_delay > 0ns) {
            samples.emplace_back();
            samples.back().main_drain_delay = c.drain_delay;
        }
        FeelTraceInputs in{{}, samples, c.frame, network, 0ns, false, 0, 0, snapshot, MonoInstant{}};
        // The rows pin the limits as inclusive: 100 ms fires and 99,999,999 ns does not, 1500 mm
        // fires and 1499 does not, 8 updates fire and 7 do not. A 3000 mm error reports the large
        // trigger alone, without the medium one. Names are joined with a plus sign, and an empty
        // string means no line is due.
        EXPECT_EQ(feel_triggers(in), c.want);
    }
}

TEST(LocalFeelTrace, WritesOnlyWhenATriggerFiresWithNoneFormsWithoutAReport) {
    testing::TempDir dir;
    std::ostringstream err;
    auto trace = local_feel_trace_from_env(
        Environment::from_map({{"ZORV_LOCAL_FEEL_TRACE", "1"}, {"ZORV_LOCAL_FEEL_TRACE_PATH", (dir / "f.log").string()}}),
        MonoInstant{} + 10s, err);
    ASSERT_TRUE(trace);
    OwnshipFeelSnapshot snapshot;
    snapshot.local_inputs_pending = 20;
    FrameNetworkStats network;
    FeelTraceInputs quiet{{}, {}, 16ms, network, 0ns, false, 0, 7, OwnshipFeelSnapshot{}, MonoInstant{} + 11s};
    trace->observe_frame(quiet, err);
    FeelTraceInputs in{{}, {}, 120ms, network, 2ms, true, 3, 7, snapshot, MonoInstant{} + 12s};
    trace->observe_frame(in, err);
    std::istringstream file(testing::read_file(dir / "f.log"));
    std::string header, line, extra;
    std::getline(file, header);
    std::getline(file, line);
    // The header and one triggered frame are the whole file, which shows that the quiet call at 11
    // s wrote nothing.
    EXPECT_FALSE(std::getline(file, extra));
    EXPECT_TRUE(line.starts_with("local_feel_trace t=2.000 trigger=frame_delta+pending_inputs view=map camera=FOCUS "
                                 "replicated_tick=7 report_tick=none local_aircraft=- local_previous_tick=none "))
        << line;
    // Without a report the previous and current fields still appear, with none as their value, so
    // a reader of the log finds the same keys.
    for (const char* part : {" local_basis_present=none/none local_semantic_reset=none ", " input_pending=20 ",
                             " frame_delta_ms=120.0 network_ms=2.0 net_tick_samples=0 max_network_receive_gap_ms=none ",
                             " prev_status=spawned:none,fatal:none,crashed:none ", " prev_agl_mm=none ",
                             " current_engine=ignition:none,spool:none ",
                             " prev_controls=pitch:none,roll:none,yaw:none,throttle:none ", " current_vel=none ",
                             " prev_basis=none current_basis=none"}) {
        EXPECT_NE(line.find(part), std::string::npos) << part;
    }
    EXPECT_TRUE(line.ends_with("current_basis=none"));
}

TEST(LocalFeelTrace, StatusAndBasisFormatters) {
    presentation::LocalCorrectionSample s;
    s.is_spawned = true;
    s.crashed = true;
    EXPECT_EQ(format_trace_status(&s), "spawned:1,fatal:0,crashed:1");
    zorv_protocol::AircraftOrientationBasis basis{{1, 0, 0}, {0, 1, -2}, {0, 0, 1}};
    EXPECT_EQ(format_trace_basis_optional(basis), "right:1,0,0;forward:0,1,-2;up:0,0,1");
    EXPECT_EQ(format_trace_basis_optional(std::nullopt), "none");
}

// ------------------------------------------------------------- frame phase

TEST(FramePhaseLog, OneLinePerFrameWithNoneForAbsentValues) {
    testing::TempDir dir;
    std::ostringstream err;
    auto log = frame_phase_log_from_env(
        Environment::from_map({{"ZORV_FRAME_PHASE_LOG", "1"}, {"ZORV_FRAME_PHASE_LOG_PATH", (dir / "p.log").string()}}),
        MonoInstant{} + 1s, err, "terrain line");
    ASSERT_TRUE(log);
    FrameTimingSample sample = sample_of(20ms, 12ms);
    // Terrain at 4 ms plus the map total of 1 ms make the 5 ms of tracked scene time; the other 7
    // of the 12 ms print as untracked. The 3 ms layer put below does not count as tracked.
    sample.render.phase_time[view3d::lane_index(view3d::RenderLane::Terrain)] = view3d::StatDuration::from(4ms);
    sample.map.total = 1ms;
    // The map drawn on a layer and put on the window in three calls.
    sample.map.layer_put = 3ms;
    sample.map.window_calls = 3;
    FrameNetworkStats network;
    FrameServerUpdateTiming summary;
    state::PressureStats pressure;
    pressure.aircraft = 3;
    OwnshipFeelSnapshot snapshot;
    snapshot.local_input_next_seq = 9;
    // 3.5 s less the 1 s start gives t=2.500. The 20 ms of active time exceed the 16 ms frame, so
    // the idle wait is held at 0.0.
    log->observe_frame({MonoInstant{} + 3500ms, 16ms, sample, network, summary, pressure, false, 2, 44, snapshot,
                        std::nullopt},
                       err);
    auto text = testing::read_file(dir / "p.log");
    // The newline and the trailing space skip the header, which begins with frame_phase_log. With
    // no frame line, npos + 1 would wrap to 0 and the whole text would fail the prefix check
    // below.
    auto line = text.substr(text.find("\nframe_phase ") + 1);
    EXPECT_TRUE(line.starts_with("frame_phase t=2.500 view=3d camera=POV replicated_tick=44 local_input_next_seq=9 "
                                 "local_input_ack_seq=none local_inputs_pending=0 "))
        << line;
    // With no tick samples the gaps print none, yet the largest drain delay starts from zero and
    // prints 0.0.
    for (const char* part : {" ownship_pose_source=authoritative_no_prediction ", " frame_ms=16.0 active_ms=20.0 "
                             "idle_wait_ms=0.0 ",
                             " server_update_samples=0 server_update_min_tick=none server_update_max_tick=none "
                             "server_update_tick_span=none max_network_receive_gap_ms=none max_main_drain_gap_ms=none "
                             "max_main_drain_delay_ms=0.0 aircraft=3 ",
                             " scene_tracked_ms=5.0 scene_untracked_ms=7.0 ", " terrain_ms=4.0 ",
                             " map_total_ms=1.0 "}) {
        EXPECT_NE(line.find(part), std::string::npos) << part;
    }
    EXPECT_TRUE(line.ends_with(" map_pixels=0 map_layer_put_ms=3.0 map_window_calls=3 presentation_delay_ms=none\n"))
        << line;
}

}  // namespace
}  // namespace zorv_client
