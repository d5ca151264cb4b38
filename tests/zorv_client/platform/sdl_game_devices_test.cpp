/*
 * Runs the SDL-backed GameDeviceLibrary against virtual devices, so that opening, reading and
 * unplugging go through real SDL without hardware. Each test attaches its devices, looks them up
 * by device index, and then checks two routes for the same input: direct reads through an opened
 * handle and the events queued by SDL. The event queue is shared by the whole process, so the
 * fixture empties it before and after each test. Device indexes are positions in SDL's current
 * list, whereas instance ids stay with a device while it is connected.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "zorv_client/platform/game_devices.hpp"
#include "zorv_client/platform/sdl_events.hpp"
#include "zorv_client/platform/virtual_devices.hpp"

namespace zorv_client::platform {
namespace {

class SdlGameDevices : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be set before SDL starts its video driver, so that the tests can run on a machine
        // without a display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        library_ = make_sdl_game_device_library();
        auto controllers = library_->init_subsystem(DeviceSubsystem::GameController);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the
        // library and its subsystems without checking them again.
        ASSERT_TRUE(controllers) << controllers.error();
        controllers_ = std::move(*controllers);
        auto joysticks = library_->init_subsystem(DeviceSubsystem::Joystick);
        ASSERT_TRUE(joysticks) << joysticks.error();
        joysticks_ = std::move(*joysticks);
        // Starting the subsystems can queue "added" events for devices already connected to the
        // machine; they are dropped here so that they don't mix with those of the test.
        flush_window_events();
    }
    // Devices local to a test body are destroyed before this runs, so events caused by their
    // removal are discarded too.
    void TearDown() override { flush_window_events(); }

    VirtualDevice attach(VirtualDeviceKind kind, const std::string& name, int axes, int buttons, int hats) {
        auto device = VirtualDevice::attach({kind, name, axes, buttons, hats});
        EXPECT_TRUE(device) << device.error();
        return std::move(*device);
    }

    std::vector<WindowEvent> drain() {
        std::vector<WindowEvent> events;
        while (auto event = poll_window_event()) events.push_back(*event);
        return events;
    }

    // Members are destroyed in reverse order, so both subsystem handles are released before the
    // library that made them. Keep library_ declared first.
    std::unique_ptr<GameDeviceLibrary> library_;
    std::unique_ptr<SubsystemHandle> controllers_;
    std::unique_ptr<SubsystemHandle> joysticks_;
};

TEST_F(SdlGameDevices, VersionsAndHints) {
    DeviceLibraryVersions v = library_->versions();
    EXPECT_EQ(v.compiled, std::to_string(SDL_MAJOR_VERSION) + "." + std::to_string(SDL_MINOR_VERSION) + "." +
                              std::to_string(SDL_PATCHLEVEL));
    EXPECT_FALSE(v.runtime.empty());
    EXPECT_FALSE(v.revision.empty());
    // SDL falls back to an environment variable of the same name when a hint is unset, so the
    // final nullopt holds only where SDL_JOYSTICK_THREAD is not defined in the environment.
    SDL_SetHint("SDL_JOYSTICK_THREAD", "1");
    EXPECT_EQ(library_->hint("SDL_JOYSTICK_THREAD"), "1");
    SDL_ResetHint("SDL_JOYSTICK_THREAD");
    EXPECT_EQ(library_->hint("SDL_JOYSTICK_THREAD"), std::nullopt);
}

TEST_F(SdlGameDevices, GamepadIsAControllerAndFlightStickARawJoystick) {
    VirtualDevice pad = attach(VirtualDeviceKind::Gamepad, "Pad", 6, 15, 0);
    VirtualDevice stick = attach(VirtualDeviceKind::FlightStick, "Flight Stick", 4, 12, 1);
    int pad_index = pad.device_index();
    int stick_index = stick.device_index();
    ASSERT_GE(pad_index, 0);
    ASSERT_GE(stick_index, 0);

    EXPECT_TRUE(library_->is_game_controller(pad_index));
    EXPECT_FALSE(library_->is_game_controller(stick_index));
    EXPECT_EQ(library_->controller_name_for_index(pad_index), "Pad");
    EXPECT_EQ(library_->controller_name_for_index(stick_index), std::nullopt);
    EXPECT_EQ(library_->joystick_name_for_index(stick_index), "Flight Stick");
    auto guid = library_->guid_text_for_index(stick_index);
    ASSERT_TRUE(guid);
    // A joystick GUID is 16 bytes, written as two hex digits each.
    EXPECT_EQ(guid->size(), 32u);
    EXPECT_EQ(library_->guid_text_for_index(-1), std::nullopt);
    auto count = library_->device_count(DeviceSubsystem::Joystick);
    ASSERT_TRUE(count);
    // A lower bound, because real devices on the machine are counted as well.
    EXPECT_GE(*count, 2);

    auto events = drain();
    EXPECT_NE(std::find(events.begin(), events.end(), WindowEvent(ControllerAdded{pad_index})), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), WindowEvent(JoystickAdded{stick_index})), events.end());
}

TEST_F(SdlGameDevices, OpenedControllerReadsAndReportsEvents) {
    VirtualDevice pad = attach(VirtualDeviceKind::Gamepad, "Pad", 6, 15, 0);
    auto controller = library_->open_controller(pad.device_index());
    ASSERT_TRUE(controller) << controller.error();
    EXPECT_EQ((*controller)->instance_id(), pad.instance_id());
    EXPECT_EQ((*controller)->name(), "Pad");
    // Clears the events from attaching and opening, so the later search sees only what follows.
    drain();

    // The pad has 6 axes and 15 buttons, so SDL's controller constants serve directly as indexes:
    // left Y is axis 1 and the right shoulder is button 10. The reads below come before the next
    // drain, so new values must be visible without polling events first.
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, -12000);
    pad.set_button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    EXPECT_EQ((*controller)->axis(ControllerAxis::LeftY), -12000);
    EXPECT_TRUE((*controller)->button(ControllerButton::RightShoulder));
    EXPECT_FALSE((*controller)->button(ControllerButton::LeftShoulder));

    auto events = drain();
    // Captures events by reference, so after the reassignment below the same lambda searches the
    // new list.
    auto has = [&](const WindowEvent& e) { return std::find(events.begin(), events.end(), e) != events.end(); };
    EXPECT_TRUE(has(ControllerAxisMotion{pad.instance_id(), ControllerAxis::LeftY, -12000}));
    EXPECT_TRUE(has(ControllerButtonChange{pad.instance_id(), ControllerButton::RightShoulder, true}));

    pad.detach();
    events = drain();
    // The handle is still open after the device has gone, and its instance id must stay readable
    // to match it with the removal event.
    EXPECT_TRUE(has(ControllerRemoved{(*controller)->instance_id()}));
}

TEST_F(SdlGameDevices, OpenedJoystickReadsWithinItsCounts) {
    VirtualDevice stick = attach(VirtualDeviceKind::FlightStick, "Flight Stick", 4, 12, 1);
    auto joystick = library_->open_joystick(stick.device_index());
    ASSERT_TRUE(joystick) << joystick.error();
    const JoystickHandle& j = **joystick;
    EXPECT_EQ(j.instance_id(), stick.instance_id());
    EXPECT_EQ(j.name(), "Flight Stick");
    EXPECT_EQ(j.axis_count(), 4u);
    EXPECT_EQ(j.button_count(), 12u);
    EXPECT_EQ(j.hat_count(), 1u);

    stick.set_axis(2, -32768);
    stick.set_button(1, true);
    stick.set_hat(0, hat::left | hat::up);
    EXPECT_EQ(j.axis(2), -32768);
    EXPECT_EQ(j.button(1), true);
    EXPECT_EQ(j.button(0), false);
    EXPECT_EQ(j.hat(0), hat::left | hat::up);
    // Valid indexes run from 0 to count - 1, so 4, 12 and 1 are the first ones out of range. They
    // give nullopt, which callers can tell apart from a centred axis or a released button.
    EXPECT_EQ(j.axis(4), std::nullopt);
    EXPECT_EQ(j.button(12), std::nullopt);
    EXPECT_EQ(j.hat(1), std::nullopt);
}

TEST_F(SdlGameDevices, OpeningAMissingDeviceFailsWithTheLibraryText) {
    // Index 99 stands for a missing device and assumes that fewer than 100 are connected.
    auto controller = library_->open_controller(99);
    ASSERT_FALSE(controller);
    EXPECT_FALSE(controller.error().empty());
    auto joystick = library_->open_joystick(99);
    ASSERT_FALSE(joystick);
    EXPECT_FALSE(joystick.error().empty());
}

}  // namespace
}  // namespace zorv_client::platform
