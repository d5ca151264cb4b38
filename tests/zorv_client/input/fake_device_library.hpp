// A scripted device library: devices with fixed names, kinds and readings,
// opens that can be made to fail, and subsystems or counts that fail.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorv_client/input/input_diagnostics.hpp"
#include "zorv_client/platform/game_devices.hpp"

namespace zorv_client::input::testing {

// Tests may change these values while the device is open, because handles look them up on each
// call. A controller axis or button absent from its map reads as 0 or released. The joystick
// vectors give both the counts and the readings: {true, std::nullopt} reports two buttons, and
// reading the second one fails.
struct FakeDevice {
    bool game_controller = false;
    std::optional<std::string> controller_name;
    std::optional<std::string> joystick_name;
    std::optional<std::string> guid = "03000000000000000000000000000000";
    std::uint32_t instance_id = 0;
    std::optional<std::string> open_error;  // opening fails with this text
    std::map<platform::ControllerAxis, std::int16_t> controller_axes;
    std::map<platform::ControllerButton, bool> controller_buttons;
    std::vector<std::optional<std::int16_t>> joystick_axes;
    std::vector<std::optional<bool>> joystick_buttons;
    std::vector<std::optional<std::uint8_t>> joystick_hats;
};

// Shared between the library and its handles, so a test can script failures and see what is still
// open. Handle constructors raise the two counters and destructors lower them; a refused init or
// open leaves them alone.
struct FakeLibraryState {
    std::vector<FakeDevice> devices;
    std::optional<std::string> controller_init_error;
    std::optional<std::string> joystick_init_error;
    // Hits both subsystems, since device_count ignores which one is asked for.
    std::optional<std::string> count_error;
    std::map<std::string, std::string> hints;
    int open_subsystems = 0;
    int open_devices = 0;
    // Indices in the order they were requested, controllers and joysticks mixed, failed opens
    // included.
    std::vector<int> open_attempts;
};

class FakeDeviceLibrary final : public platform::GameDeviceLibrary {
public:
    // Each handle holds its own copy of this pointer, so one destroyed after the library can still
    // lower its counter.
    std::shared_ptr<FakeLibraryState> state = std::make_shared<FakeLibraryState>();

    platform::DeviceLibraryVersions versions() const override { return {"2.26.5", "2.26.4", "fake-revision"}; }
    std::optional<std::string> hint(const std::string& name) const override {
        auto it = state->hints.find(name);
        if (it == state->hints.end()) return std::nullopt;
        return it->second;
    }

    // Any subsystem other than GameController gets the joystick error. A successful call makes a
    // new handle, so open_subsystems counts handles and not distinct subsystems.
    std::expected<std::unique_ptr<platform::SubsystemHandle>, std::string> init_subsystem(
        platform::DeviceSubsystem subsystem) override {
        const auto& error = subsystem == platform::DeviceSubsystem::GameController ? state->controller_init_error
                                                                                   : state->joystick_init_error;
        if (error) return std::unexpected(*error);
        return std::make_unique<Subsystem>(state);
    }
    // Both subsystems see the same list, so an index names the same device in either of them.
    std::expected<int, std::string> device_count(platform::DeviceSubsystem) override {
        if (state->count_error) return std::unexpected(*state->count_error);
        return static_cast<int>(state->devices.size());
    }
    bool is_game_controller(int i) override { return valid(i) && state->devices[i].game_controller; }
    std::optional<std::string> controller_name_for_index(int i) override {
        return valid(i) ? state->devices[i].controller_name : std::nullopt;
    }
    std::optional<std::string> joystick_name_for_index(int i) override {
        return valid(i) ? state->devices[i].joystick_name : std::nullopt;
    }
    std::optional<std::string> guid_text_for_index(int i) override {
        return valid(i) ? state->devices[i].guid : std::nullopt;
    }
    std::expected<std::unique_ptr<platform::ControllerHandle>, std::string> open_controller(int i) override {
        // Recorded before the checks, so that attempts on bad indices and on devices that refuse
        // to open show up too.
        state->open_attempts.push_back(i);
        if (!valid(i)) return std::unexpected(std::string("no such device"));
        if (state->devices[i].open_error) return std::unexpected(*state->devices[i].open_error);
        return std::make_unique<Controller>(state, i);
    }
    // Ignores game_controller, so a pad can be opened as a raw joystick as well. Its readings then
    // come from the joystick vectors, not from the controller maps.
    std::expected<std::unique_ptr<platform::JoystickHandle>, std::string> open_joystick(int i) override {
        state->open_attempts.push_back(i);
        if (!valid(i)) return std::unexpected(std::string("no such device"));
        if (state->devices[i].open_error) return std::unexpected(*state->devices[i].open_error);
        return std::make_unique<Joystick>(state, i);
    }

private:
    // The cast keeps the comparison signed. The index lookups above rely on this check before they
    // touch the vector.
    bool valid(int i) const { return i >= 0 && i < static_cast<int>(state->devices.size()); }

    struct Subsystem final : platform::SubsystemHandle {
        explicit Subsystem(std::shared_ptr<FakeLibraryState> s) : state(std::move(s)) { ++state->open_subsystems; }
        ~Subsystem() override { --state->open_subsystems; }
        std::shared_ptr<FakeLibraryState> state;
    };

    // Handles read the device as it is now, so tests can change readings.
    struct Controller final : platform::ControllerHandle {
        Controller(std::shared_ptr<FakeLibraryState> s, int i) : state(std::move(s)), index(i) { ++state->open_devices; }
        ~Controller() override { --state->open_devices; }
        // Looked up by index on each call, because growing the vector may move its elements and
        // leave a stored reference dangling. The index is not checked here: once a test has
        // removed the entry, the handle may still be destroyed but must not be read.
        const FakeDevice& device() const { return state->devices[index]; }
        std::uint32_t instance_id() const override { return device().instance_id; }
        std::optional<std::string> name() const override { return device().controller_name; }
        std::int16_t axis(platform::ControllerAxis a) const override {
            auto it = device().controller_axes.find(a);
            return it == device().controller_axes.end() ? 0 : it->second;
        }
        bool button(platform::ControllerButton b) const override {
            auto it = device().controller_buttons.find(b);
            return it != device().controller_buttons.end() && it->second;
        }
        std::shared_ptr<FakeLibraryState> state;
        int index;
    };

    struct Joystick final : platform::JoystickHandle {
        Joystick(std::shared_ptr<FakeLibraryState> s, int i) : state(std::move(s)), index(i) { ++state->open_devices; }
        ~Joystick() override { --state->open_devices; }
        const FakeDevice& device() const { return state->devices[index]; }
        std::uint32_t instance_id() const override { return device().instance_id; }
        std::optional<std::string> name() const override { return device().joystick_name; }
        std::uint32_t axis_count() const override { return static_cast<std::uint32_t>(device().joystick_axes.size()); }
        std::uint32_t button_count() const override {
            return static_cast<std::uint32_t>(device().joystick_buttons.size());
        }
        std::uint32_t hat_count() const override { return static_cast<std::uint32_t>(device().joystick_hats.size()); }
        // An index past the end and a scripted empty optional give the same result, a failed
        // reading.
        std::optional<std::int16_t> axis(std::uint32_t i) const override {
            return i < device().joystick_axes.size() ? device().joystick_axes[i] : std::nullopt;
        }
        std::optional<bool> button(std::uint32_t i) const override {
            return i < device().joystick_buttons.size() ? device().joystick_buttons[i] : std::nullopt;
        }
        std::optional<std::uint8_t> hat(std::uint32_t i) const override {
            return i < device().joystick_hats.size() ? device().joystick_hats[i] : std::nullopt;
        }
        std::shared_ptr<FakeLibraryState> state;
        int index;
    };
};

// Collects the log's output lines.
struct CapturedOutput {
    std::vector<std::string> out;
    std::vector<std::string> err;
};

// Both lambdas share ownership of the buffer, so it lives as long as the LogOutput does. Each line
// is copied, since the text behind a string_view need not outlast the call.
inline LogOutput capture_into(const std::shared_ptr<CapturedOutput>& captured) {
    return {[captured](std::string_view line) { captured->out.emplace_back(line); },
            [captured](std::string_view line) { captured->err.emplace_back(line); }};
}

}  // namespace zorv_client::input::testing
