/*
 * Classes input devices by their mapping and by words in their names, ranks the classes and picks
 * the best candidate. The same word test for flight hardware also decides which of two names a
 * device goes by. take_preferred removes what it returns, so repeated calls give the candidates
 * from best to worst until the list is empty.
 */
#include "zorv_client/input/device_selection.hpp"

#include <array>

#include "zorv_client/common/text_util.hpp"

namespace zorv_client::input {

namespace {

// Only the name is lowercased, so the words themselves must be in lower case. A word matches
// anywhere in the name: "stick" is also found in "Thumbstick".
template <std::size_t N>
bool contains_any(std::string_view name, const std::array<std::string_view, N>& words) {
    std::string lower = ascii_lowercase(name);
    for (std::string_view word : words) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

constexpr std::array<std::string_view, 9> flight_words = {"joystick", "flight", "flightstick", "hotas", "throttle",
                                                           "rudder",   "pedal",  "yoke",        "stick"};
constexpr std::array<std::string_view, 7> virtual_words = {"virtual", "steam",      "xinput", "vigem",
                                                            "vjoy",    "ds4windows", "rewasd"};

}  // namespace

bool name_looks_like_flight_device(std::string_view name) { return contains_any(name, flight_words); }

bool name_looks_virtual_or_generic_xinput(std::string_view name) { return contains_any(name, virtual_words); }

DeviceClass device_class(const InputDeviceCandidate& candidate) {
    if (candidate.raw_joystick) return DeviceClass::RawJoystick;
    // Flight words are tested before virtual ones, so a mapped device named "Virtual Joystick"
    // ranks at 25 and not at 10.
    if (name_looks_like_flight_device(candidate.device_name)) return DeviceClass::FlightController;
    if (name_looks_virtual_or_generic_xinput(candidate.device_name)) return DeviceClass::VirtualOrXinputController;
    return DeviceClass::Controller;
}

int device_preference(DeviceClass device_class) {
    switch (device_class) {
        case DeviceClass::RawJoystick: return 30;
        case DeviceClass::FlightController: return 25;
        case DeviceClass::Controller: return 20;
        case DeviceClass::VirtualOrXinputController: return 10;
    }
    // Reached only by a value outside the enum, which then ranks below every class.
    return 0;
}

std::string_view device_class_word(DeviceClass device_class) {
    switch (device_class) {
        case DeviceClass::RawJoystick: return "raw_joystick";
        case DeviceClass::FlightController: return "flight_controller";
        case DeviceClass::Controller: return "controller";
        case DeviceClass::VirtualOrXinputController: return "virtual_or_xinput_controller";
    }
    return "controller";
}

std::string candidate_name(const std::optional<std::string>& controller_name,
                           const std::optional<std::string>& joystick_name, std::uint32_t device_index) {
    if (controller_name && joystick_name) {
        // With "Generic Pad" as controller name and "Throttle Unit" as joystick name the latter
        // wins, which lets device_class see the flight word.
        if (name_looks_like_flight_device(*joystick_name) && !name_looks_like_flight_device(*controller_name)) {
            return *joystick_name;
        }
        return *controller_name;
    }
    if (controller_name) return *controller_name;
    if (joystick_name) return *joystick_name;
    return "input device " + std::to_string(device_index);
}

std::optional<InputDeviceCandidate> take_preferred(std::vector<InputDeviceCandidate>& candidates) {
    // Needed before the loop, which starts at begin() + 1.
    if (candidates.empty()) return std::nullopt;
    auto best = candidates.begin();
    for (auto it = candidates.begin() + 1; it != candidates.end(); ++it) {
        int preference = device_preference(device_class(*it));
        int best_preference = device_preference(device_class(*best));
        // Of two equally preferred devices with indices 3 and 1, the one with 1 is taken, whatever
        // their order in the list.
        if (preference > best_preference ||
            (preference == best_preference && it->device_index < best->device_index)) {
            best = it;
        }
    }
    // Moved out before the erase, which destroys or overwrites the element and invalidates `best`.
    InputDeviceCandidate chosen = std::move(*best);
    candidates.erase(best);
    return chosen;
}

}  // namespace zorv_client::input
