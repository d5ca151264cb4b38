// The front end between the window's event queue and the input state: opens
// at most one game device (a mapped game controller or a raw joystick),
// preferring flight hardware, follows hot-plug events, applies every window
// event to the input state and the game menu, keeps the input diagnostics
// log, and holds a device status message for its owner to take.
//
// The game window feeds it every event through `handle_event`; the pre-game
// screens use `handle_gate_event`, which only reports controller buttons.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/input/device_selection.hpp"
#include "zorv_client/input/input_diagnostics.hpp"
#include "zorv_client/input/input_state.hpp"
#include "zorv_client/platform/game_devices.hpp"
#include "zorv_client/platform/window_event.hpp"

namespace zorv_client::input {

inline constexpr std::string_view no_device_status = "no joystick/gamepad detected; keyboard controls active";

class InputDevices {
public:
    // Starts the diagnostics log, initialises the controller and joystick
    // subsystems, logs the devices present and opens the preferred one.
    // Never fails: whatever is missing is logged and the keyboard remains.
    // `library` must outlive this object.
    InputDevices(platform::GameDeviceLibrary& library, const Environment& env,
                 LogOutput output = LogOutput::process());
    ~InputDevices();
    InputDevices(const InputDevices&) = delete;
    InputDevices& operator=(const InputDevices&) = delete;

    // Applies one window event; true only for the quit event. The menu, when
    // a key or button opens it, shows `active_target` as the render target
    // in use.
    bool handle_event(const platform::WindowEvent& event, InputState& state,
                      render_target::RenderTarget active_target);

    // The pre-game screens' handler: logs controller events, follows
    // controller hot-plug, and returns the pressed button of the active
    // controller. Touches no input state.
    std::optional<platform::ControllerButton> handle_gate_event(const platform::WindowEvent& event);

    // Reads the current state of the active device into `state`.
    void prime_input_state(InputState& state);

    // Opens the most preferred device that opens; whether one was opened.
    bool open_first_available();
    // Closes the active device and selects again.
    void reselect_preferred_gate_device();

    // The latest device status, cleared by taking it.
    std::optional<std::string> take_status_message();
    const std::optional<std::string>& status_message() const { return status_message_; }

    std::optional<std::uint32_t> active_controller_instance() const;
    std::optional<std::uint32_t> active_joystick_instance() const;
    const InputDiagnostics& diagnostics() const { return diagnostics_; }

private:
    struct ActiveController {
        std::string device_name;
        std::unique_ptr<platform::ControllerHandle> controller;
        std::uint32_t instance_id = 0;
    };
    struct ActiveJoystick {
        std::string device_name;
        std::unique_ptr<platform::JoystickHandle> joystick;
        std::uint32_t instance_id = 0;
        std::uint32_t axis_count = 0;
        std::uint32_t button_count = 0;
        std::uint32_t hat_count = 0;
    };

    int count_devices(bool log_failures);
    void log_candidates(int count);
    bool open_candidate(const InputDeviceCandidate& candidate);
    bool controller_matches(std::uint32_t instance) const;
    bool joystick_matches(std::uint32_t instance) const;
    void close_devices();
    // Clear device input, reselect, prime: what every hot-plug change does.
    void follow_hotplug(InputState& state);
    void log_hotplug_added(std::string_view kind, std::int32_t device_index);
    template <class Event>
    void log_event(const Event& event, bool matched);

    platform::GameDeviceLibrary& library_;
    InputDiagnostics diagnostics_;
    // Declared before the devices so that they outlive them.
    std::unique_ptr<platform::SubsystemHandle> controller_subsystem_;
    std::unique_ptr<platform::SubsystemHandle> joystick_subsystem_;
    std::optional<ActiveController> active_controller_;
    std::optional<ActiveJoystick> active_joystick_;
    std::optional<std::string> status_message_;
};

}  // namespace zorv_client::input
