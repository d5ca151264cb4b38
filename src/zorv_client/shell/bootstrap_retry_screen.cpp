/*
 * Runs a small window of its own that shows why the server is unavailable and waits for a
 * decision. run_bootstrap_retry_screen builds the lines once, then alternates between handling
 * queued events through retry_screen_choice and drawing a frame when none is waiting. Failures
 * reported by the video, window and drawing calls come back as ClientError::Sdl. The video system
 * and window are locals, so every return closes them, the window first.
 */
#include "zorv_client/shell/bootstrap_retry_screen.hpp"

#include <chrono>
#include <thread>

#include "zorv_client/common/render_target.hpp"
#include "zorv_client/gates/pre_game_status.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/text_fit.hpp"
#include "zorv_client/platform/game_window.hpp"
#include "zorv_client/platform/sdl_events.hpp"

namespace zorv_client {
namespace {

using layout::Metric;

constexpr canvas::Color background{8, 12, 18, 255};
constexpr canvas::Color panel_fill{13, 20, 24, 209};
constexpr canvas::Color panel_outline{42, 57, 66, 255};
constexpr canvas::Color title_color{223, 195, 111, 255};
constexpr canvas::Color heading_color{87, 166, 216, 255};
constexpr canvas::Color reason_color{135, 125, 107, 255};
constexpr canvas::Color line_color{220, 212, 200, 255};

// Tied to the line order of server_unavailable_lines: index 0 is the title, 1 the heading and 7
// the reason.
canvas::Color color_of_line(std::size_t index) {
    switch (index) {
        case 0: return title_color;
        case 1: return heading_color;
        case 7: return reason_color;
        default: return line_color;
    }
}

ClientError retry_sdl_error(std::string text) { return ClientError(ClientError::Sdl{std::move(text)}); }

}  // namespace

// The reason is copied into the gate state, so the view need only last for this call.
std::array<std::string, 8> server_unavailable_lines(std::string_view reason) {
    return gates::native_pre_game_gate_lines({gates::NativePreGameGateState::ServerUnavailable{std::string(reason)}});
}

// Closing the window is tested first, as it is not a key event. A key press without a key code is
// ignored like other events.
std::optional<RetryScreenChoice> retry_screen_choice(const platform::WindowEvent& event) {
    if (std::holds_alternative<platform::QuitRequested>(event)) return RetryScreenChoice::quit;
    const auto* key = std::get_if<platform::KeyDown>(&event);
    if (key == nullptr || !key->key) return std::nullopt;
    if (*key->key == platform::keys::return_key || *key->key == 'r') return RetryScreenChoice::retry;
    if (*key->key == platform::keys::escape) return RetryScreenChoice::quit;
    return std::nullopt;
}

// Returns at the first failed fill, outline or text call, leaving the rest of the frame undrawn.
canvas::Result draw_retry_screen(canvas::Canvas& canvas, layout::LayoutContext layout,
                                 const std::array<std::string, 8>& lines) {
    canvas.set_draw_color(background);
    // The clear is not checked: a failed clear leaves last frame's pixels.
    (void)canvas.clear();
    const canvas::Rect panel{layout(Metric::PANEL_MARGIN), layout(Metric::SPACE_48),
                             layout(Metric::STARTUP_PANEL_WIDTH), layout(Metric::STARTUP_PANEL_HEIGHT)};
    canvas.set_draw_color(panel_fill);
    if (auto r = canvas.fill_rect(panel); !r) return r;
    canvas.set_draw_color(panel_outline);
    if (auto r = canvas.draw_rect(panel); !r) return r;
    // The cut width belongs with the left inset on the next line; changing one without the other
    // shifts the right margin.
    const std::int32_t text_width = panel.w + layout(Metric::OFFSET_MINUS_24);
    const std::int32_t x = panel.x + layout(Metric::SPACE_12);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int32_t scale = i == 0 ? layout(Metric::SPACE_4) : layout(Metric::SPACE_2_WIDE);
        const std::int32_t y =
            panel.y + layout(Metric::SPACE_18) + static_cast<std::int32_t>(i) * layout(Metric::STARTUP_LINE_PITCH);
        // Must use the same scale as the drawing call below, or the cut would not match the drawn
        // width. The title has its own scale, so it is cut at a different length.
        const std::string shown = truncate_to_width_uppercase(lines[i], text_width, scale);
        if (auto r = text::draw_text_with_case(canvas, x, y, shown, color_of_line(i), scale, true); !r) return r;
    }
    return {};
}

std::expected<RetryScreenChoice, ClientError> run_bootstrap_retry_screen(std::string_view reason,
                                                                         layout::LayoutContext layout) {
    // Started first, because both the display bounds and the window are taken from it.
    auto video = platform::VideoSystem::start();
    if (!video) return std::unexpected(retry_sdl_error(video.error()));
    const canvas::Size size = render_target::default_windowed_box(video->display_usable_bounds());
    auto window = platform::open_game_window(*video, "ZORV Server", size, true);
    if (!window) return std::unexpected(retry_sdl_error(window.error()));
    const auto target = render_target::RenderTarget::from_index(layout.active_target_index);
    // Drawing uses layout metrics for the active target, so the logical size has to match that
    // target whatever size the window opened at.
    if (auto logical = (*window)->set_logical_size({target.logical_width(), target.logical_height()}); !logical)
        return std::unexpected(retry_sdl_error(logical.error()));

    const auto lines = server_unavailable_lines(reason);
    for (;;) {
        // Waiting events are all handled before the next frame is drawn, so a choice takes effect
        // without another draw.
        std::optional<platform::WindowEvent> event = platform::poll_window_event();
        if (!event) {
            if (auto drawn = draw_retry_screen((*window)->canvas(), layout, lines); !drawn)
                return std::unexpected(retry_sdl_error(drawn.error()));
            (*window)->present();
            // Limits the idle loop to about 60 frames a second; a key pressed during the pause
            // waits at most about that long.
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            continue;
        }
        // An event that decides nothing leads straight to the next poll, with no draw or pause
        // between.
        if (auto choice = retry_screen_choice(*event)) return *choice;
    }
}

}  // namespace zorv_client
