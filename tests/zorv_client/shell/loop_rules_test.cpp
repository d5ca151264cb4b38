// The frame loop's small rules: the look preset, the free-running ownship's
// visual lead, gaining and losing the player's aircraft, the pacing sleep,
// the adaptive presentation delay of the start-up and the replay mode's keys.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "zorv_client/shell/loop_rules.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using platform::KeyDown;
using platform::KeyUp;
namespace keys = platform::keys;

// Rows with two inputs held pin the order of precedence: K over J, hat right over hat up, ';' over
// hat down, hat down over hat up. K and hat down both give preset 0 but rank differently, so they
// can't be folded into one check: hat down yields to ';'. With nothing held the result is 6.
TEST(LookPreset, TheFirstMatchingLookWins) {
    struct Case {
        const char* name;
        std::function<void(input::InputState&)> set;
        std::uint8_t preset;
    };
    const Case cases[] = {
        {"nothing held", [](input::InputState&) {}, 6},
        {"K", [](input::InputState& s) { s.look_rear_down_held = true; }, 0},
        {"K beats J", [](input::InputState& s) { s.look_rear_down_held = s.look_left_held = true; }, 0},
        {"J", [](input::InputState& s) { s.look_left_held = true; }, 1},
        {"hat left", [](input::InputState& s) { s.pad_left = true; }, 1},
        {"L", [](input::InputState& s) { s.look_right_held = true; }, 2},
        {"hat right beats hat up", [](input::InputState& s) { s.pad_right = s.pad_up = true; }, 2},
        {";", [](input::InputState& s) { s.look_forward_up_held = true; }, 3},
        {"; beats hat down", [](input::InputState& s) { s.look_forward_up_held = s.pad_down = true; }, 3},
        {"hat down", [](input::InputState& s) { s.pad_down = true; }, 0},
        {"hat down beats hat up", [](input::InputState& s) { s.pad_down = s.pad_up = true; }, 0},
        {"hat up", [](input::InputState& s) { s.pad_up = true; }, 5},
    };
    for (const auto& c : cases) {
        // A fresh state for each case, since the setters only switch flags on and an earlier
        // case's held look would otherwise win.
        input::InputState state;
        c.set(state);
        EXPECT_EQ(look_preset(state), c.preset) << c.name;
    }
}

// Without an earlier send the lead is the frame time alone. With one, the larger value counts: 40
// ms since the send beats a 16 ms frame, 5 ms does not.
TEST(FreeRunningOwnshipVisualLead, TheLongerOfTheFrameAndTheTimeSinceTheLastSend) {
    const MonoInstant now{10s};
    EXPECT_EQ(free_running_ownship_visual_lead(16ms, now, std::nullopt), 16ms);
    EXPECT_EQ(free_running_ownship_visual_lead(16ms, now, now - 40ms), 40ms);
    EXPECT_EQ(free_running_ownship_visual_lead(16ms, now, now - 5ms), 16ms);
    // A send stamped after the clock reading counts as no time since.
    EXPECT_EQ(free_running_ownship_visual_lead(16ms, now, now + 5ms), 16ms);
}

// apply_presence_change works on edges: it compares had with has and the earlier fatal flag with
// the present one, changes the view in place and returns whether the transition is to be reset,
// which is expected for the two spawns alone.
TEST(PresenceChange, SpawnDespawnAndTheFirstFatalPass) {
    struct Case {
        const char* name;
        bool had, has;
        // Empty when there is no aircraft to be fatal, which differs from false: going from false
        // to true moves the camera to chase, going from empty to true does not.
        std::optional<bool> previous_fatal, fatal;
        ViewState before;
        bool map_shown;
        CameraMode camera;
        std::uint8_t ready_room_zoom;
        bool reset_transition;
    };
    // Zoom 3 and the bomb camera differ from what a spawn, a despawn or a fatal pass sets (pov,
    // zoom 1, chase), so both a missing change and an unwanted one show up.
    ViewState zoomed;
    zoomed.ready_room_zoom = 3;
    zoomed.camera = CameraMode::bomb;
    ViewState flying = zoomed;
    flying.map_shown = false;
    const Case cases[] = {
        {"spawn hides the map and looks from the cockpit", false, true, std::nullopt, false, zoomed, false,
         CameraMode::pov, 3, true},
        {"despawn shows the map at the ready-room zoom 1", true, false, false, std::nullopt, flying, true,
         CameraMode::bomb, 1, false},
        {"becoming fatal moves to the chase camera", true, true, false, true, flying, false, CameraMode::chase, 3,
         false},
        {"staying fatal keeps the camera", true, true, true, true, flying, false, CameraMode::bomb, 3, false},
        {"spawning already fatal: no earlier flag", false, true, std::nullopt, true, zoomed, false, CameraMode::pov, 3,
         true},
        {"nothing changes in the ready room", false, false, std::nullopt, std::nullopt, zoomed, true,
         CameraMode::bomb, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewState view = c.before;
        std::optional<bool> previous = c.previous_fatal;
        // The view and the previous flag are passed as copies because the call writes to both, and
        // c.before is still needed for the in-flight zoom below.
        EXPECT_EQ(apply_presence_change(view, previous, c.had, c.has, c.fatal), c.reset_transition);
        EXPECT_EQ(view.map_shown, c.map_shown);
        EXPECT_EQ(view.camera, c.camera);
        EXPECT_EQ(view.ready_room_zoom, c.ready_room_zoom);
        // No presence change touches the in-flight zoom; a despawn sets the ready-room zoom only.
        EXPECT_EQ(view.in_flight_zoom, c.before.in_flight_zoom);
        // The present flag is stored for the next pass. After spawning already fatal it holds
        // true, so the next fatal pass counts as staying fatal and the camera remains in the
        // cockpit.
        EXPECT_EQ(previous, c.fatal);
    }
}

// The budget is 16.667 ms a frame: after 5 ms of work 11.667 ms are left to sleep. Work of 20 ms
// would leave a negative rest, which is cut to zero, and with vsync on the result is zero even
// when time is left.
TEST(PacingSleep, OnlyWithVsyncOffAndOnlyTheRestOfTheBudget) {
    EXPECT_EQ(pacing_sleep(false, 5ms), nanoseconds{11'667'000});
    EXPECT_EQ(pacing_sleep(false, 0ms), nanoseconds{16'667'000});
    EXPECT_EQ(pacing_sleep(false, 20ms), 0ns);
    EXPECT_EQ(pacing_sleep(false, nanoseconds{16'667'000}), 0ns);
    EXPECT_EQ(pacing_sleep(true, 5ms), 0ns);
}

// The configured delay is clamped to 33..116 ms to give the start value: 20 becomes 33, 200
// becomes 116 and 83 stays. The printed initial_ms is the configured number before clamping, so it
// can lie outside the floor and ceiling on the same line.
TEST(AdaptivePresentationDelay, OnlyWithoutAFixedDelayAndStartedWithinItsBounds) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> remote_delay_ms;  // none: remote presentation off
        bool fixed;
        const char* line;                              // empty: no adaptive delay
        std::uint32_t start_ms;
    };
    const Case cases[] = {
        {"20 ms configured", 20, false, "presentation_delay adaptive=1 initial_ms=20 floor_ms=33 ceiling_ms=116\n", 33},
        {"200 ms configured", 200, false, "presentation_delay adaptive=1 initial_ms=200 floor_ms=33 ceiling_ms=116\n",
         116},
        {"default", 83, false, "presentation_delay adaptive=1 initial_ms=83 floor_ms=33 ceiling_ms=116\n", 83},
        {"fixed delay set", 20, true, "", 0},
        {"remote presentation off", std::nullopt, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state::PresentationSettings settings;
        // Leaving settings.remote empty is how remote presentation is switched off; a delay of 0
        // ms would be a different setting.
        if (c.remote_delay_ms) {
            settings.remote.emplace();
            settings.remote->delay_ms = *c.remote_delay_ms;
        }
        settings.fixed_remote_delay = c.fixed;
        std::ostringstream out;
        const auto delay = adaptive_presentation_delay(settings, out);
        EXPECT_EQ(out.str(), c.line);
        // An expected line and an expected delay go together, so the line's first character tells
        // whether a value must be present. For the rows without one, start_ms is never read.
        ASSERT_EQ(delay.has_value(), *c.line != '\0');
        if (delay) {
            EXPECT_EQ(delay->current_delay_ms, c.start_ms);
            // Target and current delay start equal, so there is nothing to move towards until
            // arrivals have been measured.
            EXPECT_EQ(delay->target_delay_ms, c.start_ms);
            EXPECT_TRUE(delay->arrival_gaps.empty());
            EXPECT_FALSE(delay->last_arrival);
        }
    }
}

// Each event goes through handle_replay_event once. Quitting and playback commands come back in
// the outcome, while the map and the held or toggled inputs are changed through the references.
TEST(ReplayEvents, KeysOfTheReplayMode) {
    struct Case {
        const char* name;
        platform::WindowEvent event;
        // Whether the replay is running is the caller's knowledge; it decides if Space yields
        // pause or play.
        bool playing = true;
        bool end_loop = false;
        std::optional<ReplayControlCommand> command;
        bool map_shown = false;  // from false
        // Accepts any state by default, so just the rows about an input flag need a check of their
        // own.
        std::function<bool(const input::InputState&)> check = [](const input::InputState&) { return true; };
    };
    // The last value of KeyDown marks a key repeat. Escape quits on a repeat too, but Space, the
    // arrows and the backquote act on the first press alone; otherwise holding Space would flip
    // between pause and play. The two backquote rows also show that the caption starts out hidden.
    const Case cases[] = {
        {"Escape", KeyDown{keys::escape, 0, false}, true, true, std::nullopt},
        {"a held Escape still quits", KeyDown{keys::escape, 0, true}, true, true, std::nullopt},
        {"window close", platform::QuitRequested{}, true, true, std::nullopt},
        {"close button", platform::WindowChange{1, platform::WindowChangeKind::CloseRequested, 0, 0}, true, true,
         std::nullopt},
        {"Space pauses a playing replay", KeyDown{keys::space, 0, false}, true, false, ReplayControlCommand::pause()},
        {"Space plays a paused one", KeyDown{keys::space, 0, false}, false, false, ReplayControlCommand::play()},
        {"a held Space does nothing", KeyDown{keys::space, 0, true}, true, false, std::nullopt},
        {"Shift+Right scrubs 10 s", KeyDown{keys::right, platform::key_mods::left_shift, false}, true, false,
         ReplayControlCommand::scrub(10)},
        {"a held arrow does not scrub again", KeyDown{keys::left, 0, true}, true, false, std::nullopt},
        {"v steps the camera", KeyDown{'v', 0, false}, true, false, ReplayControlCommand::camera_next()},
        {"Tab shows the map", KeyDown{keys::tab, 0, false}, true, false, std::nullopt, true},
        {"h opens the help", KeyDown{'h', 0, false}, true, false, std::nullopt, false,
         [](const input::InputState& s) { return s.help_open; }},
        {"F1 too", KeyDown{keys::f1, 0, false}, true, false, std::nullopt, false,
         [](const input::InputState& s) { return s.help_open; }},
        {"n switches nameplates on", KeyDown{'n', 0, false}, true, false, std::nullopt, false,
         [](const input::InputState& s) { return s.nameplates_on; }},
        {"the backquote shows the HUD, as in live play", KeyDown{'`', 0, false}, true, false, std::nullopt, false,
         [](const input::InputState& s) { return !s.view_caption_hidden; }},
        {"a held backquote does nothing", KeyDown{'`', 0, true}, true, false, std::nullopt, false,
         [](const input::InputState& s) { return s.view_caption_hidden; }},
        {"J holds the left look", KeyDown{'j', 0, false}, true, false, std::nullopt, false,
         [](const input::InputState& s) { return s.look_left_held; }},
        {"typed text is dropped", platform::TextInput{"x"}, true, false, std::nullopt},
        {"a key without a code", KeyDown{std::nullopt, 0, false}, true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input::InputState state;
        bool map_shown = false;
        const ReplayKeyOutcome outcome = handle_replay_event(c.event, c.playing, state, map_shown);
        EXPECT_EQ(outcome.end_loop, c.end_loop);
        EXPECT_EQ(outcome.command, c.command);
        EXPECT_EQ(map_shown, c.map_shown);
        EXPECT_TRUE(c.check(state));
    }
}

// One state and one map flag run through all the steps, so their order matters: each expectation
// builds on what the event before it left.
TEST(ReplayEvents, LookKeysHideTheMapUntilReleasedAndTabTogglesIt) {
    input::InputState state;
    bool map_shown = true;
    (void)handle_replay_event(KeyDown{';', 0, false}, true, state, map_shown);
    EXPECT_TRUE(state.look_forward_up_held);
    EXPECT_FALSE(map_shown);
    (void)handle_replay_event(KeyUp{';', 0}, true, state, map_shown);
    EXPECT_FALSE(state.look_forward_up_held);
    // Releasing the look key ends the look but does not bring the map back; that takes a press of
    // Tab.
    EXPECT_FALSE(map_shown);
    (void)handle_replay_event(KeyDown{keys::tab, 0, false}, true, state, map_shown);
    EXPECT_TRUE(map_shown);
    (void)handle_replay_event(KeyDown{keys::tab, 0, true}, true, state, map_shown);
    // A repeated Tab changes nothing, so holding the key does not make the map flicker.
    EXPECT_TRUE(map_shown);
    (void)handle_replay_event(KeyDown{keys::tab, 0, false}, true, state, map_shown);
    EXPECT_FALSE(map_shown);
}

}  // namespace
}  // namespace zorv_client
