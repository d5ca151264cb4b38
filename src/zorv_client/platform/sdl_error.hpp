// The window library's last error, as the platform layer returns it.
#pragma once

#include <SDL.h>

#include <expected>
#include <string>

namespace zorv_client::platform {

inline std::unexpected<std::string> sdl_error() { return std::unexpected(std::string(SDL_GetError())); }

// A library call's status: 0 is success, anything else its last error.
inline std::expected<void, std::string> sdl_check(int status) {
    if (status != 0) return sdl_error();
    return {};
}

}  // namespace zorv_client::platform
