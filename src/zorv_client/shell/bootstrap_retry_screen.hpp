// The "ZORV Server" window shown while the bootstrap document cannot be
// obtained: it explains the failure and lets the player retry the check
// (Return or R) or quit (Escape or closing the window). A fresh window opens
// for every failed attempt and is gone before the next check.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/platform/window_event.hpp"
#include "zorv_client/shell/client_error.hpp"

namespace zorv_client {

enum class RetryScreenChoice : std::uint8_t { retry, quit };

// The eight status lines of the server-unavailable panel; the last one is
// the reason.
std::array<std::string, 8> server_unavailable_lines(std::string_view reason);

// What one window event decides; none for events the screen ignores. Key
// repeats count like presses.
std::optional<RetryScreenChoice> retry_screen_choice(const platform::WindowEvent& event);

// One frame of the screen: background, panel, and the lines upper-cased and
// cut to the panel's text width, sized for the active render target.
canvas::Result draw_retry_screen(canvas::Canvas& canvas, layout::LayoutContext layout,
                                 const std::array<std::string, 8>& lines);

// Opens the window at the size of the display's largest 4:3 box up to
// 1280x960, with the active render target as its logical size, and runs it
// until the player decides. Window library failures end the run.
std::expected<RetryScreenChoice, ClientError> run_bootstrap_retry_screen(std::string_view reason,
                                                                         layout::LayoutContext layout);

}  // namespace zorv_client
