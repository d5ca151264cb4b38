// The wait for a browser sign-in as the login screen shows it: the
// countdown to the attempt's deadline, and the dimming overlay with its
// panel (countdown form, or retry form after an error).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/gates/gate_blocks.hpp"
#include "zorv_client/gates/gate_state.hpp"
#include "zorv_client/hud/layout_metrics.hpp"

namespace zorv_client::gates {

inline constexpr std::string_view browser_wait_timed_out = "That took too long. Try again or sign in here.";

struct BrowserCountdown {
    // "{minutes}:{seconds:02} LEFT"
    std::string label;
    // The share of the attempt's lifetime still left, 0 to 1.
    float fraction = 0.0F;
    friend bool operator==(const BrowserCountdown&, const BrowserCountdown&) = default;
};

BrowserCountdown browser_wait_countdown(const BrowserWait& wait, std::chrono::system_clock::time_point now);

// Less than one whole second left (or past the deadline).
bool browser_wait_expired(const BrowserWait& wait, std::chrono::system_clock::time_point now);

}  // namespace zorv_client::gates

namespace zorv_client::gate_ui {

// The overlay panel's blocks: the retry form with an open error, else the
// countdown with the notice (when there is one) and the copy button.
std::vector<GateBlock> browser_wait_blocks(std::string_view countdown_label, float fraction,
                                           const std::optional<std::string>& open_error,
                                           const std::optional<std::string>& notice);

// Veils the screen and draws the wait panel centred on it, outlined red
// with an open error.
canvas::Result draw_browser_wait_overlay(canvas::Canvas& canvas, const layout::LayoutContext& layout,
                                         std::string_view countdown_label, float fraction,
                                         const std::optional<std::string>& open_error,
                                         const std::optional<std::string>& notice,
                                         WallTime now = std::chrono::system_clock::now());

}  // namespace zorv_client::gate_ui
