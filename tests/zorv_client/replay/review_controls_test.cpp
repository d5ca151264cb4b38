/*
 * Exercises replay control from three sources: commands built directly, a comma-separated
 * environment list and key presses. All three yield the same command type, which
 * apply_replay_control turns into changes of the playback, client state, camera mode and map flag.
 * Most apply and run tests build a Review, which owns that shared state over the standard
 * recording of ticks 100 to 108. Order matters within a test, as each command starts from what the
 * last one left. The parsing, key and checkpoint text tests need no playback.
 */
#include "zorv_client/replay/review_controls.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "replay_fixture.hpp"
#include "support/temp_dir.hpp"

namespace zorv_client {
namespace {

using replay::testing::ReplayFixture;
using replay::testing::content_bundle;
using zorv_client::testing::TempDir;
using C = ReplayControlCommand;

// Counts how often the camera was told to start over, and for which mode.
struct FollowLog {
    // Holds the mode passed with each reset, oldest first, so both the count and the order can be
    // compared.
    std::vector<std::uint8_t> resets;
    void reset_to_mode(std::uint8_t mode) { resets.push_back(mode); }
};

// Everything a command can touch, over a freshly loaded standard recording. Playback starts out
// running at tick 100 with the focus on a2, so tests that need it paused must pause or seek first.
struct Review {
    Review() {
        // The folder object ends with the constructor, so the playback has to work from what load
        // has already read.
        TempDir dir;
        auto loaded = replay::LoadedReplayBundle::load(ReplayFixture::standard().write(dir.path()), content_bundle());
        EXPECT_TRUE(loaded) << loaded.error().message();
        playback.emplace(std::move(*loaded), false, replay::kMaxReplayPassWork, replay::standing_clock);
        playback->activate(state);
    }
    void apply(const C& command) { apply_replay_control(command, *playback, state, camera_mode, follow, map_view); }

    // Optional because a playback can be built only after the bundle has loaded, in the
    // constructor body. The members with initializers below are ready by then, so activate can
    // take state.
    std::optional<replay::ReplayPlayback> playback;
    state::ClientState state{"Wren", "test", "/nonexistent"};
    std::uint8_t camera_mode = 0;
    FollowLog follow;
    bool map_view = true;
    assets::ClientRenderAssets terrain;
};

// Builds the environment from a map, so no test depends on or changes the variables of the
// process.
Environment env_with(std::string value) {
    return Environment::from_map({{std::string(kReplayReviewCommandsEnvVar), std::move(value)}});
}

TEST(ReplayControlCommands, CheckpointLabels) {
    const std::pair<C, const char*> cases[] = {
        {C::pause(), "pause"},          {C::play(), "play"},           {C::restart(), "restart"},
        {C::scrub(-30), "scrub:-30"},   {C::step(5), "step:5"},        {C::speed(-1), "speed:-1"},
        {C::speed_reset(), "speed:reset"}, {C::focus(1), "focus:1"},   {C::focus(-1), "focus:-1"},
        {C::camera_next(), "camera:next"},
    };
    // Numbers print with a minus sign but no plus sign, and a focus change prints its step rather
    // than the word used in the list.
    for (const auto& [command, label] : cases) EXPECT_EQ(command.checkpoint_label(), label);
}

TEST(ReplayControlApply, PauseAndPlaySetTheirNoticeEvenWithoutAChange) {
    Review r;
    // Playback is already running here, so the notice must come from the command itself and not
    // from a change of state.
    r.apply(C::play());
    EXPECT_TRUE(r.playback->playing());
    EXPECT_EQ(r.state.notice, "replay play");
    // 8 ms at 60 ticks per second is 0.48 of a tick: enough to leave a remainder in the
    // accumulator but not to reach the next tick. Pausing must drop that remainder.
    r.playback->advance_for_frame(state::Duration{8'000'000}, r.state, r.terrain);
    ASSERT_GT(r.playback->tick_accumulator(), 0.0);
    r.apply(C::pause());
    EXPECT_FALSE(r.playback->playing());
    EXPECT_EQ(r.playback->tick_accumulator(), 0.0);
    EXPECT_EQ(r.state.notice, "replay pause");
    // Overwrites the notice so that the second pause, which changes nothing in the playback, is
    // seen to set it again.
    r.state.notice = "other";
    r.apply(C::pause());
    EXPECT_EQ(r.state.notice, "replay pause");
}

TEST(ReplayControlApply, SpeedStepsWithinTheTable) {
    Review r;
    // The rows run in order on one playback. From 1x, one step down gives 0.5x, and 100 more stop
    // at the lowest speed, 0.25x. Going up stops at 4x in the same way, and a step of 0 keeps the
    // speed but still reports it.
    const std::pair<C, const char*> steps[] = {
        {C::speed(-1), "replay speed 0.5x"}, {C::speed(-100), "replay speed 0.25x"}, {C::speed(-1), "replay speed 0.25x"},
        {C::speed_reset(), "replay speed 1x"}, {C::speed(1), "replay speed 2x"},   {C::speed(100), "replay speed 4x"},
        {C::speed(1), "replay speed 4x"},    {C::speed(0), "replay speed 4x"},      {C::speed_reset(), "replay speed 1x"},
    };
    for (const auto& [command, notice] : steps) {
        r.apply(command);
        EXPECT_EQ(r.state.notice, notice) << command.checkpoint_label();
    }
}

TEST(ReplayControlApply, SeeksSetNoNoticeOfTheirOwnAndRestartPlays) {
    // The same seeks straight through the playback leave the notice that
    // the applied frames left.
    Review by_command, direct;
    by_command.apply(C::step(3));
    direct.playback->step_ticks(3, direct.state);
    EXPECT_EQ(by_command.playback->current_tick(), 103u);
    EXPECT_EQ(by_command.state.notice, direct.state.notice);
    // One second is 60 ticks, so going back from 103 would land on 43. The seek stops at the first
    // recorded tick, 100.
    by_command.apply(C::scrub(-1));
    direct.playback->scrub_seconds(-1, direct.state);
    EXPECT_EQ(by_command.playback->current_tick(), 100u);
    EXPECT_EQ(by_command.state.notice, direct.state.notice);
    // The seeks leave playback paused although it began running; restart then sets it going again.
    EXPECT_FALSE(by_command.playback->playing());
    by_command.apply(C::restart());
    EXPECT_TRUE(by_command.playback->playing());
    EXPECT_EQ(by_command.state.notice, "replay restart");
}

TEST(ReplayControlApply, FocusCommandCyclesTheFocus) {
    Review r;
    // Going back from a2 wraps round to a3, not to a1. Tick 100 holds only a2 and a1, and a3 first
    // appears at tick 102, so the cycle is not limited to aircraft in the current frame.
    r.apply(C::focus(-1));
    EXPECT_EQ(r.state.notice, "replay focus a3");
    EXPECT_EQ(r.playback->overlay().focus, "a3");
}

TEST(ReplayControlApply, CameraCyclesBombFocusPovChase) {
    Review r;
    std::vector<std::string> notices;
    std::vector<std::uint8_t> modes;
    for (int press = 0; press < 4; ++press) {
        // Turned on again before each press, so every camera change is shown to leave the map
        // view.
        r.map_view = true;
        r.apply(C::camera_next());
        notices.push_back(r.state.notice);
        modes.push_back(r.camera_mode);
        EXPECT_FALSE(r.map_view);
    }
    EXPECT_EQ(notices, (std::vector<std::string>{"replay camera BOMB", "replay camera FOCUS", "replay camera POV",
                                                 "replay camera CHASE"}));
    // The cycle does not follow the numeric order of the modes: from 0 it goes to 1, 3, 2 and back
    // to 0.
    EXPECT_EQ(modes, (std::vector<std::uint8_t>{1, 3, 2, 0}));
    // One reset for each press, made with the new mode rather than the one being left.
    EXPECT_EQ(r.follow.resets, modes);
    // Other commands leave the camera alone.
    r.apply(C::pause());
    EXPECT_EQ(r.follow.resets.size(), 4u);
}

TEST(ReplayReviewList, ReadsTheVariable) {
    struct Case {
        std::optional<std::string> value;
        std::vector<C> commands;
    };
    // Blank entries are dropped and spaces, tabs and newlines around an entry are trimmed. Numbers
    // may carry a plus sign or leading zeros, so step:007 is 7, and the lowest 32-bit value is
    // accepted.
    const Case cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {" , ,, ", {}},
        {" pause , step:5 ,, camera:next ", {C::pause(), C::step(5), C::camera_next()}},
        {"scrub:+30,scrub:-30,step:-2147483648,step:007", {C::scrub(30), C::scrub(-30), C::step(INT32_MIN), C::step(7)}},
        {"play,restart,focus:next,focus:previous,speed:reset",
         {C::play(), C::restart(), C::focus(1), C::focus(-1), C::speed_reset()}},
        {"\tpause\n", {C::pause()}},
    };
    for (const auto& c : cases) {
        // An unset variable is a different input from an empty one, yet both give an empty list
        // and no error.
        auto env = c.value ? env_with(*c.value) : Environment::from_map({});
        auto commands = replay_review_commands_from_env(env);
        ASSERT_TRUE(commands) << commands.error();
        EXPECT_EQ(*commands, c.commands) << c.value.value_or("(unset)");
    }
}

TEST(ReplayReviewList, RefusesTheFirstBadEntry) {
    const std::string expected_tail =
        "; expected pause, play, restart, scrub:<seconds>, step:<ticks>, focus:next, focus:previous, camera:next, "
        "or speed:reset";
    // One bad entry refuses the whole list, even after valid ones. Names are case sensitive,
    // numbers must fit in 32 bits, and space after the colon is not trimmed. The message quotes
    // the entry with quotes, backslashes and control characters escaped, and a byte that is not
    // valid UTF-8 becomes the replacement character.
    const std::pair<std::string, std::string> cases[] = {
        {"pause,Play", R"("Play")"},
        {"scrub:2147483648", R"("scrub:2147483648")"},
        {"step:-2147483649", R"("step:-2147483649")"},
        {"step:", R"("step:")"},
        {"step:+", R"("step:+")"},
        {"step:1x", R"("step:1x")"},
        {"step: 1", R"("step: 1")"},
        {"speed:1", R"("speed:1")"},
        // A focus checkpoint's label shows its step, but the list names
        // focus changes by word only.
        {"focus:1", R"("focus:1")"},
        {"focus:-1", R"("focus:-1")"},
        {"focus:next,focus", R"("focus")"},
        {"say \"hi\"\\now", R"("say \"hi\"\\now")"},
        {"tab\there\x01", R"("tab\there\u{1}")"},
        {"pa\xffuse", "\"pa\xef\xbf\xbduse\""},
    };
    for (const auto& [value, quoted] : cases) {
        auto commands = replay_review_commands_from_env(env_with(value));
        ASSERT_FALSE(commands) << value;
        EXPECT_EQ(commands.error(), "invalid ZORV_REPLAY_REVIEW_COMMANDS command " + quoted + expected_tail);
    }
}

TEST(ReplayReviewList, RunsWithOneCheckpointLineEach) {
    Review r;
    r.map_view = false;
    auto commands = replay_review_commands_from_env(env_with("pause, step:5,,camera:next,focus:previous,play"));
    ASSERT_TRUE(commands) << commands.error();
    std::ostringstream out;
    run_replay_review_commands(*commands, *r.playback, r.state, r.camera_mode, r.follow, r.map_view, out);
    // Each line shows the state after its command. The step from 100 to 105 crosses into the
    // second chunk, and the blank entry prints nothing. The label comes from the command, not the
    // input text, so focus:previous appears as focus:-1.
    EXPECT_EQ(out.str(),
              "replay_review_checkpoint command=pause tick=100 playing=false focus=a2 camera=CHASE\n"
              "replay_review_checkpoint command=step:5 tick=105 playing=false focus=a2 camera=CHASE\n"
              "replay_review_checkpoint command=camera:next tick=105 playing=false focus=a2 camera=BOMB\n"
              "replay_review_checkpoint command=focus:-1 tick=105 playing=false focus=a3 camera=BOMB\n"
              "replay_review_checkpoint command=play tick=105 playing=true focus=a3 camera=BOMB\n");
}

TEST(ReplayReviewCheckpoint, WithoutFocus) {
    replay::ReplayOverlay overlay;
    overlay.current_tick = 9;
    EXPECT_EQ(replay_review_checkpoint_line("restart", overlay, 3),
              "replay_review_checkpoint command=restart tick=9 playing=false focus=none camera=FOCUS");
}

TEST(ReplayReviewCheckpoint, AFocusIdFromTheBundleKeepsToItsLine) {
    replay::ReplayOverlay overlay;
    overlay.current_tick = 9;
    overlay.focus = "a1\nforged=1\x1b[2J";
    // The newline and the escape character are written as \x0a and \x1b. A raw newline would split
    // one checkpoint into two lines.
    EXPECT_EQ(replay_review_checkpoint_line("restart", overlay, 3),
              "replay_review_checkpoint command=restart tick=9 playing=false focus=a1\\x0aforged=1\\x1b[2J "
              "camera=FOCUS");
}

TEST(ReplayKeys, MapToCommands) {
    namespace keys = platform::keys;
    constexpr std::uint16_t left_shift = platform::key_mods::left_shift;
    constexpr std::uint16_t right_shift = platform::key_mods::right_shift;
    struct Case {
        std::int32_t key;
        std::uint16_t mods;
        bool playing;
        std::optional<C> command;
    };
    // The playing flag matters only for space, which toggles. Either shift key turns a scrub of 1
    // second into 10, while shift with q changes nothing.
    const Case cases[] = {
        {keys::space, 0, true, C::pause()},
        {keys::space, 0, false, C::play()},
        {keys::right, 0, true, C::scrub(1)},
        {keys::right, left_shift, true, C::scrub(10)},
        {keys::left, 0, true, C::scrub(-1)},
        {keys::left, right_shift, true, C::scrub(-10)},
        {'.', 0, true, C::step(1)},
        {',', 0, true, C::step(-1)},
        {'=', 0, true, C::speed(1)},
        {'-', 0, true, C::speed(-1)},
        {'0', 0, true, C::speed_reset()},
        {keys::scancode_mask | 98, 0, true, C::speed_reset()},
        {'e', 0, true, C::focus(1)},
        {'q', left_shift, true, C::focus(-1)},
        {'r', 0, true, C::restart()},
        {'v', 0, true, C::camera_next()},
        {'x', 0, true, std::nullopt},
        {keys::escape, 0, true, std::nullopt},
        {keys::up, 0, true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replay_command_for_key(platform::KeyDown{c.key, c.mods, false}, c.playing), c.command) << c.key;
        // The same key with the last flag set must give no command, even where the first check
        // expects one.
        EXPECT_EQ(replay_command_for_key(platform::KeyDown{c.key, c.mods, true}, c.playing), std::nullopt) << c.key;
    }
    EXPECT_EQ(replay_command_for_key(platform::KeyDown{std::nullopt, 0, false}, true), std::nullopt);
}

TEST(ReplayKeys, SpaceAtTheEndPlaysForOneFrameAndRRestarts) {
    Review r;
    // Ten seconds is 600 ticks, far beyond the 8 that remain, so playback runs to tick 108 and
    // stops there.
    r.playback->advance_for_frame(std::chrono::seconds(10), r.state, r.terrain);
    ASSERT_FALSE(r.playback->overlay().playing);
    r.apply(*replay_command_for_key(platform::KeyDown{platform::keys::space, 0, false}, r.playback->overlay().playing));
    EXPECT_TRUE(r.playback->playing());
    // Just over one tick at 60 per second, so a tick falls due. With nothing left after 108,
    // playback stops again without moving.
    r.playback->advance_for_frame(state::Duration{16'666'667}, r.state, r.terrain);
    EXPECT_FALSE(r.playback->playing());
    EXPECT_EQ(r.playback->current_tick(), 108u);
    // Restart ignores the playing flag, and works from the end by going back to tick 100.
    r.apply(*replay_command_for_key(platform::KeyDown{'r', 0, false}, false));
    EXPECT_TRUE(r.playback->playing());
    EXPECT_EQ(r.playback->current_tick(), 100u);
}

}  // namespace
}  // namespace zorv_client
