/*
 * Feeds key, text, controller and joystick events into an InputState and checks the flags, chat
 * line and menu state they leave behind. An open chat line or an open menu takes key presses
 * before they can reach the flight controls. Many outcomes are read through controls_for_send,
 * which uses up one-shot actions and steps the throttle, so the number of calls in a test matters.
 * A device value left empty lets the keyboard decide that control.
 */
#include "zorv_client/input/event_effects.hpp"

#include <gtest/gtest.h>

namespace zorv_client::input {
namespace {

namespace keys = platform::keys;
namespace hat = platform::hat;
using game_menu::MenuState;
using platform::ControllerAxis;
using platform::ControllerButton;
using render_target::RenderTarget;

// The render target in use goes along with each press, because opening the menu records it as the
// applied one.
const RenderTarget active = RenderTarget::hi_1280();

void key(InputState& s, std::int32_t code, bool repeat = false) {
    apply_key_down(s, platform::KeyDown{code, 0, repeat}, active);
}
void key_up(InputState& s, std::int32_t code) { apply_key_up(s, platform::KeyUp{code, 0}); }
void button(InputState& s, ControllerButton b, bool down) { apply_controller_button(s, b, down, active); }
void tap(InputState& s, ControllerButton b) {
    button(s, b, true);
    button(s, b, false);
}

// The chat counts as open as soon as chat_line holds a value, even an empty one; an empty optional
// means closed.
InputState with_chat_open(std::uint8_t channel = 0) {
    InputState s;
    s.chat_line = "";
    s.chat_cursor = 0;
    s.chat_channel = channel;
    return s;
}

TEST(ChatLine, ReturnSubmitsTheTrimmedLineOnItsChannel) {
    InputState s = with_chat_open(1);
    apply_text_input(s, "  hi  ");
    key(s, keys::return_key);
    EXPECT_EQ(s.submitted_chat, "hi");
    EXPECT_EQ(s.submitted_chat_channel, 1);
    EXPECT_EQ(s.chat_line, std::nullopt);
    // Return edited the line: it did not reach the key table.
    EXPECT_FALSE(s.spawn_requested);
}

TEST(ChatLine, BlankLinesSubmitNothingAndEscapeDiscards) {
    InputState s = with_chat_open();
    // An earlier message still waiting to be sent must be neither overwritten nor cleared by a
    // blank line.
    s.submitted_chat = "earlier";
    apply_text_input(s, "   ");
    key(s, keys::return_key);
    EXPECT_EQ(s.chat_line, std::nullopt);
    EXPECT_EQ(s.submitted_chat, "earlier");

    s = with_chat_open();
    apply_text_input(s, "lost");
    key(s, keys::escape);
    EXPECT_EQ(s.chat_line, std::nullopt);
    EXPECT_EQ(s.submitted_chat, std::nullopt);
    // Escape is used up by closing the chat and does not go on to open the menu.
    EXPECT_FALSE(s.game_menu.is_open());
}

TEST(ChatLine, RepeatsOfReturnAndEscapeDoNothing) {
    InputState s = with_chat_open();
    apply_text_input(s, "go");
    // A Return or Escape still held from before must not send or discard the line, so only fresh
    // presses count.
    key(s, keys::return_key, true);
    key(s, keys::escape, true);
    EXPECT_EQ(s.chat_line, "go");
}

TEST(ChatLine, KeysEditTheLineAndNothingElse) {
    InputState s = with_chat_open();
    // Key presses and typed text arrive as separate events. The 'w' key by itself adds no
    // character; the text input further down does.
    key(s, 'w');
    key(s, 'x');
    key(s, keys::tab);
    key(s, keys::up);
    apply_text_input(s, "w");
    EXPECT_EQ(s.chat_line, "w");
    EXPECT_FALSE(s.key_throttle_up_held || s.fire_secondary_once || s.map_toggle_requested || s.key_up_held);
    EXPECT_EQ(s.controls_for_send(2)->throttle, 0);
}

// A key pressed before the chat opened stays held while the line is open, because its release is
// dropped there. A release after closing clears it.
TEST(ChatLine, KeyReleasesAreIgnoredWhileItIsOpen) {
    InputState s;
    key(s, 'w');
    s.chat_line = "";
    key_up(s, 'w');
    EXPECT_TRUE(s.key_throttle_up_held);
    s.chat_line.reset();
    key_up(s, 'w');
    EXPECT_FALSE(s.key_throttle_up_held);
}

TEST(ChatLine, CursorMovesInsertsAndDeletes) {
    InputState s = with_chat_open();
    apply_text_input(s, "ac");
    // The cursor goes from 2 to 1, so "b" lands between "a" and "c" and the cursor moves behind it
    // to 2.
    key(s, keys::left);
    apply_text_input(s, "b");
    EXPECT_EQ(s.chat_line, "abc");
    EXPECT_EQ(s.chat_cursor, 2u);
    key(s, keys::left, true);  // repeats do not move the cursor
    EXPECT_EQ(s.chat_cursor, 2u);
    key(s, keys::right);
    key(s, keys::right);  // already at the end
    EXPECT_EQ(s.chat_cursor, 3u);
    key(s, keys::backspace);
    // The two deletions take "c" and "b", leaving the cursor at 1 behind "a".
    key(s, keys::backspace, true);  // Backspace repeats
    EXPECT_EQ(s.chat_line, "a");
    key(s, keys::left);
    key(s, keys::left);  // 0 stays 0
    // With the cursor at 0 there is nothing before it to delete, so the "a" after it stays.
    key(s, keys::backspace);
    EXPECT_EQ(s.chat_line, "a");
    EXPECT_EQ(s.chat_cursor, 0u);
}

TEST(ChatLine, TextKeepsPrintableAsciiOnly) {
    InputState s = with_chat_open();
    // Both bytes of the accented letter, the tab and the delete character 0x7F are dropped, while
    // "~" (0x7E) is the last one kept. The literal is split because "b" would otherwise be read as
    // part of the hex escape.
    apply_text_input(s, "a\xc3\xa9" "b\t~\x7f");
    EXPECT_EQ(s.chat_line, "ab~");
    EXPECT_EQ(s.chat_cursor, 3u);

    // Text that arrives while no chat line is open must not open one.
    InputState closed;
    apply_text_input(closed, "a");
    EXPECT_EQ(closed.chat_line, std::nullopt);
}

// Each press closes just one thing, help before the leaderboard, and the menu opens only once
// neither is showing.
TEST(EscapeKey, ClosesHelpThenLeaderboardThenOpensAndClosesTheMenu) {
    InputState s;
    s.help_open = true;
    s.leaderboard_open = true;
    key(s, keys::escape);
    EXPECT_FALSE(s.help_open);
    EXPECT_TRUE(s.leaderboard_open);
    key(s, keys::escape);
    EXPECT_FALSE(s.leaderboard_open);
    EXPECT_FALSE(s.game_menu.is_open());
    key(s, keys::escape);
    EXPECT_EQ(s.game_menu.state, MenuState::main_menu);
    EXPECT_EQ(s.game_menu.selection, game_menu::item_resolution);
    EXPECT_EQ(s.game_menu.applied_target, active);
    key(s, keys::escape);
    EXPECT_FALSE(s.game_menu.is_open());
    // A held Escape does not open it again.
    key(s, keys::escape, true);
    EXPECT_FALSE(s.game_menu.is_open());
}

TEST(MenuKeys, QuitConfirmationAnswers) {
    InputState s;
    key(s, keys::escape);
    // Two steps down lead from the resolution item past the window mode item to quit.
    key(s, keys::down);
    key(s, keys::down);
    EXPECT_EQ(s.game_menu.selection, game_menu::item_quit);
    key(s, keys::return_key);
    EXPECT_EQ(s.game_menu.state, MenuState::quit_confirmation);

    key(s, 'n');
    EXPECT_EQ(s.game_menu.state, MenuState::main_menu);
    EXPECT_EQ(s.game_menu.selection, game_menu::item_quit);
    // Leaving the confirmation keeps quit selected, so Return reopens it without moving down
    // again.
    key(s, keys::return_key);
    key(s, keys::escape);
    EXPECT_EQ(s.game_menu.state, MenuState::main_menu);
    EXPECT_EQ(s.game_menu.selection, game_menu::item_quit);
    EXPECT_FALSE(s.quit_requested);

    key(s, keys::return_key);
    key(s, 'y');
    EXPECT_TRUE(s.quit_requested);
    // The menu's own request is handed over to the InputState and cleared, so it cannot be taken a
    // second time.
    EXPECT_FALSE(s.game_menu.quit_requested);
}

// Answers the confirmation with the arrows instead of a letter: Right selects yes, Left selects
// no, and Return carries out whichever is selected.
TEST(MenuKeys, ArrowsChooseAndReturnActivates) {
    InputState s;
    key(s, keys::escape);
    key(s, keys::down);
    key(s, keys::down);
    key(s, keys::return_key);
    key(s, keys::right);
    EXPECT_EQ(s.game_menu.selection, game_menu::answer_yes);
    key(s, keys::left);
    EXPECT_EQ(s.game_menu.selection, game_menu::answer_no);
    key(s, keys::right);
    key(s, keys::return_key);
    EXPECT_TRUE(s.quit_requested);
}

TEST(MenuKeys, OtherKeysAndRepeatsAreSwallowed) {
    InputState s;
    key(s, keys::escape);
    key(s, 'w');
    key(s, keys::f11);
    key(s, 'y');  // outside the quit confirmation: nothing
    // A repeated Down is swallowed too, so the selection stays on the first item while the key is
    // held.
    key(s, keys::down, true);
    EXPECT_FALSE(s.key_throttle_up_held || s.fullscreen_requested || s.team_chat_requested || s.next_side_requested);
    EXPECT_EQ(s.game_menu.state, MenuState::main_menu);
    EXPECT_EQ(s.game_menu.selection, game_menu::item_resolution);
}

TEST(ControllerButtons, PressTableWithTheMenuClosed) {
    struct Case {
        ControllerButton button;
        bool InputState::* request;
    };
    // Member pointers let one loop check a different request flag for each button.
    const Case cases[] = {
        {ControllerButton::A, &InputState::spawn_requested},
        {ControllerButton::B, &InputState::ready_room_requested},
        {ControllerButton::X, &InputState::toggle_ignition_once},
        {ControllerButton::Y, &InputState::load_bomb_requested},
        {ControllerButton::Back, &InputState::map_toggle_requested},
        {ControllerButton::DPadUp, &InputState::previous_side_requested},
        {ControllerButton::DPadDown, &InputState::next_side_requested},
        {ControllerButton::DPadLeft, &InputState::previous_field_requested},
        {ControllerButton::DPadRight, &InputState::next_field_requested},
    };
    for (const Case& c : cases) {
        InputState s;
        // The release comes first, on a fresh state, to show that it raises no request by itself.
        button(s, c.button, false);
        EXPECT_FALSE(s.*c.request) << int(c.button);
        button(s, c.button, true);
        EXPECT_TRUE(s.*c.request) << int(c.button);
    }
    InputState s;
    for (ControllerButton b : {ControllerButton::Guide, ControllerButton::LeftStick, ControllerButton::Paddle1,
                               ControllerButton::Touchpad}) {
        tap(s, b);
    }
    InputState fresh;
    // Buttons without a meaning must leave the outgoing controls the same as those of an untouched
    // state.
    EXPECT_EQ(s.controls_for_send(2), fresh.controls_for_send(2));
}

TEST(ControllerButtons, DPadFollowsHeldState) {
    struct Case {
        ControllerButton button;
        bool InputState::* pad;
    };
    const Case cases[] = {{ControllerButton::DPadUp, &InputState::pad_up},
                          {ControllerButton::DPadDown, &InputState::pad_down},
                          {ControllerButton::DPadLeft, &InputState::pad_left},
                          {ControllerButton::DPadRight, &InputState::pad_right}};
    for (const Case& c : cases) {
        InputState s;
        button(s, c.button, true);
        EXPECT_TRUE(s.*c.pad);
        button(s, c.button, false);
        EXPECT_FALSE(s.*c.pad);
    }
}

// Left yaws by 24, right by -24, and both together cancel to 0. Once neither is held, device_yaw
// becomes empty and the held 'd' applies again. It also gives -24, which is why device_yaw is
// checked separately.
TEST(ControllerButtons, ShouldersYawAndHandBackToTheKeyboard) {
    InputState s;
    key(s, 'd');
    button(s, ControllerButton::LeftShoulder, true);
    EXPECT_EQ(s.controls_for_send(2)->yaw, 24);
    button(s, ControllerButton::RightShoulder, true);
    EXPECT_EQ(s.controls_for_send(2)->yaw, 0);
    button(s, ControllerButton::LeftShoulder, false);
    EXPECT_EQ(s.controls_for_send(2)->yaw, -24);
    button(s, ControllerButton::RightShoulder, false);
    EXPECT_EQ(s.device_yaw, std::nullopt);
    EXPECT_EQ(s.controls_for_send(2)->yaw, -24);  // 'd' again
    key_up(s, 'd');

    button(s, ControllerButton::RightShoulder, true);
    button(s, ControllerButton::LeftShoulder, true);
    // The yaw follows the shoulder that is still held, not the order in which they were pressed.
    button(s, ControllerButton::RightShoulder, false);
    EXPECT_EQ(s.device_yaw, 24);
}

TEST(ControllerButtons, StartActsAsEscape) {
    InputState s;
    s.help_open = true;
    tap(s, ControllerButton::Start);
    EXPECT_FALSE(s.help_open);
    tap(s, ControllerButton::Start);
    EXPECT_EQ(s.game_menu.state, MenuState::main_menu);
    tap(s, ControllerButton::Start);
    EXPECT_FALSE(s.game_menu.is_open());
}

TEST(ControllerButtons, MenuButtons) {
    InputState s;
    tap(s, ControllerButton::Start);
    tap(s, ControllerButton::DPadDown);
    tap(s, ControllerButton::DPadDown);
    // Down twice and up once ends on the window mode item, so the D-pad moves one item per press.
    tap(s, ControllerButton::DPadUp);
    EXPECT_EQ(s.game_menu.selection, game_menu::item_window_mode);
    tap(s, ControllerButton::DPadDown);
    tap(s, ControllerButton::A);
    EXPECT_EQ(s.game_menu.state, MenuState::quit_confirmation);
    tap(s, ControllerButton::B);
    EXPECT_EQ(s.game_menu.state, MenuState::main_menu);
    tap(s, ControllerButton::A);
    tap(s, ControllerButton::DPadRight);
    tap(s, ControllerButton::DPadLeft);
    EXPECT_EQ(s.game_menu.selection, game_menu::answer_no);
    tap(s, ControllerButton::DPadRight);
    tap(s, ControllerButton::X);  // no meaning in the menu
    EXPECT_FALSE(s.toggle_ignition_once);
    tap(s, ControllerButton::A);
    EXPECT_TRUE(s.quit_requested);
    // With the menu open the D-pad moved the menu only.
    EXPECT_FALSE(s.pad_down || s.next_side_requested || s.previous_side_requested);
}

// A release with the menu open is ignored, so the shoulder held before it and its yaw of 24 both
// remain.
TEST(ControllerButtons, ReleasesChangeNothingWhileTheMenuIsOpen) {
    InputState s;
    button(s, ControllerButton::LeftShoulder, true);
    tap(s, ControllerButton::Start);
    button(s, ControllerButton::LeftShoulder, false);
    EXPECT_TRUE(s.left_shoulder_held);
    EXPECT_EQ(s.device_yaw, 24);
}

TEST(ControllerAxes, LeftTriggerDropsOneBombPerPull) {
    InputState s;
    int bombs = 0;
    // The pull to 2000 drops a bomb and sets the latch, so 3000 adds none. Going back to 0 frees
    // the latch, and the second 2000 drops another.
    for (std::int16_t value : {2000, 3000, 0, 2000}) {
        apply_controller_axis(s, ControllerAxis::TriggerLeft, value);
        if (s.controls_for_send(2)->fire_secondary) ++bombs;
    }
    EXPECT_EQ(bombs, 2);
    // The latch is still set from the last 2000. 1638 has to count as released for 1639 to fire
    // again, which places the threshold between the two, at about 5% of full travel.
    apply_controller_axis(s, ControllerAxis::TriggerLeft, 1638);
    apply_controller_axis(s, ControllerAxis::TriggerLeft, 1639);
    EXPECT_TRUE(s.controls_for_send(2)->fire_secondary);
}

TEST(ControllerAxes, RightTriggerFiresFromItsThreshold) {
    struct Case {
        std::int16_t value;
        bool fire;
    };
    for (Case c : {Case{0, false}, Case{1638, false}, Case{1639, true}, Case{32767, true}}) {
        InputState s;
        apply_controller_axis(s, ControllerAxis::TriggerRight, c.value);
        EXPECT_EQ(s.controls_for_send(2)->fire_primary, c.fire) << c.value;
    }
}

TEST(ControllerAxes, RightStickStepsTheThrottleBeyondAFifth) {
    struct Case {
        std::int16_t value;
        std::uint8_t after_two_frames;
    };
    // A fifth of the range is 32767 / 5 = 6553.4, so 6553 does nothing and 6554 counts. Pushing up
    // (negative) raises the throttle and pulling down lowers it. The step is the same at -6554 and
    // at -32768: two sends change 50 by 6.
    const Case cases[] = {{-6554, 56}, {-6553, 50}, {6553, 50}, {6554, 44}, {-32768, 56}, {0, 50}};
    for (const Case& c : cases) {
        InputState s;
        s.keyboard_throttle = 50;
        apply_controller_axis(s, ControllerAxis::RightY, c.value);
        s.controls_for_send(2);
        EXPECT_EQ(s.controls_for_send(2)->throttle, c.after_two_frames) << c.value;
    }
}

TEST(ControllerAxes, LeftStickSteersAndRightXIsIgnored) {
    InputState s;
    // Half deflection gives a roll of 18, and the full upward value gives a pitch of -40.
    apply_controller_axis(s, ControllerAxis::LeftX, 16384);
    apply_controller_axis(s, ControllerAxis::LeftY, -32768);
    apply_controller_axis(s, ControllerAxis::RightX, 32767);
    auto controls = s.controls_for_send(2);
    EXPECT_EQ(controls->roll, 18);
    EXPECT_EQ(controls->pitch, -40);
    EXPECT_EQ(s.device_yaw, std::nullopt);
    // Still handled with the menu open.
    key(s, keys::escape);
    // Unlike button releases, axis movements get through while the menu is open, so a stick let go
    // there is centred again.
    apply_controller_axis(s, ControllerAxis::LeftX, 0);
    EXPECT_EQ(s.device_roll, 0);
}

TEST(Joystick, HatDirections) {
    struct Case {
        std::uint8_t state;
        bool left, right, up, down;
    };
    const Case cases[] = {
        {hat::centered, false, false, false, false}, {hat::up, false, false, true, false},
        {hat::right, false, true, false, false},     {hat::down, false, false, false, true},
        {hat::left, true, false, false, false},      {hat::right | hat::up, false, true, true, false},
        {hat::right | hat::down, false, true, false, true}, {hat::left | hat::up, true, false, true, false},
        {hat::left | hat::down, true, false, false, true},  {hat::left | hat::right, false, false, false, false},
    };
    for (const Case& c : cases) {
        InputState s;
        // Starting with all four set shows that a new hat state also clears the directions it does
        // not contain.
        s.pad_up = s.pad_down = s.pad_left = s.pad_right = true;
        apply_joystick_hat(s, c.state);
        EXPECT_EQ(s.pad_left, c.left) << int(c.state);
        EXPECT_EQ(s.pad_right, c.right) << int(c.state);
        EXPECT_EQ(s.pad_up, c.up) << int(c.state);
        EXPECT_EQ(s.pad_down, c.down) << int(c.state);
    }
}

TEST(Joystick, Buttons) {
    InputState s;
    apply_joystick_button(s, 0, true);
    EXPECT_TRUE(s.device_fire_primary);
    apply_joystick_button(s, 0, false);
    EXPECT_FALSE(s.device_fire_primary);
    // Button 0 follows its held state, but buttons 1 and 2 act on the press alone, so these
    // releases must leave nothing behind.
    apply_joystick_button(s, 1, false);
    apply_joystick_button(s, 2, false);
    EXPECT_FALSE(s.fire_secondary_once || s.toggle_ignition_once);
    apply_joystick_button(s, 1, true);
    apply_joystick_button(s, 2, true);
    apply_joystick_button(s, 3, true);
    auto controls = s.controls_for_send(2);
    EXPECT_TRUE(controls->fire_secondary && controls->toggle_ignition);
}

TEST(DeviceInput, ClearingForgetsEveryDeviceReading) {
    InputState s;
    s.set_joystick_axis(0, 1000);
    s.set_joystick_axis(1, 1000);
    s.set_joystick_axis(2, 1000);
    s.set_joystick_axis(3, 1000);
    s.device_throttle_up = s.device_throttle_down = s.left_trigger_latched = true;
    s.left_shoulder_held = s.right_shoulder_held = s.device_fire_primary = true;
    s.pad_left = s.pad_right = s.pad_up = s.pad_down = true;
    // A keyboard flag is set along with the device readings to show that clearing leaves it alone.
    s.key_fire_primary_held = true;
    clear_device_input(s);
    InputState expected;
    expected.key_fire_primary_held = true;
    // Comparing the outgoing controls covers the four axes without naming their fields. The latch,
    // shoulder, pad and throttle flags are checked directly below.
    EXPECT_EQ(s.controls_for_send(2), expected.controls_for_send(2));
    EXPECT_FALSE(s.left_trigger_latched || s.left_shoulder_held || s.right_shoulder_held || s.pad_left ||
                 s.pad_right || s.pad_up || s.pad_down || s.device_throttle_up || s.device_throttle_down);
}

TEST(DeviceInput, HeldButtonsWithTheMenuClosed) {
    struct Case {
        bool left, right;
        std::optional<std::int16_t> yaw;
    };
    for (Case c : {Case{true, false, 24}, Case{false, true, -24}, Case{true, true, 0}, Case{false, false, {}}}) {
        InputState s;
        // A stale yaw is set beforehand, so the case with no shoulder held proves that the value
        // is emptied and not just left as it was.
        s.device_yaw = 5;
        apply_held_controller_buttons(s, {c.left, c.right, false, false, false, false});
        EXPECT_EQ(s.device_yaw, c.yaw);
        EXPECT_EQ(s.left_shoulder_held, c.left);
        EXPECT_EQ(s.right_shoulder_held, c.right);
    }
    InputState s;
    // The fields are left and right shoulder, then pad left, right, up and down. A direction found
    // held also raises its side or field request, as a press would.
    apply_held_controller_buttons(s, {false, false, true, false, true, false});
    EXPECT_TRUE(s.pad_left && s.pad_up && s.previous_field_requested && s.previous_side_requested);
    EXPECT_FALSE(s.pad_right || s.pad_down || s.next_field_requested || s.next_side_requested);
}

TEST(DeviceInput, HeldButtonsWithTheMenuOpenMoveTheMenu) {
    InputState s;
    key(s, keys::escape);
    // With the menu open, the held down direction moves the selection by one item, from resolution
    // to window mode. The shoulders are not recorded, so they give no yaw.
    apply_held_controller_buttons(s, {true, true, false, false, false, true});
    EXPECT_EQ(s.game_menu.selection, game_menu::item_window_mode);
    EXPECT_FALSE(s.left_shoulder_held || s.right_shoulder_held || s.pad_down || s.next_side_requested);
    EXPECT_EQ(s.device_yaw, std::nullopt);
}

}  // namespace
}  // namespace zorv_client::input
