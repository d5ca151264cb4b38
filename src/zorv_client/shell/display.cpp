/*
 * Builds, resizes and reports on the game window, keeping two sizes apart: the window's own size
 * in points and the logical size that drawing uses, which comes from the render target. Start-up,
 * mode switches and target changes share one order: size the window, snap it to a whole-number
 * scale when windowed, then set the logical size. The free functions do this work and return
 * errors as text; Display keeps the active target between calls, prints the errors, and has the
 * render caches dropped after a change.
 */
#include "zorv_client/shell/display.hpp"

#include <sstream>

#include "zorv_client/common/env_flags.hpp"
#include "zorv_client/common/escaping.hpp"

namespace zorv_client {
namespace {

using render_target::default_windowed_box;
using render_target::windowed_window_points;

constexpr canvas::Color cleared_background{8, 12, 24, 255};

canvas::Size logical_size_of(RenderTarget target) { return {target.logical_width(), target.logical_height()}; }

std::string_view mode_word(bool fullscreen) { return fullscreen ? "fullscreen" : "windowed"; }

std::string size_text(canvas::Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

}  // namespace

std::expected<canvas::Size, std::string> correct_windowed_integer_scale(GameWindow& window, DisplayBounds bounds,
                                                                        canvas::Size given) {
    // The scale is measured from the open window as drawable pixels over points. 1280 points with
    // 2560 pixels give 2, while 1280 with 1920 leave a remainder of 640 and count as fractional.
    // The zero tests come first because the remainder would otherwise divide by zero, and they
    // also keep the quotient at 1 or more.
    const std::uint32_t points = window.window_size().width;
    const std::uint32_t pixels = window.drawable_size().width;
    if (points == 0 || pixels == 0 || pixels % points != 0) return given;
    const canvas::Size snapped = windowed_window_points(bounds, pixels / points);
    // With unknown bounds there is nothing to compare with, so the snapped size is taken as it is.
    if (bounds && (snapped.width > bounds->width || snapped.height > bounds->height)) return given;
    // A window that already has the snapped size is neither resized nor centred again.
    if (window.window_size() != snapped) {
        if (auto resized = window.set_window_size(snapped); !resized) return std::unexpected(resized.error());
        window.center();
    }
    return snapped;
}

std::expected<BuiltCanvas, std::string> try_build_canvas_for_target(const WindowOpener& open, RenderTarget target,
                                                                    DisplayBounds bounds, bool vsync) {
    // The window has to open at the default box first, because its pixels per point can only be
    // read once it exists. On a later failure the unique_ptr destroys the window on return, so a
    // second attempt starts with none left open.
    const canvas::Size box = default_windowed_box(bounds);
    auto window = open("zorv_client", box, vsync);
    if (!window) return std::unexpected(window.error());
    auto size = correct_windowed_integer_scale(**window, bounds, box);
    if (!size) return std::unexpected(size.error());
    if (auto logical = (*window)->set_logical_size(logical_size_of(target)); !logical)
        return std::unexpected(logical.error());
    return BuiltCanvas{std::move(*window), *size};
}

std::expected<MainCanvas, ClientError> build_main_canvas(const WindowOpener& open, RenderTarget target,
                                                         DisplayBounds bounds, bool vsync, std::ostream& err) {
    auto built = try_build_canvas_for_target(open, target, bounds, vsync);
    if (built) return MainCanvas{std::move(built->window), target, target, false, built->window_points};
    // When 640x480 was itself the request, a second attempt would only repeat the first, so its
    // error is returned at once.
    if (target == RenderTarget::classic_640()) return std::unexpected(ClientError(ClientError::Sdl{built.error()}));
    // The failed attempt has released whatever it created.
    err << "render_target_init_failed requested=" << target.label() << " error=" << escape_controls(built.error())
        << "; falling back to " << RenderTarget::classic_640().label() << '\n';
    auto fallback = try_build_canvas_for_target(open, RenderTarget::classic_640(), bounds, vsync);
    // The caller gets the second attempt's error; the first is already on `err`.
    if (!fallback) return std::unexpected(ClientError(ClientError::Sdl{fallback.error()}));
    return MainCanvas{std::move(fallback->window), target, RenderTarget::classic_640(), true, fallback->window_points};
}

canvas::Result apply_window_mode(GameWindow& window, bool fullscreen, RenderTarget target, DisplayBounds bounds) {
    if (auto switched = window.set_fullscreen(fullscreen); !switched) return switched;
    // Full-screen needs none of the windowed sizing, and the logical size set earlier is left
    // untouched. Going back to windowed has to leave full-screen first, since the steps below size
    // and measure the windowed window. A step that fails ends the sequence, and the steps before
    // it stay in effect.
    if (fullscreen) return {};
    const canvas::Size box = default_windowed_box(bounds);
    if (auto resized = window.set_window_size(box); !resized) return resized;
    window.center();
    window.set_resizable(true);
    if (auto snapped = correct_windowed_integer_scale(window, bounds, box); !snapped)
        return std::unexpected(snapped.error());
    return window.set_logical_size(logical_size_of(target));
}

std::expected<canvas::Size, std::string> reconfigure_canvas_for_target(GameWindow& window, RenderTarget target,
                                                                        DisplayBounds bounds) {
    // In full-screen the window is not touched and this box is only the return value;
    // apply_window_mode works out the windowed size when the player switches back.
    canvas::Size size = default_windowed_box(bounds);
    if (!window.is_fullscreen()) {
        if (auto resized = window.set_window_size(size); !resized) return std::unexpected(resized.error());
        window.center();
        auto snapped = correct_windowed_integer_scale(window, bounds, size);
        if (!snapped) return std::unexpected(snapped.error());
        size = *snapped;
    }
    if (auto logical = window.set_logical_size(logical_size_of(target)); !logical)
        return std::unexpected(logical.error());
    return size;
}

void log_render_target_selection(std::ostream& out, const MainCanvas& canvas, DisplayBounds bounds) {
    out << "render_target=" << canvas.active.label() << " logical=" << canvas.active.logical_width() << 'x'
        << canvas.active.logical_height() << " requested=" << canvas.requested.label()
        << " fell_back=" << (canvas.fell_back ? "true" : "false") << " window=" << size_text(canvas.window_points)
        << " window_policy=windowed-baseline-multiple display_usable="
        << (bounds ? size_text(*bounds) : std::string("unknown")) << '\n';
}

void log_window_mode(std::ostream& out, bool requested_fullscreen, const GameWindow& window) {
    auto output = window.output_size();
    // The actual mode is read from the window, not from the request, so a switch that did not
    // happen shows as two different words.
    out << "window_mode_requested=" << mode_word(requested_fullscreen)
        << " window_mode_actual=" << mode_word(window.is_fullscreen()) << " window=" << size_text(window.window_size())
        << " renderer_output=" << (output ? size_text(*output) : "unavailable:" + escape_controls(output.error()))
        << '\n';
}

void print_renderer_selection(std::ostream& out, const GameWindow& window, config::RenderBackend backend, bool vsync) {
    out << "renderer_backend_requested=" << config::label(backend) << '\n';
    out << "renderer_backend_selected=software-sdl\n";
    out << "renderer_vsync=" << (vsync ? "on" : "off") << '\n';
    if (!vsync) out << "renderer_frame_pacing=internal target_fps=60\n";
    out << "renderer_logical_size=" << size_text(window.logical_size()) << '\n';
    out << "renderer_output_size=" << size_text(window.output_size().value_or(canvas::Size{})) << '\n';
    out << "renderer_internal_scale=1x\n";
    if (auto info = window.renderer_info()) {
        // The flags are formatted in a stream of their own because std::hex is sticky: set on
        // `out`, it would also turn the texture sizes after it, and later numbers, into
        // hexadecimal.
        std::ostringstream flags;
        flags << std::hex << info->flags;
        out << "renderer_sdl_driver=" << escape_controls(info->driver)
            << " accelerated=" << (info->accelerated ? "true" : "false") << " flags=0x" << flags.str()
            << " max_texture=" << info->max_texture_width << 'x' << info->max_texture_height << '\n';
    } else {
        out << "renderer_sdl_driver=unavailable:" << escape_controls(info.error()) << '\n';
    }
}

config::RenderTiming render_timing_mode(config::RenderTiming configured, const Environment& env) {
    // A configured mode other than off wins before the environment is looked at, so the variable
    // can switch the overlay on but cannot replace or switch off another mode.
    if (configured != config::RenderTiming::off) return configured;
    return truthy_env_value(env.raw("ZORV_PERF_OVERLAY")) ? config::RenderTiming::overlay : config::RenderTiming::off;
}

// The window and both streams are held by reference, so they must outlive the Display. The cache
// callback may be empty.
Display::Display(GameWindow& window, DisplayBounds bounds, RenderTarget active, bool fullscreen_requested,
                 std::function<void()> invalidate_render_caches, std::ostream& out, std::ostream& err)
    : window_(window),
      bounds_(bounds),
      active_(active),
      last_requested_fullscreen_(fullscreen_requested),
      invalidate_render_caches_(std::move(invalidate_render_caches)),
      out_(out),
      err_(err) {}

void Display::after_change() {
    if (invalidate_render_caches_) invalidate_render_caches_();
    canvas::Canvas& c = window_.canvas();
    c.set_draw_color(cleared_background);
    (void)c.clear();  // a failed clear only leaves an old picture until the next frame
}

bool Display::perform_window_mode_transition(bool fullscreen) {
    const bool was_fullscreen = window_.is_fullscreen();
    // The request is recorded even if applying it fails, because change_render_target later
    // reports it next to the actual mode.
    last_requested_fullscreen_ = fullscreen;
    if (auto applied = apply_window_mode(window_, fullscreen, active_, bounds_); !applied) {
        err_ << "window_mode_apply_failed requested=" << mode_word(fullscreen)
             << " error=" << escape_controls(applied.error()) << '\n';
    }
    // The window is asked again instead of trusting the result: a failed call may still have
    // switched the mode before a later step went wrong, and a successful one may have changed
    // nothing. The caches are dropped only when the mode really differs.
    if (window_.is_fullscreen() != was_fullscreen) after_change();
    log_window_mode(out_, fullscreen, window_);
    return window_.is_fullscreen();
}

RenderTarget Display::change_render_target(RenderTarget target, RenderTarget fallback) {
    // `in_use` is what the caller should go on with, while `active_` changes only when a target
    // was applied. The two differ in one case, when the target, the fallback and 640x480 have all
    // failed.
    RenderTarget in_use = target;
    if (auto changed = reconfigure_canvas_for_target(window_, target, bounds_); changed) {
        active_ = target;
    } else {
        err_ << "render_target_apply_failed target=" << target.label() << " error=" << escape_controls(changed.error())
             << "; restoring " << fallback.label() << '\n';
        // The window may be half changed by the failed attempt, so the fallback is applied in full
        // even if it was the active target before.
        if (reconfigure_canvas_for_target(window_, fallback, bounds_)) {
            in_use = active_ = fallback;
        } else if (auto restored = reconfigure_canvas_for_target(window_, RenderTarget::classic_640(), bounds_)) {
            in_use = active_ = RenderTarget::classic_640();
        } else {
            err_ << "render_target_restore_failed target=" << RenderTarget::classic_640().label()
                 << " error=" << escape_controls(restored.error()) << '\n';
            // The active target stays what it was; the frame loop goes on as
            // if at 640x480.
            in_use = RenderTarget::classic_640();
        }
    }
    // This runs after failures too, since an attempt can resize the window before it fails.
    after_change();
    if (window_.is_fullscreen()) log_window_mode(out_, last_requested_fullscreen_, window_);
    return in_use;
}

}  // namespace zorv_client
