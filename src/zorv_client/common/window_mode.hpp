// Whether the game window is an ordinary window or covers the display. The
// configuration, the player settings, the game menu and the window share it.
#pragma once

#include <cstdint>

namespace zorv_client {

// The values double as the game menu's selection on its window-mode page.
enum class WindowMode : std::uint8_t { windowed = 0, fullscreen = 1 };

}  // namespace zorv_client
