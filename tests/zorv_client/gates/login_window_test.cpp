// The login screen in a real window of the dummy video driver: events are
// queued through the window library and read by the screen's own loop.
#include "zorv_client/gates/login_window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "gate_harness.hpp"
#include "sdl_script.hpp"
#include "zorv_client/platform/sdl_events.hpp"
#include "zorv_client/platform/virtual_devices.hpp"

namespace zorv_client::gates {
namespace {

using testing::GateHarness;
using testing::push_key;
using testing::push_quit;
using testing::push_text;
namespace keys = platform::keys;
namespace replies = testing::replies;

// Gives a test a hidden window, lazily opened input devices and a harness for the services. A test
// queues its input first and then calls run, which works through the queue until the login gate
// returns a result.
class LoginWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The library reads the driver name when its video part starts, so this has to be set
        // before VideoSystem::start.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The dummy driver's windows never have the keyboard focus, without
        // which the library drops device events.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        auto started = platform::VideoSystem::start();
        ASSERT_TRUE(started) << started.error();
        video.emplace(std::move(*started));
        auto opened = platform::open_game_window(*video, "ZORV Account", {640, 480}, false, true);
        ASSERT_TRUE(opened) << opened.error();
        window = std::move(*opened);
        ASSERT_TRUE(window->set_logical_size({640, 480}));
    }
    // The devices go before the window, and the queue is emptied last because it is shared by the
    // whole process. Events left over here would otherwise reach the next test.
    void TearDown() override {
        devices.reset();
        window.reset();
        platform::flush_window_events();
    }
    // Opens the devices on first use and then flushes the window events. Call it before queueing
    // input: if run made the first call, the flush would come after the scripted keys.
    input::InputDevices& input_devices() {
        if (!devices) {
            auto quiet = [](std::string_view) {};
            devices.emplace(*library, Environment::from_map({{"ZORV_INPUT_LOG", "off"}}),
                            input::LogOutput{quiet, quiet});
            platform::flush_window_events();
        }
        return *devices;
    }
    LoginGateResult run(auth::RefreshTokenStore* store) {
        input::InputDevices& d = input_devices();
        return run_native_login_gate_in_runtime(harness.config, *window, d, runtime, store, shown,
                                                harness.services());
    }

    GateHarness harness;
    GateRuntimeState runtime;
    bool shown = false;
    std::optional<platform::VideoSystem> video;
    std::unique_ptr<platform::GameWindow> window;
    std::unique_ptr<platform::GameDeviceLibrary> library = platform::make_sdl_game_device_library();
    // Declared after the library it refers to, so it is destroyed before it even without TearDown.
    std::optional<input::InputDevices> devices;
};

TEST_F(LoginWindow, EscapeTwiceQuitsAfterShowingTheWindow) {
    input_devices();
    // The first press arms the escape and the second one quits. Both are queued before run, which
    // would otherwise wait for input.
    push_key(keys::escape);
    push_key(keys::escape);
    EXPECT_EQ(run(nullptr), LoginGateResult{LoginGateResult::Quit{}});
    EXPECT_TRUE(shown);
}

TEST_F(LoginWindow, TheQuitRequestEndsTheRun) {
    input_devices();
    push_quit();
    EXPECT_EQ(run(nullptr), LoginGateResult{LoginGateResult::Quit{}});
}

TEST_F(LoginWindow, TypingAndReturnSignInAndStoreTheTokenInTheKeychain) {
    input_devices();
    runtime.login_form = GateState{};
    runtime.login_form->email = "pilot@";
    push_key(keys::end);
    push_text("example.test");
    push_key(keys::return_key);
    push_text("hunter22hunter");
    push_key(keys::return_key);
    auto keychain = harness.keychain();
    auto result = run(keychain.get());
    auto* signed_in = std::get_if<LoginGateResult::SignedIn>(&result.value);
    ASSERT_TRUE(signed_in) << (std::holds_alternative<LoginGateResult::Failed>(result.value)
                                   ? std::get<LoginGateResult::Failed>(result.value).error.message()
                                   : "quit");
    EXPECT_EQ(signed_in->outcome.email, "pilot@example.test");
    EXPECT_FALSE(runtime.login_form);
    // A failed load turns into an empty optional here, so it shows up as a mismatch with the
    // expected token.
    EXPECT_EQ(keychain->load_refresh_token().value_or(std::nullopt), std::optional<std::string>(replies::refresh_token));
    EXPECT_EQ(harness.memory().last_email, "pilot@example.test");
    // Only the start of the body is compared, up to the comma after the password, because more
    // fields follow.
    auto request = harness.server.requests().back();
    EXPECT_TRUE(request.body.starts_with(R"({"email":"pilot@example.test","password":"hunter22hunter",)"))
        << request.body;
}

TEST_F(LoginWindow, AGamepadsButtonsReachTheScreen) {
    // The pad is attached before input_devices opens the device library, and the presses follow
    // after its flush.
    auto pad = platform::VirtualDevice::attach({platform::VirtualDeviceKind::Gamepad, "Pad", 6, 15, 0});
    ASSERT_TRUE(pad) << pad.error();
    input_devices();
    // Queues a press and its release, so that the second B counts as a new press. B twice is the
    // controller's counterpart of pressing escape twice.
    auto press = [&](platform::ControllerButton button) {
        pad->set_button(static_cast<int>(button), true);
        pad->set_button(static_cast<int>(button), false);
    };
    press(platform::ControllerButton::B);
    press(platform::ControllerButton::B);
    EXPECT_EQ(run(nullptr), LoginGateResult{LoginGateResult::Quit{}});
}

}  // namespace
}  // namespace zorv_client::gates
