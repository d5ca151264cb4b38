/*
 * Builds SDL events by hand and compares what translate_sdl_event makes of them with the expected
 * WindowEvent, or with nullopt where the event is to be dropped. SDL is never initialised here and
 * no device or window exists, so a result can depend only on the fields a test fills in. The small
 * helpers set the type together with the union member that belongs to it. The name lookups for
 * axes, buttons and hat states are checked as plain functions, with no event involved.
 */
#include "zorv_client/platform/sdl_events.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace zorv_client::platform {
namespace {

// SDL_Event is a union, so type decides which member is meaningful. The key member filled here
// fits only SDL_KEYDOWN and SDL_KEYUP; passing another type would make the translation read these
// bytes as something else.
SDL_Event key_event(Uint32 type, SDL_Keycode sym, Uint16 mod, Uint8 repeat) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

SDL_Event controller_axis(SDL_JoystickID which, Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = which;
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}

SDL_Event controller_button(Uint32 type, SDL_JoystickID which, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.which = which;
    e.cbutton.button = button;
    return e;
}

// Also used for the SDL_CONTROLLERDEVICE types, whose own member is cdevice. That works because
// SDL lays out jdevice and cdevice alike: type, timestamp, then which.
SDL_Event joystick_event(Uint32 type, SDL_JoystickID which) {
    SDL_Event e{};
    e.type = type;
    e.jdevice.which = which;
    return e;
}

TEST(SdlEvents, KeysKeepTheirCodeModifiersAndRepeat) {
    // SDLK_u names the key, not the typed character, so the code stays 'u' with shift held and the
    // shift shows up only in the modifiers. SDL's repeat count becomes a bool: 0 gives false here,
    // 1 gives true below.
    EXPECT_EQ(translate_sdl_event(key_event(SDL_KEYDOWN, SDLK_u, KMOD_RSHIFT, 0)),
              WindowEvent(KeyDown{'u', key_mods::right_shift, false}));
    EXPECT_EQ(translate_sdl_event(key_event(SDL_KEYDOWN, SDLK_UP, 0, 1)), WindowEvent(KeyDown{keys::up, 0, true}));
    EXPECT_EQ(translate_sdl_event(key_event(SDL_KEYUP, SDLK_F11, KMOD_LCTRL, 0)),
              WindowEvent(KeyUp{keys::f11, key_mods::left_ctrl}));
    // A key the library has no code for still arrives, without a code.
    EXPECT_EQ(translate_sdl_event(key_event(SDL_KEYDOWN, SDLK_UNKNOWN, 0, 0)),
              WindowEvent(KeyDown{std::nullopt, 0, false}));
}

TEST(SdlEvents, TextQuitWindowAndDrop) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The text is UTF-8: the last two bytes encode one character and must arrive unchanged. SDL
    // stores it in a fixed array inside the event, so a test string has to fit there with its
    // terminator.
    std::strcpy(text.text.text, "h\xc3\xa9");
    EXPECT_EQ(translate_sdl_event(text), WindowEvent(TextInput{"h\xc3\xa9"}));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(translate_sdl_event(quit), WindowEvent(QuitRequested{}));

    SDL_Event window{};
    window.type = SDL_WINDOWEVENT;
    window.window.windowID = 3;
    window.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    window.window.data1 = 800;
    window.window.data2 = 600;
    EXPECT_EQ(translate_sdl_event(window), WindowEvent(WindowChange{3, WindowChangeKind::SizeChanged, 800, 600}));
    // The same event object is reused, so the size left in data1 and data2 is cleared first;
    // otherwise the expected zeros would not match.
    window.window.event = SDL_WINDOWEVENT_CLOSE;
    window.window.data1 = window.window.data2 = 0;
    EXPECT_EQ(translate_sdl_event(window), WindowEvent(WindowChange{3, WindowChangeKind::CloseRequested, 0, 0}));

    // SDL hands out drop.file as a heap string for the receiver to free, but this one is a local
    // array. The test therefore relies on translate_sdl_event not freeing the pointer.
    char url[] = "zorv://auth/callback?code=x";
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = url;
    EXPECT_EQ(translate_sdl_event(drop), WindowEvent(DropFile{url}));

    SDL_Event reset{};
    reset.type = SDL_RENDER_DEVICE_RESET;
    EXPECT_EQ(translate_sdl_event(reset), WindowEvent(RenderReset{true}));
}

TEST(SdlEvents, ControllerEventsCarryInstanceAndNames) {
    EXPECT_EQ(translate_sdl_event(controller_axis(7, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 2000)),
              WindowEvent(ControllerAxisMotion{7, ControllerAxis::TriggerLeft, 2000}));
    EXPECT_EQ(translate_sdl_event(controller_button(SDL_CONTROLLERBUTTONDOWN, 7, SDL_CONTROLLER_BUTTON_LEFTSHOULDER)),
              WindowEvent(ControllerButtonChange{7, ControllerButton::LeftShoulder, true}));
    EXPECT_EQ(translate_sdl_event(controller_button(SDL_CONTROLLERBUTTONUP, 7, SDL_CONTROLLER_BUTTON_DPAD_LEFT)),
              WindowEvent(ControllerButtonChange{7, ControllerButton::DPadLeft, false}));
    // SDL gives which two meanings: for an added device it is the device index, for removed and
    // remapped ones the instance id. The translation passes the number on as it is, so code that
    // handles these events must not mix the two up.
    EXPECT_EQ(translate_sdl_event(joystick_event(SDL_CONTROLLERDEVICEADDED, 2)), WindowEvent(ControllerAdded{2}));
    EXPECT_EQ(translate_sdl_event(joystick_event(SDL_CONTROLLERDEVICEREMOVED, 9)), WindowEvent(ControllerRemoved{9}));
    EXPECT_EQ(translate_sdl_event(joystick_event(SDL_CONTROLLERDEVICEREMAPPED, 9)),
              WindowEvent(ControllerRemapped{9}));
    // Axes and buttons outside the known set are not passed on.
    EXPECT_EQ(translate_sdl_event(controller_axis(7, SDL_CONTROLLER_AXIS_MAX, 1)), std::nullopt);
    // The MAX constants are one past SDL's last axis and button, so they are the smallest values
    // that a bounds check off by one would let through.
    EXPECT_EQ(translate_sdl_event(controller_button(SDL_CONTROLLERBUTTONDOWN, 7, SDL_CONTROLLER_BUTTON_MAX)),
              std::nullopt);

    EXPECT_EQ(controller_axis_name(ControllerAxis::RightY), "RightY");
    EXPECT_EQ(controller_button_name(ControllerButton::A), "A");
    EXPECT_EQ(controller_button_name(ControllerButton::Misc1), "Misc1");
    EXPECT_EQ(controller_button_name(ControllerButton::Touchpad), "Touchpad");
}

TEST(SdlEvents, JoystickEvents) {
    SDL_Event axis{};
    axis.type = SDL_JOYAXISMOTION;
    axis.jaxis.which = 4;
    axis.jaxis.axis = 2;
    // The lowest Sint16 value has no positive counterpart in 16 bits, so it shows that the value
    // is passed on without being negated or clamped.
    axis.jaxis.value = -32768;
    EXPECT_EQ(translate_sdl_event(axis), WindowEvent(JoystickAxisMotion{4, 2, -32768}));

    SDL_Event hat{};
    hat.type = SDL_JOYHATMOTION;
    hat.jhat.which = 4;
    hat.jhat.hat = 1;
    // SDL's diagonals are the bitwise or of two directions, so LEFTDOWN (0x0C) must equal left
    // (0x08) combined with down (0x04).
    hat.jhat.value = SDL_HAT_LEFTDOWN;
    EXPECT_EQ(translate_sdl_event(hat), WindowEvent(JoystickHatMotion{4, 1, hat::left | hat::down}));

    SDL_Event button{};
    button.type = SDL_JOYBUTTONUP;
    button.jbutton.which = 4;
    button.jbutton.button = 1;
    EXPECT_EQ(translate_sdl_event(button), WindowEvent(JoystickButtonChange{4, 1, false}));

    EXPECT_EQ(translate_sdl_event(joystick_event(SDL_JOYDEVICEADDED, 1)), WindowEvent(JoystickAdded{1}));
    EXPECT_EQ(translate_sdl_event(joystick_event(SDL_JOYDEVICEREMOVED, 4)), WindowEvent(JoystickRemoved{4}));

    // An ordinary SDL event with no WindowEvent counterpart yields nullopt, not an error.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_EQ(translate_sdl_event(motion), std::nullopt);
}

TEST(SdlEvents, HatStateNames) {
    struct Case {
        std::uint8_t state;
        std::string_view name;
    };
    // The nine positions a hat can report. Diagonal names put the horizontal part first, as in
    // "RightUp".
    const Case cases[] = {
        {SDL_HAT_CENTERED, "Centered"}, {SDL_HAT_UP, "Up"},           {SDL_HAT_RIGHT, "Right"},
        {SDL_HAT_DOWN, "Down"},         {SDL_HAT_LEFT, "Left"},       {SDL_HAT_RIGHTUP, "RightUp"},
        {SDL_HAT_RIGHTDOWN, "RightDown"}, {SDL_HAT_LEFTUP, "LeftUp"}, {SDL_HAT_LEFTDOWN, "LeftDown"},
    };
    // The state is converted to int for the failure message because a stream would print a uint8_t
    // as a character.
    for (const Case& c : cases) EXPECT_EQ(hat_state_name(c.state), c.name) << int(c.state);
}

}  // namespace
}  // namespace zorv_client::platform
