// The game-controller and joystick side of the window library, behind an
// interface without library types: the input devices find, open and read
// devices through it, and tests put a scripted library in its place.
//
// Devices are found by device index (0 .. count - 1, which shifts as devices
// come and go) and, once opened, known by their instance id, which stays
// with the device until it is unplugged. Handles release what they hold
// when they go.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_client/platform/window_event.hpp"

namespace zorv_client::platform {

enum class DeviceSubsystem : std::uint8_t { GameController, Joystick };

struct DeviceLibraryVersions {
    std::string runtime;   // "major.minor.patch" of the library found at run time
    std::string compiled;  // the version the client was built against
    std::string revision;  // the library's revision text
};

// One initialisation of a subsystem, undone when the handle goes.
class SubsystemHandle {
public:
    virtual ~SubsystemHandle() = default;
};

class ControllerHandle {
public:
    virtual ~ControllerHandle() = default;
    virtual std::uint32_t instance_id() const = 0;
    virtual std::optional<std::string> name() const = 0;
    virtual std::int16_t axis(ControllerAxis axis) const = 0;
    virtual bool button(ControllerButton button) const = 0;
};

class JoystickHandle {
public:
    virtual ~JoystickHandle() = default;
    virtual std::uint32_t instance_id() const = 0;
    virtual std::optional<std::string> name() const = 0;
    virtual std::uint32_t axis_count() const = 0;
    virtual std::uint32_t button_count() const = 0;
    virtual std::uint32_t hat_count() const = 0;
    // None when the reading fails.
    virtual std::optional<std::int16_t> axis(std::uint32_t index) const = 0;
    virtual std::optional<bool> button(std::uint32_t index) const = 0;
    // A mask of the `hat` direction bits.
    virtual std::optional<std::uint8_t> hat(std::uint32_t index) const = 0;
};

class GameDeviceLibrary {
public:
    virtual ~GameDeviceLibrary() = default;

    virtual DeviceLibraryVersions versions() const = 0;
    // The current value of a library hint, or none when it is unset.
    virtual std::optional<std::string> hint(const std::string& name) const = 0;

    // Errors are the library's error texts.
    virtual std::expected<std::unique_ptr<SubsystemHandle>, std::string> init_subsystem(DeviceSubsystem subsystem) = 0;
    virtual std::expected<int, std::string> device_count(DeviceSubsystem through) = 0;
    virtual bool is_game_controller(int device_index) = 0;
    virtual std::optional<std::string> controller_name_for_index(int device_index) = 0;
    virtual std::optional<std::string> joystick_name_for_index(int device_index) = 0;
    virtual std::optional<std::string> guid_text_for_index(int device_index) = 0;
    virtual std::expected<std::unique_ptr<ControllerHandle>, std::string> open_controller(int device_index) = 0;
    virtual std::expected<std::unique_ptr<JoystickHandle>, std::string> open_joystick(int device_index) = 0;
};

// The window library's own devices. Needs no window; the subsystems are
// initialised through `init_subsystem`.
std::unique_ptr<GameDeviceLibrary> make_sdl_game_device_library();

}  // namespace zorv_client::platform
