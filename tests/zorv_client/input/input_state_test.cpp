/*
 * Feeds key events, joystick axes and device flags into InputState and checks the flight controls
 * and requests that result. Key events set held flags, flip toggles or raise one-shot requests;
 * controls_for_send(2) then combines the held keys, device values and keyboard throttle into one
 * set of controls. That call also changes the state: it steps the throttle and uses up the
 * secondary fire and ignition requests, so the number and order of sends matter in each test. The
 * last test follows a debug damage key from the environment switch to its text command.
 */
#include "zorv_client/input/input_state.hpp"

#include <gtest/gtest.h>

#include "zorv_client/platform/window_event.hpp"

namespace zorv_client::input {
namespace {

namespace keys = platform::keys;
using zorv_protocol::FlightControlInput;

// A fresh press is key down with the repeat flag off. The two helpers below send the auto-repeat
// of a held key and its release; the tests rely on the three being told apart.
void press(InputState& s, std::int32_t key, std::uint16_t mods = 0) { s.set_key_with_mod(key, true, mods, false); }
void repeat(InputState& s, std::int32_t key) { s.set_key_with_mod(key, true, 0, true); }
void release(InputState& s, std::int32_t key) { s.set_key_with_mod(key, false, 0, false); }

// Mode 2 is the one that returns controls. Each call counts as one frame and may move the keyboard
// throttle, so call it once per frame meant. If no controls come back, the check fails and neutral
// ones are returned, so the test can go on.
FlightControlInput send(InputState& s) {
    auto controls = s.controls_for_send(2);
    EXPECT_TRUE(controls);
    return controls.value_or(FlightControlInput{});
}

TEST(InputState, StartValues) {
    InputState s;
    EXPECT_TRUE(s.view_caption_hidden);
    EXPECT_EQ(s.view_option, 3);
    EXPECT_FALSE(s.nameplates_on || s.lead_reticle_on || s.help_open || s.leaderboard_open || s.quit_requested);
    EXPECT_FALSE(s.chat_line);
    EXPECT_FALSE(s.game_menu.is_open());
    EXPECT_EQ(s.keyboard_throttle, 0);
    EXPECT_EQ(send(s), FlightControlInput{});
}

TEST(InputState, ArrowsAndYawKeysSteerWithTwentyFour) {
    struct Case {
        std::vector<std::int32_t> held;
        std::int16_t pitch, roll, yaw;
    };
    // Down gives positive pitch, right positive roll and 'a' positive yaw. Opposed keys add up to
    // zero, as -24 + 24, while different axes do not affect each other.
    const Case cases[] = {
        {{keys::down}, 24, 0, 0},
        {{keys::up}, -24, 0, 0},
        {{keys::up, keys::down}, 0, 0, 0},
        {{keys::right}, 0, 24, 0},
        {{keys::left}, 0, -24, 0},
        {{keys::left, keys::right}, 0, 0, 0},
        {{'a'}, 0, 0, 24},
        {{'d'}, 0, 0, -24},
        {{'a', 'd'}, 0, 0, 0},
        {{keys::down, keys::left, 'd'}, 24, -24, -24},
    };
    for (const Case& c : cases) {
        // A new state for each case, so keys held in one do not leak into the next.
        InputState s;
        for (std::int32_t key : c.held) press(s, key);
        FlightControlInput controls = send(s);
        EXPECT_EQ(controls.pitch, c.pitch) << c.held.size();
        EXPECT_EQ(controls.roll, c.roll) << c.held.size();
        EXPECT_EQ(controls.yaw, c.yaw) << c.held.size();
    }
}

TEST(InputState, ReleasingOneOfTwoOpposedKeysLeavesTheOther) {
    InputState s;
    press(s, keys::up);
    press(s, keys::down);
    EXPECT_EQ(send(s).pitch, 0);
    release(s, keys::up);
    // Each key has its own held flag, so releasing up takes away only its -24 and the 24 from down
    // remains.
    EXPECT_EQ(send(s).pitch, 24);
}

TEST(InputState, KeyboardThrottleStepsThreeAFrameWithinItsRange) {
    struct Case {
        std::uint8_t start;
        bool up, down;
        std::uint8_t after;
    };
    // The range is clamped, not wrapped: 254 + 3 stops at 255 and 2 - 3 stops at 0. With both keys
    // held at 255 the result stays 255, which shows that they cancel before clamping; adding,
    // clamping and then subtracting would give 252.
    const Case cases[] = {
        {0, true, false, 3},     {254, true, false, 255}, {255, true, false, 255}, {2, false, true, 0},
        {3, false, true, 0},     {100, false, true, 97},  {100, true, true, 100},  {255, true, true, 255},
        {0, true, true, 0},      {100, false, false, 100},
    };
    for (const Case& c : cases) {
        InputState s;
        s.keyboard_throttle = c.start;
        if (c.up) press(s, 'w');
        if (c.down) press(s, 's');
        // The controls carry the throttle after this frame's step, and the same value is kept for
        // the next frame.
        EXPECT_EQ(send(s).throttle, c.after) << int(c.start) << c.up << c.down;
        EXPECT_EQ(s.keyboard_throttle, c.after);
    }
}

TEST(InputState, RightStickFlagsStepTheKeyboardThrottleLikeTheKeys) {
    InputState s;
    s.device_throttle_up = true;
    EXPECT_EQ(send(s).throttle, 3);
    // The flag is not used up by a send; it goes on stepping until it is cleared.
    EXPECT_EQ(send(s).throttle, 6);
    s.device_throttle_up = false;
    s.device_throttle_down = true;
    EXPECT_EQ(send(s).throttle, 3);
}

TEST(InputState, SendModesAndTheFlightOneShots) {
    InputState s;
    press(s, 'x');
    press(s, 'i');
    // Mode 0 returns nothing and leaves the one-shots waiting for a later send.
    EXPECT_EQ(s.controls_for_send(0), std::nullopt);
    EXPECT_TRUE(s.fire_secondary_once && s.toggle_ignition_once);

    FlightControlInput controls = send(s);
    EXPECT_TRUE(controls.fire_secondary && controls.toggle_ignition);
    // The second send must not fire or toggle again, although neither key was released in between.
    controls = send(s);
    EXPECT_FALSE(controls.fire_secondary || controls.toggle_ignition);

    press(s, 'x');
    press(s, 'i');
    s.keyboard_throttle = 10;
    press(s, 'w');
    // Mode 1 also returns nothing, but it drops the one-shots, so a press made now does not take
    // effect in a later frame.
    EXPECT_EQ(s.controls_for_send(1), std::nullopt);
    EXPECT_FALSE(s.fire_secondary_once || s.toggle_ignition_once);
    // Mode 1 does not step the throttle either.
    EXPECT_EQ(s.keyboard_throttle, 10);
}

TEST(InputState, DeviceValuesReplaceTheKeyboardEvenAtZero) {
    InputState s;
    press(s, keys::down);
    press(s, keys::right);
    press(s, 'a');
    s.set_joystick_axis(0, 100);  // inside the dead zone: roll 0, but present
    s.set_joystick_axis(1, 200);
    // A device value counts by being present, not by being nonzero. Treating 0 as absent would let
    // the held keys through, with 24 on each axis.
    s.device_yaw = 0;
    FlightControlInput controls = send(s);
    EXPECT_EQ(controls.pitch, 0);
    EXPECT_EQ(controls.roll, 0);
    EXPECT_EQ(controls.yaw, 0);
}

TEST(InputState, JoystickThrottleOverridesWhileKeysStillMoveTheKeyboardThrottle) {
    InputState s;
    s.set_joystick_axis(2, -32768);
    press(s, 'w');
    FlightControlInput controls = send(s);
    // The axis at its negative end means full throttle. Below it the keyboard throttle still moves
    // from 0 to 3, though the controls do not show it.
    EXPECT_EQ(controls.throttle, 255);
    EXPECT_EQ(s.keyboard_throttle, 3);
}

TEST(InputState, FirePrimaryFromSpaceOrDevice) {
    InputState s;
    EXPECT_FALSE(send(s).fire_primary);
    press(s, keys::space);
    // A repeat must not end the held state, or firing would stop while the key is down.
    repeat(s, keys::space);
    EXPECT_TRUE(s.key_fire_primary_held);
    EXPECT_TRUE(send(s).fire_primary);
    release(s, keys::space);
    // With space released, the device flag alone has to keep the gun firing.
    s.device_fire_primary = true;
    EXPECT_TRUE(send(s).fire_primary);
}

TEST(InputState, JoystickAxisScalingReferenceValues) {
    struct Case {
        std::int16_t raw;
        std::int16_t stick;
        std::uint8_t throttle;
    };
    // The throttle runs backwards: -32768, -16384, 0 and 16384 give 255, 190, 125 and 60, a drop
    // of 65 each time, and 32767 gives 0. It has no dead zone: a raw 3276 leaves the stick at 0
    // but already moves the throttle from 125 to 112.
    const Case cases[] = {
        {-32768, -40, 255}, {-16384, -18, 190}, {0, 0, 125},   {16384, 18, 60},
        {32767, 40, 0},     {3276, 0, 112},     {-3276, 0, 138}, {30000, 36, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaled_stick_axis(c.raw), c.stick) << c.raw;
        EXPECT_EQ(scaled_throttle_axis(c.raw), c.throttle) << c.raw;
    }
    // Just past the dead zone the command starts small.
    EXPECT_EQ(scaled_stick_axis(3600), 0);
    // The first nonzero command appears between 3600 and 3700, the same on both sides of the
    // centre.
    EXPECT_EQ(scaled_stick_axis(3700), 1);
    EXPECT_EQ(scaled_stick_axis(-3700), -1);
}

TEST(InputState, JoystickAxesByIndex) {
    InputState s;
    // Axis 0 is roll, 1 pitch, 2 throttle, and both 3 and 5 are yaw.
    s.set_joystick_axis(0, 16384);
    s.set_joystick_axis(1, -16384);
    EXPECT_EQ(s.device_roll, 18);
    EXPECT_EQ(s.device_pitch, -18);
    // Yaw axes are inverted: pushing negative turns left (positive yaw).
    s.set_joystick_axis(3, -16384);
    EXPECT_EQ(s.device_yaw, 18);
    s.set_joystick_axis(5, 32767);
    // Axes 3 and 5 share one yaw value, so the later event replaces the 18 set by axis 3.
    EXPECT_EQ(s.device_yaw, -40);
    s.set_joystick_axis(2, 0);
    EXPECT_EQ(s.device_throttle, 125);
    // A new state is needed here, since the axes above have already filled in values. Axes 4 and 6
    // must leave every one of these empty, so the keyboard stays in charge.
    InputState untouched;
    untouched.set_joystick_axis(4, 32767);
    untouched.set_joystick_axis(6, 32767);
    EXPECT_EQ(untouched.device_roll, std::nullopt);
    EXPECT_EQ(untouched.device_pitch, std::nullopt);
    EXPECT_EQ(untouched.device_yaw, std::nullopt);
    EXPECT_EQ(untouched.device_throttle, std::nullopt);
}

// Each one-shot key: raised by a fresh press, not by a repeat or release.
TEST(InputState, OneShotKeys) {
    struct Case {
        std::int32_t key;
        // A pointer to member lets each row name the flag it expects; s.*c.request reads or writes
        // that flag in the state under test.
        bool InputState::* request;
    };
    const Case cases[] = {
        {'x', &InputState::fire_secondary_once},
        {'i', &InputState::toggle_ignition_once},
        {keys::return_key, &InputState::spawn_requested},
        {'r', &InputState::spawn_requested},
        {'p', &InputState::ready_room_requested},
        {'b', &InputState::load_bomb_requested},
        {'o', &InputState::autopilot_cycle_requested},
        {keys::tab, &InputState::map_toggle_requested},
        {'c', &InputState::map_zoom_in_requested},
        {'z', &InputState::map_zoom_out_requested},
        {'v', &InputState::camera_family_requested},
        {'t', &InputState::global_chat_requested},
        {'y', &InputState::team_chat_requested},
        {'u', &InputState::chat_visibility_requested},
        {'f', &InputState::fps_overlay_requested},
        {keys::f11, &InputState::fullscreen_requested},
        {keys::up, &InputState::previous_side_requested},
        {keys::down, &InputState::next_side_requested},
        {keys::left, &InputState::previous_field_requested},
        {keys::right, &InputState::next_field_requested},
    };
    for (const Case& c : cases) {
        InputState s;
        // Without a fresh press before them, a repeat and a release must not raise the request.
        repeat(s, c.key);
        release(s, c.key);
        EXPECT_FALSE(s.*c.request) << c.key;
        press(s, c.key);
        EXPECT_TRUE(s.*c.request) << c.key;
        // Clear the flag as a reader of the request would, so that a release raising it again
        // would show.
        s.*c.request = false;
        release(s, c.key);
        EXPECT_FALSE(s.*c.request) << c.key;
    }
}

TEST(InputState, HeldKeysFollowPressRepeatAndRelease) {
    struct Case {
        std::int32_t key;
        bool InputState::* held;
    };
    const Case cases[] = {
        {keys::up, &InputState::key_up_held},          {keys::down, &InputState::key_down_held},
        {keys::left, &InputState::key_left_held},      {keys::right, &InputState::key_right_held},
        {'a', &InputState::key_yaw_left_held},         {'d', &InputState::key_yaw_right_held},
        {'w', &InputState::key_throttle_up_held},      {'s', &InputState::key_throttle_down_held},
        {keys::space, &InputState::key_fire_primary_held}, {'j', &InputState::look_left_held},
        {'l', &InputState::look_right_held},           {'k', &InputState::look_rear_down_held},
        {';', &InputState::look_forward_up_held},
    };
    for (const Case& c : cases) {
        InputState s;
        // Unlike the one-shots, a held flag is set even by a repeat alone, so a key whose first
        // press was missed still counts as down.
        repeat(s, c.key);
        EXPECT_TRUE(s.*c.held) << c.key;
        release(s, c.key);
        EXPECT_FALSE(s.*c.held) << c.key;
    }
}

TEST(InputState, TogglesFlipOnFreshPressesOnly) {
    struct Case {
        std::int32_t key;
        bool InputState::* toggle;
        bool start;
    };
    // F1 and 'h' flip the same flag, as do F2 and 'm', so either key can undo the other. The
    // caption flag is the one here that starts true.
    const Case cases[] = {
        {'`', &InputState::view_caption_hidden, true}, {'n', &InputState::nameplates_on, false},
        {'g', &InputState::lead_reticle_on, false},    {keys::f1, &InputState::help_open, false},
        {'h', &InputState::help_open, false},          {keys::f2, &InputState::leaderboard_open, false},
        {'m', &InputState::leaderboard_open, false},
    };
    for (const Case& c : cases) {
        InputState s;
        EXPECT_EQ(s.*c.toggle, c.start) << c.key;
        press(s, c.key);
        EXPECT_EQ(s.*c.toggle, !c.start) << c.key;
        repeat(s, c.key);
        release(s, c.key);
        // A repeat that flipped the flag would make it flicker for as long as the key was held.
        EXPECT_EQ(s.*c.toggle, !c.start) << c.key;
        press(s, c.key);
        EXPECT_EQ(s.*c.toggle, c.start) << c.key;
    }
}

TEST(InputState, ShiftChoosesTheChatHistory) {
    struct Case {
        std::uint16_t mods;
        bool history;
    };
    const Case cases[] = {{0, false},
                          {platform::key_mods::left_shift, true},
                          {platform::key_mods::right_shift, true},
                          {platform::key_mods::left_ctrl, false}};
    for (const Case& c : cases) {
        InputState s;
        // Exactly one of the two requests is raised: either shift key selects the history, and
        // control does not count as shift.
        press(s, 'u', c.mods);
        EXPECT_EQ(s.chat_history_requested, c.history) << c.mods;
        EXPECT_EQ(s.chat_visibility_requested, !c.history) << c.mods;
    }
}

TEST(InputState, HistoryScrollCountsFreshPresses) {
    InputState s;
    press(s, '[');
    repeat(s, '[');
    press(s, '[');
    press(s, ']');
    // Each '[' counts -1 and each ']' +1, so two and one make -1. Had the repeat counted, the
    // result would be -2.
    EXPECT_EQ(s.history_scroll_steps, -1);
}

TEST(InputState, DigitKeysRequestDebugDamageOnlyWhenEnabled) {
    InputState off;
    // While the switch is off the press is dropped, so the digits raise no request at all.
    press(off, '3');
    press(off, '7');
    EXPECT_EQ(off.debug_damage_request, std::nullopt);

    struct Case {
        std::int32_t key;
        DebugDamageRequest request;
    };
    const Case cases[] = {
        {'1', DebugDamageRequest::damage(DamagePart::RightWing, 100)},
        {'2', DebugDamageRequest::damage(DamagePart::LeftWing, 100)},
        {'3', DebugDamageRequest::damage(DamagePart::Elevator, 100)},
        {'4', DebugDamageRequest::damage(DamagePart::Rudder, 100)},
        {'5', DebugDamageRequest::damage(DamagePart::Engine, 100)},
        {'6', DebugDamageRequest::damage(DamagePart::LowerFront, 100)},
        {'7', DebugDamageRequest::heal()},
    };
    for (const Case& c : cases) {
        InputState s;
        s.debug_damage_enabled = true;
        // A held digit must not ask for damage again and again, so a repeat raises nothing.
        repeat(s, c.key);
        EXPECT_EQ(s.debug_damage_request, std::nullopt) << c.key;
        press(s, c.key);
        EXPECT_EQ(s.debug_damage_request, c.request) << c.key;
    }

    // A newer request replaces an untaken one; '8' and '0' are no keys.
    InputState s;
    s.debug_damage_enabled = true;
    press(s, '3');
    press(s, '7');
    press(s, '8');
    press(s, '0');
    // There is one slot for a request, not a queue: the heal from '7' replaced the damage from
    // '3', and the two keys after it left it alone.
    EXPECT_EQ(s.debug_damage_request, DebugDamageRequest::heal());
}

TEST(InputState, UnknownKeysChangeNothing) {
    InputState s;
    for (std::int32_t key : {keys::escape, keys::backspace, std::int32_t{'q'}, std::int32_t{'e'}, std::int32_t{'0'}, keys::scancode_mask | 60}) {
        press(s, key);
        release(s, key);
    }
    InputState fresh;
    // Both states get one send each, so they can be compared as a whole; an unknown key that
    // steered or moved the throttle would make them differ.
    EXPECT_EQ(s.controls_for_send(2), fresh.controls_for_send(2));
    EXPECT_FALSE(s.help_open || s.spawn_requested || s.chat_visibility_requested);
}

}  // namespace
}  // namespace zorv_client::input

namespace zorv_client::input {
namespace {

// From the environment switch to the command the frame loop sends.
TEST(InputState, DebugDamageKeysFromTheEnvironmentToTheCommand) {
    struct Case {
        std::string value;
        std::int32_t key;
        // No command is expected where the switch does not accept the value, as with "yes" or the
        // leading blank in " 1".
        std::optional<std::string> command;
    };
    const Case cases[] = {
        {"1", '3', "debug_damage elevator 100"},
        {"1", '7', "debug_heal"},
        {"TRUE", '5', "debug_damage engine 100"},
        {"yes", '3', std::nullopt},
        {" 1", '3', std::nullopt},
    };
    for (const Case& c : cases) {
        InputState s;
        // Set the switch before the key arrives: it is consulted when the key is pressed, and a
        // press made while it is off is not kept.
        s.debug_damage_enabled =
            debug_damage_enabled_from_env(Environment::from_map({{"ZORV_ALLOW_DEBUG_DAMAGE", c.value}}));
        s.set_key_with_mod(c.key, true, 0, false);
        std::optional<std::string> command;
        // The command text comes from a request, so without one the command stays empty.
        if (s.debug_damage_request) command = s.debug_damage_request->as_text_command();
        EXPECT_EQ(command, c.command) << c.value << " " << c.key;
    }
}

}  // namespace
}  // namespace zorv_client::input
