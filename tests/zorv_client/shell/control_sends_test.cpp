/*
 * Checks how one frame's input becomes control messages on the link. Each run passes the frame
 * time to a pacer, which decides how many sends are due; the controls are sampled, steered by the
 * autopilot if it is on, and sent with rising sequence numbers, while shots also trigger sounds.
 * The client state, pacer, sequence counter and autopilot live in the fixture, so consecutive runs
 * in one test act like consecutive frames. A missing link, an unusable aircraft and a closed
 * command queue each take a different way out.
 */
#include "zorv_client/shell/control_sends.hpp"

#include <gtest/gtest.h>

#include "fake_link.hpp"
#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using namespace state::testing;
using testing::FakeLink;

// Notes each cue as a short word, so tests can count sounds without any audio output.
struct RecordedSounds final : ControlSounds {
    std::vector<std::string> played;
    void primary_dry_fire_click() override { played.push_back("dry"); }
    void local_gun_fire() override { played.push_back("gun"); }
    void bomb_release_side_cue() override { played.push_back("bomb"); }
};

class ControlSends : public ::testing::Test {
protected:
    ControlSends() {
        join_and_fly(state);
        // Ammunition is needed for a held trigger to fire rounds instead of giving the dry click.
        state.aircraft["a1"].primary_ammo_remaining = 200;
    }
    std::expected<ControlSendsOutcome, ClientError> run(std::chrono::nanoseconds dt, bool with_link = true) {
        // The clock is frozen at 10 s, so sampled_at can be compared exactly; pacing depends on dt
        // alone, not on this clock.
        const MonoInstant now = MonoInstant{} + 10s;
        return run_control_sends(state, input, with_link ? &link : nullptr, sends, autopilot, dt, sounds,
                                 {[now] { return now; }, [] { return WallTime{}; }});
    }
    std::vector<std::uint32_t> sequences() const {
        std::vector<std::uint32_t> out;
        for (const auto& c : link.controls) out.push_back(c.input_seq);
        return out;
    }

    state::ClientState state = make_state();
    input::InputState input;
    FakeLink link;
    ControlSendState sends;
    AutopilotState autopilot;
    RecordedSounds sounds;
};

TEST_F(ControlSends, A50MillisecondFrameSendsThreeControlsInSequence) {
    input.key_fire_primary_held = true;
    auto outcome = run(50ms);
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->controls);
    EXPECT_TRUE(outcome->controls->fire_primary);
    EXPECT_EQ(outcome->sampled_at, MonoInstant{} + 10s);
    EXPECT_EQ(sequences(), (std::vector<std::uint32_t>{1, 2, 3}));
    for (const auto& c : link.controls) EXPECT_EQ(c.aircraft_id, "a1");
    // The counter holds the next number to use, so after sending 1, 2 and 3 it reads 4.
    EXPECT_EQ(sends.input_seq, 4u);
    // Every primary shot of the frame went out with one of the sends.
    std::size_t reports = 0;
    for (const auto& c : link.controls) reports += c.primary_report ? 1 : 0;
    // A report must ride on a single send, not on all three, or the same shot would be reported
    // repeatedly. The gun sound is tied to the same condition.
    EXPECT_EQ(reports, outcome->primary_report ? 1u : 0u);
    EXPECT_EQ(std::count(sounds.played.begin(), sounds.played.end(), "gun"), outcome->primary_report ? 1 : 0);

    // 16 ms more is not a whole slot yet; 1 ms more is.
    ASSERT_TRUE(run(16ms));
    // The total is now 66 ms, short of a fourth slot; at 67 ms it is due. That fits slots of 1/60
    // s, where four take about 66.7 ms.
    EXPECT_EQ(sends.input_seq, 4u);
    ASSERT_TRUE(run(1ms));
    EXPECT_EQ(sequences(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

TEST_F(ControlSends, WithoutARuntimeThePacerResetsAndTheSequenceStays) {
    ASSERT_TRUE(run(10ms));  // 10 ms accumulated, nothing due yet
    EXPECT_TRUE(link.controls.empty());
    EXPECT_EQ(sends.pacer.accumulated(), 10ms);
    auto outcome = run(50ms, false);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->controls);
    // Time is dropped, not saved up: keeping 10 + 50 ms would release a burst of three controls
    // once a link is back.
    EXPECT_EQ(sends.pacer.accumulated(), 0ns);
    EXPECT_EQ(sends.input_seq, 1u);
    EXPECT_TRUE(link.controls.empty());
}

TEST_F(ControlSends, ACrashedAircraftClearsOneShotsAndTheAutopilot) {
    autopilot.mode = AutopilotMode::orbit;
    state.aircraft["a1"].status.crashed = true;
    input.toggle_ignition_once = true;
    input.fire_secondary_once = true;
    auto outcome = run(50ms);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->controls);
    // One-shot requests are cleared even though nothing was sent, so they cannot linger and act in
    // a later frame.
    EXPECT_FALSE(input.toggle_ignition_once || input.fire_secondary_once);
    EXPECT_EQ(autopilot.mode, AutopilotMode::off);
    EXPECT_TRUE(link.controls.empty());

    // Not spawned at all: the autopilot goes off too.
    state = make_state();
    // The run above switched the mode off, so it is set again to make this check meaningful.
    autopilot.mode = AutopilotMode::level;
    ASSERT_TRUE(run(50ms));
    EXPECT_EQ(autopilot.mode, AutopilotMode::off);
}

TEST_F(ControlSends, ABombWithoutReportIsClearedFromTheControls) {
    state.aircraft["a1"].bombs_remaining = 0;
    input.fire_secondary_once = true;
    // 20 ms covers one slot but not two, so exactly one control is expected.
    auto outcome = run(20ms);
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->controls);
    EXPECT_FALSE(outcome->controls->fire_secondary);
    ASSERT_EQ(link.controls.size(), 1u);
    EXPECT_FALSE(link.controls[0].controls.fire_secondary);
    EXPECT_FALSE(link.controls[0].secondary_report);
    EXPECT_EQ(std::count(sounds.played.begin(), sounds.played.end(), "bomb"), 0);
}

TEST_F(ControlSends, StickInputOverridesTheAutopilot) {
    autopilot.mode = AutopilotMode::level;
    input.key_up_held = true;
    ASSERT_TRUE(run(20ms));
    EXPECT_EQ(state.notice, "autopilot manual override");
    EXPECT_EQ(autopilot.mode, AutopilotMode::off);
    ASSERT_EQ(link.controls.size(), 1u);
    EXPECT_NE(link.controls[0].controls.pitch, 0);
}

TEST_F(ControlSends, TheAutopilotSteersWhenTheStickIsCentred) {
    autopilot = {0, 10'000, AutopilotMode::level};  // 10 m above
    state.aircraft["a1"].linear_velocity = {40'000, 0, 0};
    ASSERT_TRUE(run(20ms));
    ASSERT_EQ(link.controls.size(), 1u);
    // The same 2 that the control law gives for a level target 10 m up at 40 m/s.
    EXPECT_EQ(link.controls[0].controls.pitch, 2);
}

TEST_F(ControlSends, AClosedCommandQueueEndsTheRun) {
    link.command_channel_closed = true;
    auto r = run(20ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "client command channel closed unexpectedly");
    // A failed send does not use up its sequence number.
    EXPECT_EQ(sends.input_seq, 1u);
}

}  // namespace
}  // namespace zorv_client
