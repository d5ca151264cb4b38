// Which game device to open: every connected device becomes a candidate,
// classed by whether it is a mapped game controller and what its name says;
// flight hardware is preferred, virtual and generic pads come last.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv_client::input {

// Whether the name (ASCII letters compared without case) contains
// "joystick", "flight", "hotas", "throttle", "rudder", "pedal", "yoke" or
// "stick".
bool name_looks_like_flight_device(std::string_view name);
// Whether it contains "virtual", "steam", "xinput", "vigem", "vjoy",
// "ds4windows" or "rewasd".
bool name_looks_virtual_or_generic_xinput(std::string_view name);

struct InputDeviceCandidate {
    std::string device_name;
    std::uint32_t device_index = 0;
    // The library does not map it as a game controller.
    bool raw_joystick = false;
    friend bool operator==(const InputDeviceCandidate&, const InputDeviceCandidate&) = default;
};

enum class DeviceClass : std::uint8_t { RawJoystick, FlightController, Controller, VirtualOrXinputController };

DeviceClass device_class(const InputDeviceCandidate& candidate);
// 30, 25, 20 and 10 in the order of the classes above.
int device_preference(DeviceClass device_class);
// "raw_joystick", "flight_controller", "controller",
// "virtual_or_xinput_controller".
std::string_view device_class_word(DeviceClass device_class);

// The name a candidate goes by: the controller name, unless only the
// joystick name exists or the joystick name alone looks like flight
// hardware; "input device <index>" with neither.
std::string candidate_name(const std::optional<std::string>& controller_name,
                           const std::optional<std::string>& joystick_name, std::uint32_t device_index);

// Removes and returns the most preferred candidate (the lowest device index
// among equals), or none when the list is empty.
std::optional<InputDeviceCandidate> take_preferred(std::vector<InputDeviceCandidate>& candidates);

}  // namespace zorv_client::input
