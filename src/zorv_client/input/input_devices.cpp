/*
 * Picks one game device and turns window events into changes of the input state. Construction
 * starts the log, then the two device subsystems, then opens a device. Selection gathers the
 * devices present, tries them in order of preference and keeps the first that opens. Afterwards
 * device events are applied when their instance id is that of the open device. In the game path, a
 * device arriving or the open one leaving clears the state, selects afresh and reads the new
 * device at once; the pre-game path selects again without touching any input state.
 */
#include "zorv_client/input/input_devices.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "zorv_client/input/event_effects.hpp"

namespace zorv_client::input {

using platform::ControllerAxis;
using platform::ControllerButton;
using platform::DeviceSubsystem;

namespace {

// A missing name becomes a bare dash, while a device really named "-" comes out in quotes, so the
// two stay distinct in the log.
std::string text_or_dash(const std::optional<std::string>& text) { return text ? log_token(*text) : "-"; }

// Merges several lambdas into one visitor for std::visit. Overload resolution then picks the
// lambda by event type, and an exact match beats the generic catch-all that ends each list below.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Deduction guide: lets the braces at the call site name the lambdas without spelling out their
// types.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Reads beyond this many axes, buttons or hats are not attempted.
constexpr std::uint32_t max_read_index = 255;

}  // namespace

// The diagnostics start in the initialiser list, before either subsystem is tried, so that the
// warnings in the body have a log to go to.
InputDevices::InputDevices(platform::GameDeviceLibrary& library, const Environment& env, LogOutput output)
    : library_(library), diagnostics_(InputDiagnostics::start(env, library, std::move(output))) {
    // On failure the pointer stays null. Every later use of a subsystem tests that pointer, so one
    // can be absent while the other still works.
    if (auto subsystem = library_.init_subsystem(DeviceSubsystem::GameController)) {
        controller_subsystem_ = std::move(*subsystem);
    } else {
        diagnostics_.log("input_warning=game controller subsystem unavailable: " + subsystem.error());
    }
    if (auto subsystem = library_.init_subsystem(DeviceSubsystem::Joystick)) {
        joystick_subsystem_ = std::move(*subsystem);
    } else {
        diagnostics_.log("input_warning=joystick subsystem unavailable: " + subsystem.error());
    }

    // This is the one count that logs its failures; the recount inside open_first_available stays
    // quiet, so a failure is not reported twice at start.
    int count = count_devices(true);
    diagnostics_.log("input_inventory count=" + std::to_string(count) +
                     " controller_subsystem=" + (controller_subsystem_ ? "1" : "0") +
                     " joystick_subsystem=" + (joystick_subsystem_ ? "1" : "0"));
    log_candidates(count);

    open_first_available();
    // A successful open has already written its own status, so this text is set only when no
    // device is open.
    if (!active_controller_ && !active_joystick_) status_message_ = std::string(no_device_status);
}

InputDevices::~InputDevices() { close_devices(); }

// Both subsystems number devices from the same list, so the larger count covers it and a sum would
// count devices twice. If the controller side fails and gives 0 while the joystick side gives 2,
// the result is 2 and indices 0 and 1 are examined.
int InputDevices::count_devices(bool log_failures) {
    auto count_through = [&](bool present, DeviceSubsystem subsystem, std::string_view label) {
        if (!present) return 0;
        auto count = library_.device_count(subsystem);
        if (!count) {
            if (log_failures) {
                diagnostics_.log("input_warning=" + std::string(label) + " num_joysticks failed: " +
                                 count.error());
            }
            return 0;
        }
        // A negative count is treated as no devices, which keeps the index loops from depending on
        // an error value.
        return std::max(*count, 0);
    };
    int controllers = count_through(controller_subsystem_ != nullptr, DeviceSubsystem::GameController, "controller");
    int joysticks = count_through(joystick_subsystem_ != nullptr, DeviceSubsystem::Joystick, "joystick");
    return std::max(controllers, joysticks);
}

// Lists every index, including devices that selection will pass over, so the log shows what was
// present whatever gets opened.
void InputDevices::log_candidates(int count) {
    for (int index = 0; index < count; ++index) {
        bool is_controller = controller_subsystem_ && library_.is_game_controller(index);
        std::optional<std::string> controller_name =
            controller_subsystem_ ? library_.controller_name_for_index(index) : std::nullopt;
        std::optional<std::string> joystick_name =
            joystick_subsystem_ ? library_.joystick_name_for_index(index) : std::nullopt;
        std::optional<std::string> guid = library_.guid_text_for_index(index);
        diagnostics_.log("input_candidate index=" + std::to_string(index) +
                         " game_controller=" + (is_controller ? "1" : "0") +
                         " controller_name=" + text_or_dash(controller_name) +
                         " joystick_name=" + text_or_dash(joystick_name) + " guid=" + guid.value_or("-"));
    }
}

// An open device is not closed first: open_candidate replaces it on success, and if nothing opens
// it stays in use. Callers that want a clean start go through reselect_preferred_gate_device.
bool InputDevices::open_first_available() {
    int count = count_devices(false);
    std::vector<InputDeviceCandidate> candidates;
    for (int index = 0; index < count; ++index) {
        bool is_controller = controller_subsystem_ && library_.is_game_controller(index);
        // A device that is not a mapped controller can only be opened raw, which needs the
        // joystick subsystem.
        if (!is_controller && !joystick_subsystem_) continue;
        std::optional<std::string> controller_name =
            controller_subsystem_ ? library_.controller_name_for_index(index) : std::nullopt;
        std::optional<std::string> joystick_name =
            joystick_subsystem_ ? library_.joystick_name_for_index(index) : std::nullopt;
        auto device_index = static_cast<std::uint32_t>(index);
        candidates.push_back(
            {candidate_name(controller_name, joystick_name, device_index), device_index, !is_controller});
    }

    // Each failed open moves on to the next candidate. The loop relies on take_preferred removing
    // what it hands out; otherwise a device that fails to open would be tried forever.
    while (std::optional<InputDeviceCandidate> candidate = take_preferred(candidates)) {
        diagnostics_.log("input_selection_try index=" + std::to_string(candidate->device_index) +
                         " kind=" + (candidate->raw_joystick ? "joystick" : "controller") +
                         " name=" + log_token(candidate->device_name) +
                         " preference=" + std::string(device_class_word(device_class(*candidate))));
        if (open_candidate(*candidate)) return true;
    }
    return false;
}

// Opens the device completely before touching the active members, so a failure returns false with
// the former device and status unchanged.
bool InputDevices::open_candidate(const InputDeviceCandidate& candidate) {
    const auto index = static_cast<int>(candidate.device_index);
    const std::string index_text = std::to_string(candidate.device_index);

    if (candidate.raw_joystick) {
        // Starts out as an error, so a missing subsystem and a failed open share the same warning
        // below.
        std::expected<std::unique_ptr<platform::JoystickHandle>, std::string> opened =
            std::unexpected(std::string("joystick subsystem unavailable"));
        if (joystick_subsystem_) opened = library_.open_joystick(index);
        if (!opened) {
            diagnostics_.log("input_warning=failed to open joystick index " + index_text + ": " +
                             opened.error());
            return false;
        }
        ActiveJoystick joystick;
        joystick.joystick = std::move(*opened);
        // Events carry the instance id, not the device index, so it is kept here for
        // joystick_matches to compare. An index is just a place in the current device list and can
        // shift when devices come or go.
        joystick.instance_id = joystick.joystick->instance_id();
        // The open handle's own name wins; the name found during listing fills in when the handle
        // has none.
        joystick.device_name = joystick.joystick->name().value_or(candidate.device_name);
        joystick.axis_count = joystick.joystick->axis_count();
        joystick.button_count = joystick.joystick->button_count();
        joystick.hat_count = joystick.joystick->hat_count();
        diagnostics_.log("input_device=joystick index=" + index_text + " instance=" +
                         std::to_string(joystick.instance_id) + " name=" + log_token(joystick.device_name) +
                         " axes=" + std::to_string(joystick.axis_count) +
                         " buttons=" + std::to_string(joystick.button_count) +
                         " hats=" + std::to_string(joystick.hat_count));
        // Built before the move below, which empties the local joystick's strings.
        status_message_ = "joystick active: " + joystick.device_name + " (axes " +
                          std::to_string(joystick.axis_count) + " buttons " + std::to_string(joystick.button_count) +
                          " hats " + std::to_string(joystick.hat_count) + ")";
        // Dropping the other kind here keeps at most one device active. The controller branch does
        // the same in reverse.
        active_controller_.reset();
        active_joystick_ = std::move(joystick);
        return true;
    }

    std::expected<std::unique_ptr<platform::ControllerHandle>, std::string> opened =
        std::unexpected(std::string("game controller subsystem unavailable"));
    if (controller_subsystem_) {
        // Asked again although the listing already did, since the device at this index may have
        // changed between listing and opening.
        if (library_.is_game_controller(index)) {
            opened = library_.open_controller(index);
        } else {
            opened = std::unexpected(std::string("device is no longer a game controller"));
        }
    }
    if (!opened) {
        diagnostics_.log("input_warning=failed to open controller index " + index_text + ": " +
                         opened.error());
        return false;
    }
    ActiveController controller;
    controller.controller = std::move(*opened);
    controller.instance_id = controller.controller->instance_id();
    controller.device_name = controller.controller->name().value_or(candidate.device_name);
    diagnostics_.log("input_device=controller index=" + index_text + " instance=" +
                     std::to_string(controller.instance_id) + " name=" + log_token(controller.device_name));
    status_message_ = "controller active: " + controller.device_name;
    active_joystick_.reset();
    active_controller_ = std::move(controller);
    return true;
}

// Resetting the optionals destroys the handles they own. This must happen while the subsystems are
// still up, and the destructor calls it before any member is torn down.
void InputDevices::close_devices() {
    active_controller_.reset();
    active_joystick_.reset();
}

// Closes first, so a device that ranks higher than the current one can take over, and the current
// one competes again on equal terms. If nothing opens, the status falls back to the keyboard text
// instead of naming a device that is gone.
void InputDevices::reselect_preferred_gate_device() {
    close_devices();
    open_first_available();
    if (!active_controller_ && !active_joystick_) status_message_ = std::string(no_device_status);
}

// Leaves the member empty, so a status is delivered once; status_message() looks without taking. A
// newer status overwrites one that was not taken.
std::optional<std::string> InputDevices::take_status_message() { return std::exchange(status_message_, std::nullopt); }

std::optional<std::uint32_t> InputDevices::active_controller_instance() const {
    if (!active_controller_) return std::nullopt;
    return active_controller_->instance_id;
}

std::optional<std::uint32_t> InputDevices::active_joystick_instance() const {
    if (!active_joystick_) return std::nullopt;
    return active_joystick_->instance_id;
}

bool InputDevices::controller_matches(std::uint32_t instance) const {
    return active_controller_ && active_controller_->instance_id == instance;
}

// SDL reports a mapped controller's movements as joystick events too. While a controller is active
// those copies fail here, so one movement is not applied twice; they are still logged, with
// matched=0.
bool InputDevices::joystick_matches(std::uint32_t instance) const {
    return !active_controller_ && active_joystick_ && active_joystick_->instance_id == instance;
}

// Goes straight to the log rather than through log_input_event, so arrivals do not use up the
// event line limit and still appear after it is reached.
void InputDevices::log_hotplug_added(std::string_view kind, std::int32_t device_index) {
    diagnostics_.log("input_hotplug added kind=" + std::string(kind) + " index=" + std::to_string(device_index));
}

// The event's type selects the describe_event overload, so an event type logged through here needs
// an overload of its own.
template <class Event>
void InputDevices::log_event(const Event& event, bool matched) {
    // Past the cap the description is not even built.
    if (!diagnostics_.event_log_full()) diagnostics_.log_input_event(describe_event(event, matched));
}

// The order matters. Without the clear, a button held on a device that was unplugged would stay
// pressed, as no release will ever arrive. Priming comes last because it reads the newly opened
// device, and it picks up inputs already held that would otherwise wait for their next change.
void InputDevices::follow_hotplug(InputState& state) {
    clear_device_input(state);
    reselect_preferred_gate_device();
    prime_input_state(state);
}

bool InputDevices::handle_event(const platform::WindowEvent& event, InputState& state,
                                render_target::RenderTarget active_target) {
    // Set by the quit event alone. A quit confirmed in the game menu is not reported through this
    // result.
    bool quit = false;
    std::visit(
        Overloaded{
            [&](const platform::QuitRequested&) { quit = true; },
            [&](const platform::KeyDown& e) { apply_key_down(state, e, active_target); },
            [&](const platform::KeyUp& e) { apply_key_up(state, e); },
            [&](const platform::TextInput& e) { apply_text_input(state, e.text); },
            [&](const platform::JoystickAxisMotion& e) {
                // The match is worked out before logging so that events from other devices are
                // logged too, marked matched=0, though they leave the state alone.
                bool matched = joystick_matches(e.instance);
                log_event(e, matched);
                if (matched) state.set_joystick_axis(e.axis, e.value);
            },
            [&](const platform::JoystickHatMotion& e) {
                bool matched = joystick_matches(e.instance);
                log_event(e, matched);
                if (matched) apply_joystick_hat(state, e.state);
            },
            [&](const platform::JoystickButtonChange& e) {
                bool matched = joystick_matches(e.instance);
                log_event(e, matched);
                if (matched) apply_joystick_button(state, e.button, e.down);
            },
            [&](const platform::JoystickAdded& e) {
                // Any arrival triggers a full selection, even if the device in use wins again. It
                // is then closed and reopened, and its readings are cleared and read anew.
                log_hotplug_added("joystick", e.device_index);
                follow_hotplug(state);
            },
            [&](const platform::JoystickRemoved& e) {
                // The removal of some other device must not disturb the active one. This return
                // leaves just the lambda; handle_event still returns quit.
                if (!active_joystick_ || active_joystick_->instance_id != e.instance) return;
                active_joystick_.reset();
                follow_hotplug(state);
            },
            [&](const platform::ControllerAxisMotion& e) {
                bool matched = controller_matches(e.instance);
                log_event(e, matched);
                if (matched) apply_controller_axis(state, e.axis, e.value);
            },
            [&](const platform::ControllerButtonChange& e) {
                bool matched = controller_matches(e.instance);
                log_event(e, matched);
                if (matched) apply_controller_button(state, e.button, e.down, active_target);
            },
            [&](const platform::ControllerAdded& e) {
                log_hotplug_added("controller", e.device_index);
                follow_hotplug(state);
            },
            [&](const platform::ControllerRemoved& e) {
                // Same rule as for joysticks: a controller that is not in use can go without a new
                // selection.
                if (!controller_matches(e.instance)) return;
                active_controller_.reset();
                follow_hotplug(state);
            },
            [&](const platform::ControllerRemapped& e) {
                // The device stays open. Its axes and held buttons are read again because a new
                // mapping can give the same physical input another meaning.
                bool matched = controller_matches(e.instance);
                log_event(e, matched);
                if (matched) prime_input_state(state);
            },
            [](const auto&) {},
        },
        event);
    return quit;
}

// Releases, and presses from other controllers, give an empty result, so a caller sees each button
// once, when it goes down.
std::optional<ControllerButton> InputDevices::handle_gate_event(const platform::WindowEvent& event) {
    std::optional<ControllerButton> pressed;
    std::visit(Overloaded{
                   [&](const platform::ControllerButtonChange& e) {
                       bool matched = controller_matches(e.instance);
                       log_event(e, matched);
                       if (matched && e.down) pressed = e.button;
                   },
                   [&](const platform::ControllerAdded& e) {
                       log_hotplug_added("controller", e.device_index);
                       reselect_preferred_gate_device();
                   },
                   [&](const platform::ControllerRemoved& e) {
                       if (!controller_matches(e.instance)) return;
                       active_controller_.reset();
                       reselect_preferred_gate_device();
                   },
                   [&](const platform::ControllerRemapped& e) {
                       // Logged only: this path keeps no input state that would need reading
                       // again.
                       log_event(e, controller_matches(e.instance));
                   },
                   [](const auto&) {},
               },
               event);
    return pressed;
}

// Feeds current readings through the same functions that live events use, so thresholds and
// bindings behave alike for both. With no device open it changes nothing.
void InputDevices::prime_input_state(InputState& state) {
    if (active_controller_) {
        const platform::ControllerHandle& c = *active_controller_->controller;
        apply_controller_axis(state, ControllerAxis::LeftX, c.axis(ControllerAxis::LeftX));
        apply_controller_axis(state, ControllerAxis::LeftY, c.axis(ControllerAxis::LeftY));
        apply_controller_axis(state, ControllerAxis::RightX, c.axis(ControllerAxis::RightX));
        apply_controller_axis(state, ControllerAxis::RightY, c.axis(ControllerAxis::RightY));
        apply_controller_axis(state, ControllerAxis::TriggerRight, c.axis(ControllerAxis::TriggerRight));
        apply_controller_axis(state, ControllerAxis::TriggerLeft, c.axis(ControllerAxis::TriggerLeft));
        // Just these six buttons are read, and they go through their own function because there is
        // no release to report for a button that is up.
        HeldControllerButtons held;
        held.left_shoulder = c.button(ControllerButton::LeftShoulder);
        held.right_shoulder = c.button(ControllerButton::RightShoulder);
        held.dpad_left = c.button(ControllerButton::DPadLeft);
        held.dpad_right = c.button(ControllerButton::DPadRight);
        held.dpad_up = c.button(ControllerButton::DPadUp);
        held.dpad_down = c.button(ControllerButton::DPadDown);
        apply_held_controller_buttons(state, held);
        return;
    }
    if (active_joystick_) {
        const platform::JoystickHandle& j = *active_joystick_->joystick;
        // The cap also keeps the cast to an 8-bit index exact: a device reporting 300 axes has 0
        // to 254 read, whereas index 256 would wrap round to 0.
        for (std::uint32_t axis = 0; axis < std::min(active_joystick_->axis_count, max_read_index); ++axis) {
            // A reading that fails is skipped, leaving that axis as it was; buttons and hats below
            // follow the same rule.
            if (auto value = j.axis(axis)) state.set_joystick_axis(static_cast<std::uint8_t>(axis), *value);
        }
        for (std::uint32_t button = 0; button < std::min(active_joystick_->button_count, max_read_index); ++button) {
            if (auto down = j.button(button)) apply_joystick_button(state, static_cast<std::uint8_t>(button), *down);
        }
        for (std::uint32_t hat = 0; hat < std::min(active_joystick_->hat_count, max_read_index); ++hat) {
            if (auto value = j.hat(hat)) apply_joystick_hat(state, *value);
        }
    }
}

}  // namespace zorv_client::input
