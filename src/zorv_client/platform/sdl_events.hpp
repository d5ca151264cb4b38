// Translation of the window library's events into `WindowEvent` values, and
// the event queue read through it.
#pragma once

#include <optional>

#include "zorv_client/platform/window_event.hpp"

union SDL_Event;

namespace zorv_client::platform {

// The event as a `WindowEvent`, or none for events the client does not use.
// Does not release anything the event owns.
std::optional<WindowEvent> translate_sdl_event(const SDL_Event& event);

// The next pending event that translates, or none once the queue is empty.
// Events that do not translate are dropped; dropped-file texts are released.
std::optional<WindowEvent> poll_window_event();

}  // namespace zorv_client::platform
