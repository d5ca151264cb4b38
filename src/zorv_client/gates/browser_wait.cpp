/*
 * Turns the start and end times of a browser sign-in attempt into a countdown, and paints the
 * panel that lies over the login screen while the player is away in the browser. The countdown's
 * label and fraction go to the drawing as plain values, so the overlay never looks at the attempt
 * itself. The overlay builds its block list first, sizes the panel to that list, and then hands
 * both to the layout and drawing shared with the other gate screens. A failed fill or outline ends
 * the drawing and is returned.
 */
#include "zorv_client/gates/browser_wait.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace zorv_client::gates {

BrowserCountdown browser_wait_countdown(const BrowserWait& wait, std::chrono::system_clock::time_point now) {
    using std::chrono::duration;
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    // The cast drops the part second: with 89.9 s left this is 89, shown as "1:29 LEFT". Past the
    // deadline it stays at 0, so the label never shows a negative time.
    const std::int64_t remaining = std::max<std::int64_t>(0, duration_cast<seconds>(wait.attempt.expires_at - now).count());
    const float total =
        std::max(0.0F, duration<float>(wait.attempt.expires_at - wait.attempt.created_at).count());
    BrowserCountdown countdown;
    char label[48];
    std::snprintf(label, sizeof label, "%lld:%02lld LEFT", static_cast<long long>(remaining / 60),
                  static_cast<long long>(remaining % 60));
    countdown.label = label;
    // Built from the whole seconds, so the bar moves in step with the label: 75 of 300 s gives
    // 0.25. The zero test avoids dividing by an empty lifetime, and the upper bound covers a wall
    // clock that stands before the attempt's creation.
    countdown.fraction = total == 0.0F ? 0.0F : std::min(1.0F, static_cast<float>(remaining) / total);
    return countdown;
}

// True exactly when the countdown's whole seconds have reached 0, so "0:00 LEFT" and expiry begin
// at the same moment.
bool browser_wait_expired(const BrowserWait& wait, std::chrono::system_clock::time_point now) {
    return wait.attempt.expires_at - now < std::chrono::seconds(1);
}

}  // namespace zorv_client::gates

namespace zorv_client::gate_ui {

namespace {

constexpr std::array<std::int32_t, 4> browser_wait_panel_widths = {364, 582, 728, 1092};
constexpr std::int64_t largest_extent = (std::int64_t{1} << 30) - 1;

constexpr canvas::Color veil{8, 11, 15, 200};
constexpr canvas::Color panel_fill{11, 15, 20, 255};
constexpr canvas::Color error_outline{232, 111, 92, 255};
constexpr canvas::Color outline{46, 67, 84, 255};

}  // namespace

// An open error takes precedence: the early return leaves out the countdown, the fraction and the
// notice, whatever the caller passed.
std::vector<GateBlock> browser_wait_blocks(std::string_view countdown_label, float fraction,
                                           const std::optional<std::string>& open_error,
                                           const std::optional<std::string>& notice) {
    std::vector<GateBlock> blocks;
    blocks.push_back(Caption{"WAITING FOR YOUR BROWSER"});
    if (open_error) {
        blocks.push_back(FieldError{*open_error});
        blocks.push_back(Secondary{false, "ENTER  TRY AGAIN"});
        blocks.push_back(Dim{"ESC  SIGN IN HERE"});
        return blocks;
    }
    blocks.push_back(Body{"Finish signing in on the tab we opened, then come back here. This window will pick it up "
                          "automatically."});
    // Clamped before the cast, since converting a negative float to an unsigned integer is
    // undefined. A fraction of 0.25 becomes 250 thousandths.
    const float clamped = std::clamp(fraction, 0.0F, 1.0F);
    const auto thousandths = static_cast<std::uint32_t>(clamped * 1000.0F);
    blocks.push_back(Progress{static_cast<std::uint16_t>(std::min<std::uint32_t>(65535, thousandths)),
                              std::string(countdown_label)});
    if (notice) blocks.push_back(Note{*notice});
    blocks.push_back(Secondary{false, "COPY LINK (C)"});
    blocks.push_back(Dim{"ESC  CANCEL AND SIGN IN HERE"});
    return blocks;
}

canvas::Result draw_browser_wait_overlay(canvas::Canvas& canvas, const layout::LayoutContext& layout,
                                         std::string_view countdown_label, float fraction,
                                         const std::optional<std::string>& open_error,
                                         const std::optional<std::string>& notice, WallTime now) {
    const GateMetrics m = GateMetrics::at(layout);
    canvas.set_draw_color(veil);
    if (auto r = canvas.fill_rect({0, 0, m.screen_width, m.screen_height}); !r) return r;

    const std::vector<GateBlock> blocks = browser_wait_blocks(countdown_label, fraction, open_error, notice);
    // An index outside the table falls back to the first target's width.
    const std::int32_t width = browser_wait_panel_widths[layout.active_target_index < 4 ? layout.active_target_index : 0];
    const auto height = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(gate_blocks_height(blocks, m) + m.panel_extra_height, 1, largest_extent));
    const canvas::Rect panel{(m.screen_width - width) / 2, (m.screen_height - height) / 2, width, height};

    canvas.set_draw_color(panel_fill);
    if (auto r = canvas.fill_rect(panel); !r) return r;
    canvas.set_draw_color(open_error ? error_outline : outline);
    if (auto r = canvas.draw_rect(panel); !r) return r;
    const auto layouts = block_layout_in(panel, blocks, m);
    return draw_blocks_into(canvas, blocks, layouts, m, now);
}

}  // namespace zorv_client::gate_ui
