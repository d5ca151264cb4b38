/*
 * Runs the diagnostics through their numbered stages: the s calls set the parts up from the
 * environment and a start instant, and the p calls then follow in the order of a pass. What the
 * parts report goes to the stream given to the constructor, which the tests compare with the
 * expected lines. Empty views and default values stand in for the network and the player.
 */
#include "zorv_client/diag/diagnostics.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;

const MonoInstant run_start = MonoInstant{} + 30s;

TEST(Diagnostics, AllOffWritesNothingButTheOverlayKeyStillMakesAMeter) {
    std::ostringstream err;
    Diagnostics d(err);
    auto state = state::testing::make_state();
    const Environment env = Environment::from_map({{"HOME", "/nonexistent"}});
    d.s2_meter_and_health(config::RenderTiming::off, env, run_start);
    d.s3_logs(env, run_start, state, "terrain", render_target::RenderTarget::classic_640());
    d.s4_gun_timing(env, run_start, {});
    EXPECT_FALSE(d.wants_snapshot());
    EXPECT_EQ(d.overlay_text(), nullptr);

    FrameNetworkStats stats;
    const PassNetworkView net{{}, {}, stats, 1ms};
    d.p1_pass_start();
    d.p2_after_network(net, 16ms);
    d.p3_player_actions(run_start, {}, false);
    d.p4_controls(run_start, {}, true, std::nullopt);
    d.p5_feel(net, 16ms, {}, run_start);
    d.p6_presentation_trace(nullptr, run_start, 16ms, {});
    d.p9_after_present(run_start, 16ms, {}, stats, {}, {}, std::nullopt);
    EXPECT_EQ(err.str(), "");

    // Render timing is off, so the last argument alone makes the meter here. overlay_text() then
    // points to an optional, hence the double dereference below.
    d.p3_player_actions(run_start, {}, true);
    ASSERT_NE(d.overlay_text(), nullptr);
    EXPECT_EQ(**d.overlay_text(), FrameTimingMeter::initial_overlay_text);
}

TEST(Diagnostics, GunTimingSeesTheStartUpCameraWithLocalTickOne) {
    std::ostringstream err;
    Diagnostics d(err);
    d.s4_gun_timing(Environment::from_map({{"ZORV_GUN_TIMING_LOG", "1"}}), run_start, {false, 0, 1, 0});
    // The values are those of the start-up call, so no line is written; the next call differs and
    // is logged at 32 ms.
    d.p3_player_actions(run_start + 16ms, {false, 0, 1, 0}, false);
    d.p3_player_actions(run_start + 32ms, {true, 0, 1, 3}, false);
    EXPECT_EQ(err.str(),
              "gun_timing enabled=1 env=ZORV_GUN_TIMING_LOG\n"
              "gun_timing_event kind=camera t=0.000 view=3d camera=CHASE local_tick=1 replicated_tick=0\n"
              "gun_timing_event kind=camera t=0.032 view=map camera=CHASE local_tick=1 replicated_tick=3\n");
}

TEST(Diagnostics, RenderTimingLogModeReportsOnStandardError) {
    std::ostringstream err;
    Diagnostics d(err);
    d.s2_meter_and_health(config::RenderTiming::log, Environment::from_map({}), run_start);
    ASSERT_TRUE(d.meter);
    // In log mode the pointer is set but the optional behind it is empty: the figures go to the
    // stream, not to an overlay.
    EXPECT_EQ(d.overlay_text(), &d.meter->overlay_text());
    EXPECT_FALSE(d.meter->overlay_text());
    FrameNetworkStats stats;
    d.p1_pass_start();
    // Filled in between the start and the end of the pass, and reported as active_ms. One frame of
    // 760 ms gives 1 / 0.760 = 1.3 fps.
    d.sample.active = 5ms;
    d.p9_after_present(run_start, 760ms, {}, stats, {}, {}, std::nullopt);
    EXPECT_TRUE(err.str().starts_with("render_timing fps=1.3 max_ms=760.0 active_ms=5.0 ")) << err.str();
}

}  // namespace
}  // namespace zorv_client
