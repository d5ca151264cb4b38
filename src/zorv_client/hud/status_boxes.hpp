// The two small diagnostic boxes in the top-left corner: the performance
// text and the replay status line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_client/hud/text_fit.hpp"
#include "zorv_client/hud/widgets.hpp"

namespace zorv_client::hud {

// What the replay player reports for the frame.
struct ReplayStatus {
    std::string_view label;
    bool playing = false;
    std::uint32_t current_tick = 0;
    std::uint32_t first_tick = 0;
    std::uint32_t last_tick = 0;
    std::string_view speed_label;
    std::optional<std::string_view> focus_callsign;
    bool degraded = false;
    std::uint64_t warnings = 0;
};

// "REPLAY PLAY <label> tick <current>/<first>-<last> speed=<speed>
// focus=<callsign or none>[ DEGRADED][ warnings=<n>]", up to its first
// `max_characters` characters (the label and the callsign come from the
// bundle: only what is kept of them is read).
std::string replay_status_line(const ReplayStatus& status,
                               std::size_t max_characters = unlimited_characters);

// Both boxes show their text up to the screen's right edge: the characters
// past it are neither measured nor drawn.
Result draw_performance_box(Canvas& canvas, const LayoutContext& layout, std::string_view text);
Result draw_replay_status_box(Canvas& canvas, const LayoutContext& layout, const ReplayStatus& status);

}  // namespace zorv_client::hud
