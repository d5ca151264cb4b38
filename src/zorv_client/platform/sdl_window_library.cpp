/*
 * Starts SDL and returns a move-only owner whose destructor shuts it down.
 */
#include <SDL.h>

#include "zorv_client/platform/sdl_error.hpp"
#include "zorv_client/platform/window_library.hpp"

namespace zorv_client::platform {

std::expected<WindowLibrary, std::string> WindowLibrary::start() {
    // Flag 0 starts no subsystem; VirtualDevice, for one, starts its own.
    if (SDL_Init(0) != 0) return sdl_error();
    WindowLibrary library;
    library.active_ = true;
    return library;
}

WindowLibrary::~WindowLibrary() {
    if (active_) SDL_Quit();
}

}  // namespace zorv_client::platform
