// The game window's display: building the window and its canvas for a render
// target (falling back to 640x480 once), sizing windowed mode so that the
// picture is scaled by a whole number, switching between windowed and
// full-screen, changing the render target while running, and the one-line
// reports about these decisions.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/config/render_options.hpp"
#include "zorv_client/platform/game_window.hpp"
#include "zorv_client/platform/window_sizing.hpp"
#include "zorv_client/shell/client_error.hpp"

namespace zorv_client {

using platform::DisplayBounds;
using platform::GameWindow;
using render_target::RenderTarget;

// Opens a window with its renderer (title, size in points, vsync); the real
// one is `platform::open_game_window`, tests give a scripted window.
using WindowOpener = std::function<std::expected<std::unique_ptr<GameWindow>, std::string>(
    std::string_view title, canvas::Size points, bool vsync)>;

// The game window as built at start-up.
struct MainCanvas {
    std::unique_ptr<GameWindow> window;
    RenderTarget requested;
    RenderTarget active;
    bool fell_back = false;
    canvas::Size window_points;
};

struct BuiltCanvas {
    std::unique_ptr<GameWindow> window;
    canvas::Size window_points;
};

// Snaps a windowed window to `windowed_window_points` for its pixels per
// point and centres it; keeps `given` when the scale is fractional or the
// size does not fit the display.
std::expected<canvas::Size, std::string> correct_windowed_integer_scale(GameWindow& window, DisplayBounds bounds,
                                                                        canvas::Size given);

std::expected<BuiltCanvas, std::string> try_build_canvas_for_target(const WindowOpener& open, RenderTarget target,
                                                                    DisplayBounds bounds, bool vsync);

// Tries `target`, then once 640x480, reporting the fall-back on `err`.
std::expected<MainCanvas, ClientError> build_main_canvas(const WindowOpener& open, RenderTarget target,
                                                         DisplayBounds bounds, bool vsync, std::ostream& err);

// Full-screen (borderless desktop), or windowed at the snapped size with the
// target's logical size set again.
canvas::Result apply_window_mode(GameWindow& window, bool fullscreen, RenderTarget target, DisplayBounds bounds);

// Resizes a windowed window for a new target and sets its logical size;
// returns the window size (the default box when full-screen).
std::expected<canvas::Size, std::string> reconfigure_canvas_for_target(GameWindow& window, RenderTarget target,
                                                                        DisplayBounds bounds);

// "render_target=... logical=WxH requested=... fell_back=... window=WxH
// window_policy=windowed-baseline-multiple display_usable=WxH|unknown".
void log_render_target_selection(std::ostream& out, const MainCanvas& canvas, DisplayBounds bounds);
// "window_mode_requested=... window_mode_actual=... window=WxH renderer_output=WxH|unavailable:...".
void log_window_mode(std::ostream& out, bool requested_fullscreen, const GameWindow& window);
// The renderer_* report lines.
void print_renderer_selection(std::ostream& out, const GameWindow& window, config::RenderBackend backend, bool vsync);

// Off becomes overlay when ZORV_PERF_OVERLAY is switched on.
config::RenderTiming render_timing_mode(config::RenderTiming configured, const Environment& env);

// The display as the frame loop holds it: the window, the display bounds
// read once at start-up, the active render target that every piece of 2D
// layout reads, and the texture holders to rebuild after a change.
class Display {
public:
    Display(GameWindow& window, DisplayBounds bounds, RenderTarget active, bool fullscreen_requested,
            std::function<void()> invalidate_render_caches, std::ostream& out, std::ostream& err);

    GameWindow& window() { return window_; }
    DisplayBounds bounds() const { return bounds_; }
    // The target of the last successful canvas build or change.
    RenderTarget active_target() const { return active_; }
    bool is_fullscreen() const { return window_.is_fullscreen(); }

    // Switches the window mode, reports the outcome, and rebuilds the
    // render caches when the mode changed; true when full-screen afterwards.
    bool perform_window_mode_transition(bool fullscreen);

    // Changes the render target, falling back to `fallback` and then to
    // 640x480; returns the target now in use.
    RenderTarget change_render_target(RenderTarget target, RenderTarget fallback);

private:
    void after_change();

    GameWindow& window_;
    DisplayBounds bounds_;
    RenderTarget active_;
    bool last_requested_fullscreen_;
    std::function<void()> invalidate_render_caches_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace zorv_client
