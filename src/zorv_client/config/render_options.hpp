// The render and window choices of the configuration and their exact words.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "zorv_client/common/window_mode.hpp"

namespace zorv_client::config {

enum class RenderBackend : std::uint8_t { automatic, software, gpu };
enum class RenderTiming : std::uint8_t { off, overlay, log };
using zorv_client::WindowMode;

// "auto", "software", "gpu".
std::string_view label(RenderBackend backend);
// "off", "overlay", "log".
std::string_view label(RenderTiming timing);
// "windowed", "fullscreen".
std::string_view label(WindowMode mode);

// The exact words above, case-sensitive and untrimmed.
std::optional<RenderBackend> parse_render_backend(std::string_view text);
std::optional<RenderTiming> parse_render_timing(std::string_view text);
std::optional<WindowMode> parse_window_mode(std::string_view text);

// On (true) for "1", "on", "ON", "yes", "YES", "true", "TRUE"; off (false)
// for "0", "no", "NO", "off", "OFF", "false", "FALSE"; none for anything
// else, compared exactly.
std::optional<bool> parse_render_vsync(std::string_view text);

}  // namespace zorv_client::config
