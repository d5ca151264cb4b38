// The input devices over the window library's own devices and event queue,
// with virtual devices in place of hardware.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_device_library.hpp"
#include "zorv_client/input/input_devices.hpp"
#include "zorv_client/platform/sdl_events.hpp"
#include "zorv_client/platform/virtual_devices.hpp"

namespace zorv_client::input {
namespace {

using platform::ControllerAxis;
using platform::ControllerButton;
using platform::VirtualDevice;
using platform::VirtualDeviceKind;

// Each test plugs in virtual devices, calls start() once and then moves input through the event
// queue with pump(). Devices plugged in before start() are found by priming, later ones arrive as
// events.
class VirtualDevices : public ::testing::Test {
protected:
    void SetUp() override {
        // The dummy video driver lets SDL run without a display. The last argument overwrites any
        // value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The event queue belongs to the process, not to the fixture, so events left by earlier
        // code would otherwise be handled in this test.
        platform::flush_window_events();
    }
    void TearDown() override {
        // The input devices go first, while the virtual devices they were reading still exist. The
        // flush comes last so that anything the two steps queue is dropped too.
        devices_.reset();
        plugged_.clear();
        platform::flush_window_events();
    }

    VirtualDevice& plug(VirtualDeviceKind kind, const std::string& name, int axes = 6, int buttons = 15,
                        int hats = 0) {
        auto device = VirtualDevice::attach({kind, name, axes, buttons, hats});
        EXPECT_TRUE(device) << device.error();
        // Each device sits behind its own pointer, so the reference returned here stays valid when
        // a later plug() makes the vector grow.
        plugged_.push_back(std::make_unique<VirtualDevice>(std::move(*device)));
        return *plugged_.back();
    }

    // Needs the devices that should be found at start to be plugged in already. Priming fills
    // state_ straight away, before any pump().
    InputDevices& start() {
        devices_.emplace(*library_, Environment::from_map({{"ZORV_INPUT_LOG", "off"}}),
                         testing::capture_into(captured_));
        devices_->prime_input_state(state_);
        return *devices_;
    }

    // Hands every pending event to the input devices.
    void pump() {
        while (auto event = platform::poll_window_event()) devices_->handle_event(*event, state_, target_);
    }

    bool logged(const std::string& line) const {
        // Compares whole lines, so an expected string has to carry every field of the log line in
        // order.
        return std::find(captured_->out.begin(), captured_->out.end(), line) != captured_->out.end();
    }

    // Declared before devices_, which is built on it. Members are destroyed in reverse order, so
    // the library outlives its user.
    std::unique_ptr<platform::GameDeviceLibrary> library_ = platform::make_sdl_game_device_library();
    std::vector<std::unique_ptr<VirtualDevice>> plugged_;
    std::shared_ptr<testing::CapturedOutput> captured_ = std::make_shared<testing::CapturedOutput>();
    std::optional<InputDevices> devices_;
    InputState state_;
    render_target::RenderTarget target_;
};

TEST_F(VirtualDevices, FlightStickIsPreferredOverAPad) {
    // The pad is plugged in first and the stick second, so choosing the stick cannot come from
    // plug order.
    plug(VirtualDeviceKind::Gamepad, "Pad");
    plug(VirtualDeviceKind::FlightStick, "Flight Stick", 4, 12, 1);
    InputDevices& d = start();
    EXPECT_TRUE(logged("input_selection_try index=1 kind=joystick name=\"Flight Stick\" preference=raw_joystick"));
    EXPECT_EQ(d.take_status_message(), "joystick active: Flight Stick (axes 4 buttons 12 hats 1)");
    EXPECT_EQ(d.active_joystick_instance(), plugged_[1]->instance_id());
}

TEST_F(VirtualDevices, NoDeviceMeansKeyboard) {
    InputDevices& d = start();
    EXPECT_EQ(d.take_status_message(), no_device_status);
    // Both subsystems report 1 with a count of 0: the keyboard is used because nothing is plugged
    // in, not because a subsystem failed to start.
    EXPECT_TRUE(logged("input_inventory count=0 controller_subsystem=1 joystick_subsystem=1"));
}

TEST_F(VirtualDevices, PadEventsReachTheStateThroughTheQueue) {
    VirtualDevice& pad = plug(VirtualDeviceKind::Gamepad, "Pad");
    InputDevices& d = start();
    EXPECT_EQ(d.take_status_message(), "controller active: Pad");
    // Handles what plugging in and starting have queued, so the checks below see only the button
    // and axis events.
    pump();

    pad.set_button(static_cast<int>(ControllerButton::LeftShoulder), true);
    pump();
    EXPECT_EQ(state_.controls_for_send(2)->yaw, 24);
    pad.set_button(static_cast<int>(ControllerButton::RightShoulder), true);
    pump();
    // Both shoulders held cancel out, 24 - 24 = 0. The left one is then released alone, which must
    // leave -24 and not clear the yaw.
    EXPECT_EQ(state_.controls_for_send(2)->yaw, 0);
    pad.set_button(static_cast<int>(ControllerButton::LeftShoulder), false);
    pump();
    EXPECT_EQ(state_.controls_for_send(2)->yaw, -24);
    pad.set_button(static_cast<int>(ControllerButton::RightShoulder), false);
    pump();
    // With neither shoulder held the device gives no yaw at all, which is different from a yaw of
    // 0.
    EXPECT_EQ(state_.device_yaw, std::nullopt);

    pad.set_axis(static_cast<int>(ControllerAxis::LeftY), 32767);
    pump();
    EXPECT_EQ(state_.controls_for_send(2)->pitch, 40);
    EXPECT_TRUE(logged("input_event kind=controller_axis instance=" + std::to_string(pad.instance_id()) +
                       " axis=LeftY value=32767 matched=1"));
}

TEST_F(VirtualDevices, SecondPadIsIgnored) {
    plug(VirtualDeviceKind::Gamepad, "Pad");
    VirtualDevice& other = plug(VirtualDeviceKind::Gamepad, "Pad Two");
    InputDevices& d = start();
    EXPECT_EQ(d.active_controller_instance(), plugged_[0]->instance_id());
    pump();
    other.set_button(static_cast<int>(ControllerButton::A), true);
    pump();
    EXPECT_FALSE(state_.spawn_requested);
    // The second pad is not opened as a controller, so only its joystick
    // event reaches the queue.
    EXPECT_TRUE(logged("input_event kind=joystick_button_down instance=" + std::to_string(other.instance_id()) +
                       " button=0 matched=0"));
}

TEST_F(VirtualDevices, HotPlugFollowsThePreferredDevice) {
    InputDevices& d = start();
    // Takes the message from the start out of the way before the pad is plugged in.
    d.take_status_message();

    VirtualDevice& pad = plug(VirtualDeviceKind::Gamepad, "Pad");
    pump();
    EXPECT_EQ(d.active_controller_instance(), pad.instance_id());
    EXPECT_EQ(d.take_status_message(), "controller active: Pad");
    EXPECT_TRUE(logged("input_hotplug added kind=controller index=0"));

    VirtualDevice& stick = plug(VirtualDeviceKind::FlightStick, "Flight Stick", 4, 12, 1);
    // The axis moves before the next pump, so one pass over the queue has to switch from the pad
    // to the stick and end with its roll of -40.
    stick.set_axis(0, -32768);
    pump();
    EXPECT_EQ(d.active_joystick_instance(), stick.instance_id());
    EXPECT_EQ(state_.device_roll, -40);

    // The active stick unplugged: back to the pad, primed from its state.
    pad.set_axis(static_cast<int>(ControllerAxis::LeftX), 32767);
    stick.detach();
    pump();
    EXPECT_EQ(d.active_controller_instance(), pad.instance_id());
    EXPECT_EQ(d.take_status_message(), "controller active: Pad");
    // The pad was pushed fully the other way while the stick was active. A roll still at -40 would
    // be the unplugged stick's value left behind.
    EXPECT_EQ(state_.device_roll, 40);

    pad.detach();
    pump();
    EXPECT_EQ(d.active_controller_instance(), std::nullopt);
    EXPECT_EQ(d.take_status_message(), no_device_status);
    // The last device takes its roll with it: the value is cleared, not kept at 40.
    EXPECT_EQ(state_.device_roll, std::nullopt);
}

TEST_F(VirtualDevices, StickHatAndButtonsArePrimed) {
    VirtualDevice& stick = plug(VirtualDeviceKind::FlightStick, "Flight Stick", 4, 12, 1);
    stick.set_hat(0, platform::hat::left);
    stick.set_button(0, true);
    stick.set_axis(2, -32768);
    // Hat, button and axis are set before the start and nothing is pumped, so the values below can
    // only come from priming. The lowest raw value of axis 2 gives the highest throttle, 255.
    start();
    EXPECT_TRUE(state_.pad_left);
    EXPECT_TRUE(state_.device_fire_primary);
    EXPECT_EQ(state_.device_throttle, 255);
}

}  // namespace
}  // namespace zorv_client::input
