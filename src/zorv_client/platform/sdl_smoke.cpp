/*
 * Initialises the library with no subsystem, so neither a display nor a device is needed.
 */
#include "zorv_client/platform/sdl_smoke.hpp"

#include <SDL.h>

#include "zorv_client/platform/sdl_error.hpp"

namespace zorv_client::platform {

std::expected<void, std::string> smoke_load_window_library() {
    if (SDL_Init(0) != 0) return sdl_error();
    SDL_Quit();
    return {};
}

}  // namespace zorv_client::platform
