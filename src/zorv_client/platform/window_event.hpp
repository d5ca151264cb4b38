// Window events as plain values, free of the window library's types: the
// platform layer translates each library event it knows into one of these
// and the input devices, the shell and the gate screens consume them.
//
// Key codes and modifier masks keep the window library's numeric values (a
// letter is its lower-case character code whatever the Shift state; keys
// without a character have bit 30 set), so key tables can be written with
// the codes below. Controller axes, buttons and hat bits keep the library's
// order and values as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zorv_client::platform {

namespace keys {
inline constexpr std::int32_t backspace = 8;
inline constexpr std::int32_t tab = 9;
inline constexpr std::int32_t return_key = 13;
inline constexpr std::int32_t escape = 27;
inline constexpr std::int32_t space = 32;
inline constexpr std::int32_t delete_key = 127;
// Keys without a character: their scan code with bit 30 set.
inline constexpr std::int32_t scancode_mask = 1 << 30;
inline constexpr std::int32_t f1 = scancode_mask | 58;
inline constexpr std::int32_t f2 = scancode_mask | 59;
inline constexpr std::int32_t f10 = scancode_mask | 67;
inline constexpr std::int32_t f11 = scancode_mask | 68;
inline constexpr std::int32_t home = scancode_mask | 74;
inline constexpr std::int32_t end = scancode_mask | 77;
inline constexpr std::int32_t right = scancode_mask | 79;
inline constexpr std::int32_t left = scancode_mask | 80;
inline constexpr std::int32_t down = scancode_mask | 81;
inline constexpr std::int32_t up = scancode_mask | 82;
}  // namespace keys

namespace key_mods {
inline constexpr std::uint16_t left_shift = 0x0001;
inline constexpr std::uint16_t right_shift = 0x0002;
inline constexpr std::uint16_t shift = left_shift | right_shift;
inline constexpr std::uint16_t left_ctrl = 0x0040;
inline constexpr std::uint16_t right_ctrl = 0x0080;
inline constexpr std::uint16_t left_alt = 0x0100;
inline constexpr std::uint16_t right_alt = 0x0200;
inline constexpr std::uint16_t left_gui = 0x0400;
inline constexpr std::uint16_t right_gui = 0x0800;
}  // namespace key_mods

enum class ControllerAxis : std::uint8_t { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight };
inline constexpr int controller_axis_count = 6;

enum class ControllerButton : std::uint8_t {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DPadUp,
    DPadDown,
    DPadLeft,
    DPadRight,
    Misc1,
    Paddle1,
    Paddle2,
    Paddle3,
    Paddle4,
    Touchpad,
};
inline constexpr int controller_button_count = 21;

// "LeftX" .. "TriggerRight", "A" .. "Touchpad".
std::string_view controller_axis_name(ControllerAxis axis);
std::string_view controller_button_name(ControllerButton button);

// Joystick hat positions: a bit mask of these directions.
namespace hat {
inline constexpr std::uint8_t centered = 0x00;
inline constexpr std::uint8_t up = 0x01;
inline constexpr std::uint8_t right = 0x02;
inline constexpr std::uint8_t down = 0x04;
inline constexpr std::uint8_t left = 0x08;
}  // namespace hat

// "Centered", "Up", "Right", "Down", "Left", "RightUp", "RightDown",
// "LeftUp" or "LeftDown"; any other mask reads as "Centered".
std::string_view hat_state_name(std::uint8_t state);

// The application is asked to quit (last window closed, Cmd-Q, a signal).
struct QuitRequested {
    friend bool operator==(const QuitRequested&, const QuitRequested&) = default;
};

// A key press. `key` is absent when the library has no key code for it.
struct KeyDown {
    std::optional<std::int32_t> key;
    std::uint16_t mods = 0;
    bool repeat = false;
    friend bool operator==(const KeyDown&, const KeyDown&) = default;
};

struct KeyUp {
    std::optional<std::int32_t> key;
    std::uint16_t mods = 0;
    friend bool operator==(const KeyUp&, const KeyUp&) = default;
};

// Typed text, UTF-8.
struct TextInput {
    std::string text;
    friend bool operator==(const TextInput&, const TextInput&) = default;
};

// A file or URL dropped on (or opened with) the application.
struct DropFile {
    std::string path;
    friend bool operator==(const DropFile&, const DropFile&) = default;
};

enum class WindowChangeKind : std::uint8_t {
    Shown,
    Hidden,
    Exposed,
    Moved,
    Resized,
    SizeChanged,
    Minimized,
    Maximized,
    Restored,
    MouseEntered,
    MouseLeft,
    FocusGained,
    FocusLost,
    CloseRequested,
    Other,
};

// Something happened to one window; `data1`/`data2` carry the new position
// or size where the kind has one.
struct WindowChange {
    std::uint32_t window_id = 0;
    WindowChangeKind kind = WindowChangeKind::Other;
    std::int32_t data1 = 0;
    std::int32_t data2 = 0;
    friend bool operator==(const WindowChange&, const WindowChange&) = default;
};

// The renderer's textures were lost (`device` false: only render targets).
struct RenderReset {
    bool device = false;
    friend bool operator==(const RenderReset&, const RenderReset&) = default;
};

// Device events carry the library's instance id of the device, except the
// "added" events, which carry its device index.
struct JoystickAxisMotion {
    std::uint32_t instance = 0;
    std::uint8_t axis = 0;
    std::int16_t value = 0;
    friend bool operator==(const JoystickAxisMotion&, const JoystickAxisMotion&) = default;
};

struct JoystickHatMotion {
    std::uint32_t instance = 0;
    std::uint8_t hat_index = 0;
    std::uint8_t state = hat::centered;
    friend bool operator==(const JoystickHatMotion&, const JoystickHatMotion&) = default;
};

struct JoystickButtonChange {
    std::uint32_t instance = 0;
    std::uint8_t button = 0;
    bool down = false;
    friend bool operator==(const JoystickButtonChange&, const JoystickButtonChange&) = default;
};

struct JoystickAdded {
    std::int32_t device_index = 0;
    friend bool operator==(const JoystickAdded&, const JoystickAdded&) = default;
};

struct JoystickRemoved {
    std::uint32_t instance = 0;
    friend bool operator==(const JoystickRemoved&, const JoystickRemoved&) = default;
};

struct ControllerAxisMotion {
    std::uint32_t instance = 0;
    ControllerAxis axis = ControllerAxis::LeftX;
    std::int16_t value = 0;
    friend bool operator==(const ControllerAxisMotion&, const ControllerAxisMotion&) = default;
};

struct ControllerButtonChange {
    std::uint32_t instance = 0;
    ControllerButton button = ControllerButton::A;
    bool down = false;
    friend bool operator==(const ControllerButtonChange&, const ControllerButtonChange&) = default;
};

struct ControllerAdded {
    std::int32_t device_index = 0;
    friend bool operator==(const ControllerAdded&, const ControllerAdded&) = default;
};

struct ControllerRemoved {
    std::uint32_t instance = 0;
    friend bool operator==(const ControllerRemoved&, const ControllerRemoved&) = default;
};

struct ControllerRemapped {
    std::uint32_t instance = 0;
    friend bool operator==(const ControllerRemapped&, const ControllerRemapped&) = default;
};

using WindowEvent =
    std::variant<QuitRequested, KeyDown, KeyUp, TextInput, DropFile, WindowChange, RenderReset, JoystickAxisMotion,
                 JoystickHatMotion, JoystickButtonChange, JoystickAdded, JoystickRemoved, ControllerAxisMotion,
                 ControllerButtonChange, ControllerAdded, ControllerRemoved, ControllerRemapped>;

// The player asked to quit: the application's quit or a window's close button.
bool is_quit_request(const WindowEvent& event);

}  // namespace zorv_client::platform
