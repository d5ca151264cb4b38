/*
 * Turns the library's events into the client's own value types, one at a time. The poll loop takes
 * an event off the queue, the translation picks a value by event type, and small helpers convert
 * single fields. Key, modifier and hat numbers pass through unchanged and controller numbers are
 * plain casts, which works only while both sides number them alike; the static assertions check
 * this at build time. Text is copied during translation, so the loop can release the event's
 * memory afterwards.
 */
#include "zorv_client/platform/sdl_events.hpp"

#include <SDL.h>

namespace zorv_client::platform {

// The plain values keep the library's numbers; a mismatch would be a silent
// misreading of every key.
static_assert(keys::backspace == SDLK_BACKSPACE && keys::tab == SDLK_TAB && keys::return_key == SDLK_RETURN &&
              keys::escape == SDLK_ESCAPE && keys::space == SDLK_SPACE);
static_assert(keys::f1 == SDLK_F1 && keys::f2 == SDLK_F2 && keys::f11 == SDLK_F11);
// Keys without a character carry bit 30 on top of their scancode: up is 82 + 1073741824 =
// 1073741906, so a key code needs more than 16 bits.
static_assert(keys::up == SDLK_UP && keys::down == SDLK_DOWN && keys::left == SDLK_LEFT && keys::right == SDLK_RIGHT);
static_assert(key_mods::left_shift == KMOD_LSHIFT && key_mods::right_shift == KMOD_RSHIFT &&
              key_mods::left_ctrl == KMOD_LCTRL && key_mods::right_ctrl == KMOD_RCTRL &&
              key_mods::left_alt == KMOD_LALT && key_mods::right_alt == KMOD_RALT &&
              key_mods::left_gui == KMOD_LGUI && key_mods::right_gui == KMOD_RGUI);
// Hat directions are single bits that combine: up with right is 1 | 2 = 3, and translation hands
// that mask on as it is.
static_assert(hat::up == SDL_HAT_UP && hat::right == SDL_HAT_RIGHT && hat::down == SDL_HAT_DOWN &&
              hat::left == SDL_HAT_LEFT);
// Equal counts let the range checks in translate_sdl_event, made against the library's maximum,
// also bound the casts to ControllerAxis and ControllerButton.
static_assert(controller_axis_count == SDL_CONTROLLER_AXIS_MAX);
static_assert(controller_button_count == SDL_CONTROLLER_BUTTON_MAX);
// Checks on position: an enumerator inserted ahead of one of these shifts it and stops the build,
// even where the counts still agree.
static_assert(static_cast<int>(ControllerAxis::TriggerLeft) == SDL_CONTROLLER_AXIS_TRIGGERLEFT);
static_assert(static_cast<int>(ControllerButton::LeftShoulder) == SDL_CONTROLLER_BUTTON_LEFTSHOULDER &&
              static_cast<int>(ControllerButton::DPadRight) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT &&
              static_cast<int>(ControllerButton::Touchpad) == SDL_CONTROLLER_BUTTON_TOUCHPAD);

namespace {

// An unknown key still yields a KeyDown or KeyUp, with its modifiers but no code, rather than
// being dropped.
std::optional<std::int32_t> key_code(const SDL_KeyboardEvent& key) {
    if (key.keysym.sym == SDLK_UNKNOWN) return std::nullopt;
    return key.keysym.sym;
}

WindowChangeKind window_change_kind(Uint8 event) {
    switch (event) {
        case SDL_WINDOWEVENT_SHOWN: return WindowChangeKind::Shown;
        case SDL_WINDOWEVENT_HIDDEN: return WindowChangeKind::Hidden;
        case SDL_WINDOWEVENT_EXPOSED: return WindowChangeKind::Exposed;
        case SDL_WINDOWEVENT_MOVED: return WindowChangeKind::Moved;
        case SDL_WINDOWEVENT_RESIZED: return WindowChangeKind::Resized;
        case SDL_WINDOWEVENT_SIZE_CHANGED: return WindowChangeKind::SizeChanged;
        case SDL_WINDOWEVENT_MINIMIZED: return WindowChangeKind::Minimized;
        case SDL_WINDOWEVENT_MAXIMIZED: return WindowChangeKind::Maximized;
        case SDL_WINDOWEVENT_RESTORED: return WindowChangeKind::Restored;
        case SDL_WINDOWEVENT_ENTER: return WindowChangeKind::MouseEntered;
        case SDL_WINDOWEVENT_LEAVE: return WindowChangeKind::MouseLeft;
        case SDL_WINDOWEVENT_FOCUS_GAINED: return WindowChangeKind::FocusGained;
        case SDL_WINDOWEVENT_FOCUS_LOST: return WindowChangeKind::FocusLost;
        case SDL_WINDOWEVENT_CLOSE: return WindowChangeKind::CloseRequested;
        // Kinds not listed above still reach the client, as Other with their window id and data.
        default: return WindowChangeKind::Other;
    }
}

// Keeps the bits of the signed id: 5 stays 5, while the library's invalid id -1 becomes
// 4294967295.
std::uint32_t instance(SDL_JoystickID id) { return static_cast<std::uint32_t>(id); }

}  // namespace

std::optional<WindowEvent> translate_sdl_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: return QuitRequested{};
        case SDL_KEYDOWN: return KeyDown{key_code(event.key), event.key.keysym.mod, event.key.repeat != 0};
        case SDL_KEYUP: return KeyUp{key_code(event.key), event.key.keysym.mod};
        case SDL_TEXTINPUT: return TextInput{std::string(event.text.text)};
        case SDL_DROPFILE:
            if (event.drop.file == nullptr) return std::nullopt;
            return DropFile{std::string(event.drop.file)};
        case SDL_WINDOWEVENT:
            // What data1 and data2 hold depends on the kind: x and y after a move, width and
            // height after a resize.
            return WindowChange{event.window.windowID, window_change_kind(event.window.event), event.window.data1,
                                event.window.data2};
        // False when only the contents of render targets are lost, true when the device was reset
        // and textures have to be made again.
        case SDL_RENDER_TARGETS_RESET: return RenderReset{false};
        case SDL_RENDER_DEVICE_RESET: return RenderReset{true};
        case SDL_JOYAXISMOTION:
            return JoystickAxisMotion{instance(event.jaxis.which), event.jaxis.axis, event.jaxis.value};
        case SDL_JOYHATMOTION:
            return JoystickHatMotion{instance(event.jhat.which), event.jhat.hat, event.jhat.value};
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            return JoystickButtonChange{instance(event.jbutton.which), event.jbutton.button,
                                        event.type == SDL_JOYBUTTONDOWN};
        // An added device is known by its index in the current device list, so the number skips
        // instance(); the removal event carries the instance id instead.
        case SDL_JOYDEVICEADDED: return JoystickAdded{event.jdevice.which};
        case SDL_JOYDEVICEREMOVED: return JoystickRemoved{instance(event.jdevice.which)};
        case SDL_CONTROLLERAXISMOTION:
            // Numbers outside the enum are dropped before the cast, so a ControllerAxis made here
            // has a named axis behind it.
            if (event.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) return std::nullopt;
            return ControllerAxisMotion{instance(event.caxis.which), static_cast<ControllerAxis>(event.caxis.axis),
                                        event.caxis.value};
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (event.cbutton.button >= SDL_CONTROLLER_BUTTON_MAX) return std::nullopt;
            return ControllerButtonChange{instance(event.cbutton.which),
                                          static_cast<ControllerButton>(event.cbutton.button),
                                          event.type == SDL_CONTROLLERBUTTONDOWN};
        case SDL_CONTROLLERDEVICEADDED: return ControllerAdded{event.cdevice.which};
        case SDL_CONTROLLERDEVICEREMOVED: return ControllerRemoved{instance(event.cdevice.which)};
        case SDL_CONTROLLERDEVICEREMAPPED: return ControllerRemapped{instance(event.cdevice.which)};
        default: return std::nullopt;
    }
}

std::optional<WindowEvent> poll_window_event() {
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
        std::optional<WindowEvent> translated = translate_sdl_event(event);
        // Runs after translation has copied the text and before the return, so a dropped text that
        // translates to nothing is freed as well.
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
        if (translated) return translated;
    }
    return std::nullopt;
}

}  // namespace zorv_client::platform
