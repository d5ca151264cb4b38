/*
 * Answers questions about window event values: whether one asks to quit, and what an axis, button
 * or hat mask is called. The name tables are indexed by the enums' numeric values, so their order
 * must follow the header's.
 */
#include "zorv_client/platform/window_event.hpp"

#include <array>

namespace zorv_client::platform {

namespace {

// A name too many fails to compile, but one too few leaves an empty name at the end.
constexpr std::array<std::string_view, controller_axis_count> axis_names = {
    "LeftX", "LeftY", "RightX", "RightY", "TriggerLeft", "TriggerRight"};

constexpr std::array<std::string_view, controller_button_count> button_names = {
    "A",           "B",       "X",         "Y",        "Back",      "Guide",   "Start",
    "LeftStick",   "RightStick", "LeftShoulder", "RightShoulder", "DPadUp", "DPadDown", "DPadLeft",
    "DPadRight",   "Misc1",   "Paddle1",   "Paddle2",  "Paddle3",   "Paddle4", "Touchpad"};

}  // namespace

bool is_quit_request(const WindowEvent& event) {
    if (std::holds_alternative<QuitRequested>(event)) return true;
    const auto* change = std::get_if<WindowChange>(&event);
    return change != nullptr && change->kind == WindowChangeKind::CloseRequested;
}

std::string_view controller_axis_name(ControllerAxis axis) {
    auto i = static_cast<std::size_t>(axis);
    // The cast accepts a value outside the enum: 6 is past the six names and reads as "LeftX".
    return i < axis_names.size() ? axis_names[i] : std::string_view("LeftX");
}

std::string_view controller_button_name(ControllerButton button) {
    auto i = static_cast<std::size_t>(button);
    return i < button_names.size() ? button_names[i] : std::string_view("A");
}

std::string_view hat_state_name(std::uint8_t state) {
    switch (state) {
        case hat::up: return "Up";
        case hat::right: return "Right";
        case hat::down: return "Down";
        case hat::left: return "Left";
        // Diagonals are two bits set together: right | up is 2 | 1 = 3. Opposite directions such
        // as up | down (5) reach the default.
        case hat::right | hat::up: return "RightUp";
        case hat::right | hat::down: return "RightDown";
        case hat::left | hat::up: return "LeftUp";
        case hat::left | hat::down: return "LeftDown";
        default: return "Centered";
    }
}

}  // namespace zorv_client::platform
