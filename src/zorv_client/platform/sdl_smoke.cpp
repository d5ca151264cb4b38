#include "zorv_client/platform/sdl_smoke.hpp"

#include <SDL.h>

namespace zorv_client::platform {

std::expected<void, std::string> smoke_load_window_library() {
    if (SDL_Init(0) != 0) return std::unexpected(std::string(SDL_GetError()));
    SDL_Quit();
    return {};
}

}  // namespace zorv_client::platform
