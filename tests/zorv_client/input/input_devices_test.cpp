/*
 * Tests how InputDevices chooses a controller or joystick, reports the choice and turns device
 * events into InputState. A test scripts devices in the fake library, calls open(), which already
 * runs the first selection, and then feeds in platform events or changes the scripted readings.
 * Results are checked in four places: the captured log lines, the status message, the active
 * instance ids and the InputState fields. Changes to the device list after open() take effect
 * through a hotplug event, so the list has to be edited before that event is sent.
 */
#include "zorv_client/input/input_devices.hpp"

#include <gtest/gtest.h>

#include "fake_device_library.hpp"

namespace zorv_client::input {
namespace {

using platform::ControllerAxis;
using platform::ControllerButton;
using testing::CapturedOutput;
using testing::FakeDevice;
using testing::FakeDeviceLibrary;

const render_target::RenderTarget active_target = render_target::RenderTarget::classic_640();

// Both names are set because a pad can also be opened as a raw joystick, which reads
// joystick_name. The axis and button maps stay empty, so everything reads as centred and released
// until a test fills them.
FakeDevice controller(std::string name, std::uint32_t instance) {
    FakeDevice d;
    d.game_controller = true;
    d.controller_name = name;
    d.joystick_name = name;
    d.instance_id = instance;
    return d;
}

// Leaves controller_name unset, which the log shows as "-". Every reading starts as a valid zero
// or released value, so priming from an untouched stick gives 0 rather than a failed reading.
FakeDevice joystick(std::string name, std::uint32_t instance, int axes = 4, int buttons = 12, int hats = 1) {
    FakeDevice d;
    d.joystick_name = name;
    d.instance_id = instance;
    d.joystick_axes.assign(axes, std::int16_t{0});
    d.joystick_buttons.assign(buttons, false);
    d.joystick_hats.assign(hats, std::uint8_t{0});
    return d;
}

class InputDevicesTest : public ::testing::Test {
protected:
    // Script the devices and errors before calling this, because the constructor opens the
    // subsystems and selects a device. A second call would destroy the earlier InputDevices before
    // building the new one.
    InputDevices& open() {
        devices_.emplace(library_, Environment::from_map({{"ZORV_INPUT_LOG", "off"}}),
                         testing::capture_into(captured_));
        return *devices_;
    }
    // Lines logged after the start lines (from the inventory on).
    std::vector<std::string> device_lines() const {
        // Start lines come first and are skipped. A subsystem warning can come before the
        // inventory line, so either prefix starts the collection, and from then on every line is
        // kept, whatever its prefix.
        std::vector<std::string> lines;
        bool started = false;
        for (const auto& line : captured_->out) {
            if (line.rfind("input_inventory ", 0) == 0 || line.rfind("input_warning=", 0) == 0) started = true;
            if (started) lines.push_back(line);
        }
        return lines;
    }
    // The mark is the size of captured_->out taken before the step under test; it must not exceed
    // the current size.
    std::vector<std::string> lines_since(std::size_t mark) const {
        return {captured_->out.begin() + static_cast<std::ptrdiff_t>(mark), captured_->out.end()};
    }
    std::vector<FakeDevice>& devices() { return library_.state->devices; }

    // Members are destroyed in reverse order, so devices_ goes first, while the library and the
    // output it was given still exist.
    FakeDeviceLibrary library_;
    std::shared_ptr<CapturedOutput> captured_ = std::make_shared<CapturedOutput>();
    // Optional so that a test can script library_ before construction and can destroy the object
    // early with reset().
    std::optional<InputDevices> devices_;
};

// The stick at index 1 is tried first and the pad at index 0 is not tried at all, so preference
// outranks list order. Clearing the guid shows that a missing text is logged as a bare "-", while
// names that are present are quoted.
TEST_F(InputDevicesTest, PrefersTheRawFlightStickAndLogsTheInventory) {
    devices().push_back(controller("Xbox Controller", 10));
    devices().push_back(joystick("T.16000M", 11, 4, 16, 1));
    devices()[1].guid = std::nullopt;
    InputDevices& d = open();
    const std::vector<std::string> expected = {
        "input_inventory count=2 controller_subsystem=1 joystick_subsystem=1",
        "input_candidate index=0 game_controller=1 controller_name=\"Xbox Controller\" "
        "joystick_name=\"Xbox Controller\" guid=03000000000000000000000000000000",
        "input_candidate index=1 game_controller=0 controller_name=- joystick_name=\"T.16000M\" guid=-",
        "input_selection_try index=1 kind=joystick name=\"T.16000M\" preference=raw_joystick",
        "input_device=joystick index=1 instance=11 name=\"T.16000M\" axes=4 buttons=16 hats=1",
    };
    EXPECT_EQ(device_lines(), expected);
    EXPECT_EQ(d.take_status_message(), "joystick active: T.16000M (axes 4 buttons 16 hats 1)");
    // Taking the message also clears it, so a second take finds nothing. status_message(), used in
    // other tests, reads it without taking it.
    EXPECT_EQ(d.take_status_message(), std::nullopt);
    EXPECT_EQ(d.active_joystick_instance(), 11u);
    EXPECT_EQ(d.active_controller_instance(), std::nullopt);
}

// Having no devices is a normal state: no warning is logged, and a later open_first_available()
// just returns false.
TEST_F(InputDevicesTest, NoDeviceLeavesTheKeyboard) {
    InputDevices& d = open();
    EXPECT_EQ(device_lines(), std::vector<std::string>{"input_inventory count=0 controller_subsystem=1 joystick_subsystem=1"});
    EXPECT_EQ(d.status_message(), "no joystick/gamepad detected; keyboard controls active");
    EXPECT_FALSE(d.open_first_available());
}

// The two pads rank equally, so the lower index goes first. The failure on index 0 is logged as a
// warning and selection moves on to index 1 within the same pass.
TEST_F(InputDevicesTest, AFailedOpenTriesTheNextCandidate) {
    devices().push_back(controller("Pad A", 20));
    devices().push_back(controller("Pad B", 21));
    devices()[0].open_error = "device busy";
    InputDevices& d = open();
    EXPECT_EQ(library_.state->open_attempts, (std::vector<int>{0, 1}));
    auto lines = device_lines();
    const std::vector<std::string> tail = {
        "input_selection_try index=0 kind=controller name=\"Pad A\" preference=controller",
        "input_warning=failed to open controller index 0: device busy",
        "input_selection_try index=1 kind=controller name=\"Pad B\" preference=controller",
        "input_device=controller index=1 instance=21 name=\"Pad B\"",
    };
    // Stops the test here if too few lines were logged, as end() - 4 would otherwise point before
    // the start of the vector.
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), tail);
    EXPECT_EQ(d.status_message(), "controller active: Pad B");
}

// A warning about the last candidate ends the log, and the status falls back to the same text as
// with no devices at all.
TEST_F(InputDevicesTest, EveryOpenFailingLeavesTheKeyboard) {
    devices().push_back(joystick("Stick", 1));
    devices()[0].open_error = "gone";
    InputDevices& d = open();
    EXPECT_EQ(device_lines().back(), "input_warning=failed to open joystick index 0: gone");
    EXPECT_EQ(d.status_message(), no_device_status);
    EXPECT_EQ(d.active_joystick_instance(), std::nullopt);
}

// Covers two separate failures: first a missing controller subsystem with a working joystick one,
// then a missing joystick subsystem together with a failing device count.
TEST_F(InputDevicesTest, MissingSubsystemsAndFailedCountsAreLogged) {
    library_.state->controller_init_error = "no controllers here";
    devices().push_back(controller("Pad", 5));
    InputDevices& d = open();
    auto lines = device_lines();
    // This warning precedes the inventory. The candidate line sits at index 2, which is why the
    // selection try is looked for at index 3.
    EXPECT_EQ(lines[0], "input_warning=game controller subsystem unavailable: no controllers here");
    EXPECT_EQ(lines[1], "input_inventory count=1 controller_subsystem=0 joystick_subsystem=1");
    // Without the controller subsystem a pad is opened as a raw joystick.
    EXPECT_EQ(lines[3], "input_selection_try index=0 kind=joystick name=\"Pad\" preference=raw_joystick");
    EXPECT_EQ(d.active_joystick_instance(), 5u);

    // A second library with its own state, so the errors set here do not touch the fixture's. It
    // is declared before the InputDevices that uses it and therefore outlives it.
    FakeDeviceLibrary broken;
    broken.state->joystick_init_error = "no joysticks";
    broken.state->count_error = "count failed";
    broken.state->devices.push_back(controller("Pad", 5));
    auto captured = std::make_shared<CapturedOutput>();
    InputDevices none(broken, Environment::from_map({{"ZORV_INPUT_LOG", "off"}}), testing::capture_into(captured));
    std::vector<std::string> warnings;
    for (const auto& line : captured->out) {
        if (line.rfind("input_warning=", 0) == 0 || line.rfind("input_inventory", 0) == 0) warnings.push_back(line);
    }
    // The count is asked of the controller subsystem alone, since the joystick one did not start,
    // so there is one count warning. The failed count is then taken as 0, and the scripted pad is
    // never listed as a candidate.
    const std::vector<std::string> expected = {
        "input_warning=joystick subsystem unavailable: no joysticks",
        "input_warning=controller num_joysticks failed: count failed",
        "input_inventory count=0 controller_subsystem=1 joystick_subsystem=0",
    };
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(none.status_message(), no_device_status);
}

// In the log a quote becomes \" and a backslash becomes \\, so the end of a quoted name can still
// be found. The status shows the name unchanged.
TEST_F(InputDevicesTest, NamesAreQuotedInLogLinesButNotInTheStatus) {
    devices().push_back(controller(R"(Pad "Pro" \ 2)", 3));
    InputDevices& d = open();
    EXPECT_EQ(device_lines().back(), R"(input_device=controller index=0 instance=3 name="Pad \"Pro\" \\ 2")");
    EXPECT_EQ(d.status_message(), R"(controller active: Pad "Pro" \ 2)");
}

// Names and failure texts from the device library stay on their line and
// act on no terminal; the status keeps the name as it is.
TEST_F(InputDevicesTest, DeviceTextsHaveTheirControlsEscaped) {
    devices().push_back(controller("Pad\n\x1b[2J", 20));
    devices().push_back(controller("Pad\xC2\x9B", 21));
    devices()[0].open_error = "busy\nforged=1";
    InputDevices& d = open();
    const auto lines = device_lines();
    // The expected lines are raw strings, so \x0a here is four visible characters and not a
    // newline. The warning text has no quotes around it but is escaped in the same way as the
    // names.
    const std::vector<std::string> tail = {
        R"(input_candidate index=1 game_controller=1 controller_name="Pad\u009b" joystick_name="Pad\u009b" )"
        "guid=03000000000000000000000000000000",
        R"(input_selection_try index=0 kind=controller name="Pad\x0a\x1b[2J" preference=controller)",
        R"(input_warning=failed to open controller index 0: busy\x0aforged=1)",
        R"(input_selection_try index=1 kind=controller name="Pad\u009b" preference=controller)",
        R"(input_device=controller index=1 instance=21 name="Pad\u009b")",
    };
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()), tail);
    EXPECT_EQ(d.status_message(), "controller active: Pad\xC2\x9B");
}

// The active pad has instance 7, so events from instance 8 must leave the state alone, though they
// are still logged with matched=0.
TEST_F(InputDevicesTest, EventsFromOtherDevicesAreLoggedAndIgnored) {
    devices().push_back(controller("Pad", 7));
    InputDevices& d = open();
    InputState state;
    std::size_t mark = captured_->out.size();
    EXPECT_FALSE(d.handle_event(platform::ControllerButtonChange{8, ControllerButton::A, true}, state, active_target));
    EXPECT_FALSE(d.handle_event(platform::ControllerAxisMotion{8, ControllerAxis::LeftX, 32767}, state, active_target));
    // Joystick events never match while a controller is active, even its own.
    EXPECT_FALSE(d.handle_event(platform::JoystickButtonChange{7, 0, true}, state, active_target));
    EXPECT_FALSE(state.spawn_requested || state.device_roll || state.device_fire_primary);
    const std::vector<std::string> expected = {
        "input_event kind=controller_button_down instance=8 button=A matched=0",
        "input_event kind=controller_axis instance=8 axis=LeftX value=32767 matched=0",
        "input_event kind=joystick_button_down instance=7 button=0 matched=0",
    };
    EXPECT_EQ(lines_since(mark), expected);

    // The same button from the right instance does take effect, which shows that the instance id
    // was what blocked it above.
    d.handle_event(platform::ControllerButtonChange{7, ControllerButton::A, true}, state, active_target);
    EXPECT_TRUE(state.spawn_requested);
    EXPECT_EQ(captured_->out.back(), "input_event kind=controller_button_down instance=7 button=A matched=1");
}

// The return value reports a quit request and not whether the event was used: the key press
// returns false although it changes the state.
TEST_F(InputDevicesTest, QuitAndKeysAndText) {
    InputDevices& d = open();
    InputState state;
    std::size_t mark = captured_->out.size();
    EXPECT_TRUE(d.handle_event(platform::QuitRequested{}, state, active_target));
    EXPECT_FALSE(d.handle_event(platform::KeyDown{'w', 0, false}, state, active_target));
    EXPECT_TRUE(state.key_throttle_up_held);
    d.handle_event(platform::KeyUp{'w', 0}, state, active_target);
    EXPECT_FALSE(state.key_throttle_up_held);
    // A key press without a key code must be accepted and do nothing.
    d.handle_event(platform::KeyDown{std::nullopt, 0, false}, state, active_target);
    state.chat_line = "";
    d.handle_event(platform::TextInput{"hi"}, state, active_target);
    EXPECT_EQ(state.chat_line, "hi");
    d.handle_event(platform::WindowChange{}, state, active_target);
    // Quit, key, text and window events add no lines to the log.
    EXPECT_EQ(lines_since(mark), std::vector<std::string>{});
}

// Runs a whole switch of devices: the old pad's state is cleared, the joystick is selected and its
// current readings are copied into the state without waiting for events.
TEST_F(InputDevicesTest, RemovingTheActiveControllerSelectsTheJoystickAndPrimesIt) {
    devices().push_back(controller("Stick Pad", 1));  // a flight controller by name: 25
    devices().push_back(joystick("Throttle Box", 2, 3, 3, 2));
    // Prefer the pad at first: make the joystick fail to open.
    devices()[1].open_error = "busy";
    InputDevices& d = open();
    ASSERT_EQ(d.active_controller_instance(), 1u);
    // Takes the message from the first selection, so the one taken after the removal can be told
    // apart from it.
    d.take_status_message();

    InputState state;
    // Leftovers from the pad. Neither is set by the joystick's readings below, so they show that
    // the old state is cleared.
    state.device_pitch = 7;
    state.left_shoulder_held = true;
    devices()[1].open_error.reset();
    // Axis 0 at half deflection becomes a roll of 18, where a straight scale to 40 would give 20.
    // Axis 1 fails to read, so pitch stays unset. Axis 2 at its lowest value becomes the full
    // throttle of 255.
    devices()[1].joystick_axes = {std::int16_t{16384}, std::nullopt, std::int16_t{-32768}};
    // Buttons 0 and 1 are held and fire primary and secondary. Button 2, which toggles the
    // ignition, fails to read and counts as not pressed.
    devices()[1].joystick_buttons = {true, true, std::nullopt};
    devices()[1].joystick_hats = {std::uint8_t{platform::hat::up}, std::uint8_t{platform::hat::left}};
    // The removed pad is still listed by the library, but no longer opens.
    devices()[0].open_error = "unplugged";
    d.handle_event(platform::ControllerRemoved{1}, state, active_target);

    EXPECT_EQ(d.active_controller_instance(), std::nullopt);
    EXPECT_EQ(d.active_joystick_instance(), 2u);
    auto status = d.take_status_message();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, "joystick active: Throttle Box (axes 3 buttons 3 hats 2)");
    EXPECT_EQ(state.device_roll, 18);
    EXPECT_EQ(state.device_pitch, std::nullopt);  // cleared, and its reading failed
    EXPECT_EQ(state.device_throttle, 255);
    EXPECT_TRUE(state.device_fire_primary);
    EXPECT_TRUE(state.fire_secondary_once);
    EXPECT_FALSE(state.toggle_ignition_once);
    EXPECT_FALSE(state.left_shoulder_held);
    // The last hat read wins.
    EXPECT_TRUE(state.pad_left);
    EXPECT_FALSE(state.pad_up);
}

// A removal counts only when both the kind and the instance match. Instance 1 is the active pad,
// but a joystick removal with that number is still ignored, and neither event is logged.
TEST_F(InputDevicesTest, RemovalOfAnotherDeviceChangesNothing) {
    devices().push_back(controller("Pad", 1));
    InputDevices& d = open();
    InputState state;
    state.device_roll = 5;
    std::size_t mark = captured_->out.size();
    d.handle_event(platform::ControllerRemoved{9}, state, active_target);
    d.handle_event(platform::JoystickRemoved{1}, state, active_target);  // no joystick is active
    EXPECT_EQ(state.device_roll, 5);
    EXPECT_EQ(d.active_controller_instance(), 1u);
    EXPECT_TRUE(lines_since(mark).empty());
}

// Selection is run again when a device is added, even if another is already active, and the state
// is then cleared and primed from the winner.
TEST_F(InputDevicesTest, AddedDevicesAreSelectedAfreshAndPrimed) {
    InputDevices& d = open();
    InputState state;
    state.device_yaw = 3;
    devices().push_back(controller("Pad", 4));
    devices()[0].controller_axes[ControllerAxis::LeftY] = -32768;
    devices()[0].controller_axes[ControllerAxis::TriggerLeft] = 20000;
    devices()[0].controller_buttons[ControllerButton::RightShoulder] = true;
    std::size_t mark = captured_->out.size();
    // Added events carry the list index, here 0, while removed and remapped events carry the
    // instance id, here 4.
    d.handle_event(platform::ControllerAdded{0}, state, active_target);
    // A hotplug logs its own line and the selection, but does not repeat the inventory.
    const std::vector<std::string> expected = {
        "input_hotplug added kind=controller index=0",
        "input_selection_try index=0 kind=controller name=\"Pad\" preference=controller",
        "input_device=controller index=0 instance=4 name=\"Pad\"",
    };
    EXPECT_EQ(lines_since(mark), expected);
    EXPECT_EQ(d.take_status_message(), "controller active: Pad");
    // A stick axis at -32768 gives the full -40. The left trigger at 20000 of 32767 gives about 24
    // of 40, negative for the left side, and replaces the stale yaw of 3.
    EXPECT_EQ(state.device_pitch, -40);
    EXPECT_EQ(state.device_yaw, -24);
    EXPECT_TRUE(state.right_shoulder_held);
    EXPECT_TRUE(state.left_trigger_latched);
    EXPECT_TRUE(state.fire_secondary_once);

    // A joystick added beside it: the raw joystick is now preferred.
    devices().push_back(joystick("Flight Stick", 5));
    mark = captured_->out.size();
    d.handle_event(platform::JoystickAdded{1}, state, active_target);
    EXPECT_EQ(lines_since(mark)[0], "input_hotplug added kind=joystick index=1");
    EXPECT_EQ(d.active_joystick_instance(), 5u);
    EXPECT_EQ(d.active_controller_instance(), std::nullopt);
    // Cleared, then primed from the stick's centred yaw axis.
    EXPECT_EQ(state.device_yaw, 0);
    EXPECT_FALSE(state.right_shoulder_held);
    // The pad was closed when the joystick took over, so one open handle remains.
    EXPECT_EQ(library_.state->open_devices, 1);
}

TEST_F(InputDevicesTest, RemappedControllerIsPrimedAgain) {
    devices().push_back(controller("Pad", 4));
    InputDevices& d = open();
    InputState state;
    // Changed after open(), so the roll can come only from a fresh reading. The event for instance
    // 9 must not cause one; the event for instance 4 does, and 32767 becomes 40.
    devices()[0].controller_axes[ControllerAxis::LeftX] = 32767;
    d.handle_event(platform::ControllerRemapped{9}, state, active_target);
    EXPECT_EQ(state.device_roll, std::nullopt);
    EXPECT_EQ(captured_->out.back(), "input_event kind=controller_remapped instance=9 matched=0");
    d.handle_event(platform::ControllerRemapped{4}, state, active_target);
    EXPECT_EQ(state.device_roll, 40);
}

// With the menu open, a held direction pad moves the selection down by priming, but the held
// shoulder button and the axis values must not reach the game controls.
TEST_F(InputDevicesTest, PrimingWithTheMenuOpenMovesItAndHandsOverNothingElse) {
    devices().push_back(controller("Pad", 4));
    devices()[0].controller_buttons[ControllerButton::DPadDown] = true;
    devices()[0].controller_buttons[ControllerButton::LeftShoulder] = true;
    InputDevices& d = open();
    InputState state;
    state.game_menu.open(active_target);
    d.prime_input_state(state);
    EXPECT_EQ(state.game_menu.selection, game_menu::item_window_mode);
    EXPECT_FALSE(state.left_shoulder_held || state.pad_down || state.next_side_requested);
    EXPECT_EQ(state.device_yaw, std::nullopt);
}

// Axis 1 at 32767 gives a pitch of 40. Axis 5 drives yaw with its sign turned round, so -16384
// gives +18. One hat value can hold two directions, and both are applied.
TEST_F(InputDevicesTest, JoystickEventsOfTheActiveJoystick) {
    devices().push_back(joystick("Stick", 6, 6, 4, 1));
    InputDevices& d = open();
    InputState state;
    d.handle_event(platform::JoystickAxisMotion{6, 1, 32767}, state, active_target);
    d.handle_event(platform::JoystickAxisMotion{6, 5, -16384}, state, active_target);
    d.handle_event(platform::JoystickHatMotion{6, 0, platform::hat::right | platform::hat::down}, state,
                   active_target);
    d.handle_event(platform::JoystickButtonChange{6, 2, true}, state, active_target);
    EXPECT_EQ(state.device_pitch, 40);
    EXPECT_EQ(state.device_yaw, 18);
    EXPECT_TRUE(state.pad_right && state.pad_down);
    EXPECT_TRUE(state.toggle_ignition_once);
    EXPECT_EQ(captured_->out.back(), "input_event kind=joystick_button_down instance=6 button=2 matched=1");
    d.handle_event(platform::JoystickAxisMotion{7, 0, 32767}, state, active_target);
    EXPECT_EQ(state.device_roll, std::nullopt);

    // The active joystick unplugged: keyboard again.
    devices().clear();
    d.handle_event(platform::JoystickRemoved{6}, state, active_target);
    EXPECT_EQ(d.active_joystick_instance(), std::nullopt);
    EXPECT_EQ(state.device_pitch, std::nullopt);
    EXPECT_EQ(d.take_status_message(), no_device_status);
}

// The first 256 events are logged, with values 0 to 255, followed by one notice that logging has
// stopped. That makes 257 lines; the other 44 events add none. The start lines do not use up the
// limit.
TEST_F(InputDevicesTest, ThreeHundredControllerEventsGiveTheCappedLog) {
    devices().push_back(controller("Pad", 1));
    InputDevices& d = open();
    InputState state;
    std::size_t mark = captured_->out.size();
    for (int i = 0; i < 300; ++i) {
        d.handle_event(platform::ControllerAxisMotion{1, ControllerAxis::LeftX, static_cast<std::int16_t>(i)}, state,
                       active_target);
    }
    auto lines = lines_since(mark);
    ASSERT_EQ(lines.size(), 257u);
    EXPECT_EQ(lines[255], "input_event kind=controller_axis instance=1 axis=LeftX value=255 matched=1");
    EXPECT_EQ(lines[256], "input_event_logging_stopped limit=256");
    // Past the cap the events still count.
    EXPECT_EQ(state.device_roll, 0);
    d.handle_event(platform::ControllerAxisMotion{1, ControllerAxis::LeftX, 32767}, state, active_target);
    EXPECT_EQ(state.device_roll, 40);
}

// The gate handler takes no InputState. It returns a button only when it is pressed on the active
// controller, and nothing for a release, another instance or another kind of event, while it still
// follows hotplug events.
TEST_F(InputDevicesTest, GateHandlerReportsButtonsOfTheActiveController) {
    devices().push_back(controller("Pad", 1));
    InputDevices& d = open();
    EXPECT_EQ(d.handle_gate_event(platform::ControllerButtonChange{1, ControllerButton::B, true}),
              ControllerButton::B);
    EXPECT_EQ(d.handle_gate_event(platform::ControllerButtonChange{1, ControllerButton::B, false}), std::nullopt);
    EXPECT_EQ(d.handle_gate_event(platform::ControllerButtonChange{2, ControllerButton::A, true}), std::nullopt);
    std::size_t mark = captured_->out.size();
    EXPECT_EQ(d.handle_gate_event(platform::KeyDown{platform::keys::escape, 0, false}), std::nullopt);
    EXPECT_EQ(d.handle_gate_event(platform::JoystickButtonChange{1, 0, true}), std::nullopt);
    EXPECT_EQ(d.handle_gate_event(platform::ControllerAxisMotion{1, ControllerAxis::LeftX, 5}), std::nullopt);
    EXPECT_TRUE(lines_since(mark).empty());

    d.handle_gate_event(platform::ControllerRemapped{1});
    EXPECT_EQ(captured_->out.back(), "input_event kind=controller_remapped instance=1 matched=1");

    // The new pad wins although it comes later in the list, so its name ranks it above the plain
    // "Pad".
    devices().push_back(controller("Flight Pad", 3));
    d.handle_gate_event(platform::ControllerAdded{1});
    EXPECT_EQ(d.active_controller_instance(), 3u);
    // Index 1 is erased before the removal event, so the new selection finds just the first pad,
    // still at index 0.
    devices().erase(devices().begin() + 1);
    d.handle_gate_event(platform::ControllerRemoved{3});
    EXPECT_EQ(d.active_controller_instance(), 1u);
    EXPECT_EQ(d.status_message(), "controller active: Pad");
}

// One device handle and two subsystem handles, controller and joystick, are held while the object
// lives. Destroying it must bring both counters back to 0.
TEST_F(InputDevicesTest, DroppingItClosesDevicesAndSubsystems) {
    devices().push_back(controller("Pad", 1));
    open();
    EXPECT_EQ(library_.state->open_devices, 1);
    EXPECT_EQ(library_.state->open_subsystems, 2);
    devices_.reset();
    EXPECT_EQ(library_.state->open_devices, 0);
    EXPECT_EQ(library_.state->open_subsystems, 0);
}

}  // namespace
}  // namespace zorv_client::input
