// Queues window-library events for the gate windows under the dummy video
// driver: key presses, typed text, the quit request.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zorv_client::testing {

inline void push_key(std::int32_t key, bool repeat = false, std::uint16_t mods = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mods;
    SDL_PushEvent(&event);
}

inline void push_text(std::string_view text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::memcpy(event.text.text, text.data(), std::min(text.size(), sizeof event.text.text - 1));
    SDL_PushEvent(&event);
}

inline void push_quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

}  // namespace zorv_client::testing
