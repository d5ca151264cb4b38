// A window with its 2D renderer and canvas: the game window and the small
// pre-game windows. The display code (window modes, render-target changes)
// works through this interface; tests give it a scripted window.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/platform/video.hpp"

namespace zorv_client::platform {

// What the renderer says about itself.
struct RendererInfo {
    std::string driver;
    std::uint32_t flags = 0;  // the window library's renderer flags
    bool accelerated = false;
    std::uint32_t max_texture_width = 0;
    std::uint32_t max_texture_height = 0;
};

class GameWindow {
public:
    using Result = canvas::Result;

    virtual ~GameWindow() = default;

    virtual canvas::Canvas& canvas() = 0;

    // Size in points, and the drawable size in pixels.
    virtual canvas::Size window_size() const = 0;
    virtual canvas::Size drawable_size() const = 0;
    virtual Result set_window_size(canvas::Size points) = 0;
    // Centred on its display.
    virtual void center() = 0;
    virtual void set_resizable(bool resizable) = 0;
    // Borderless desktop full-screen, or back to a window.
    virtual Result set_fullscreen(bool fullscreen) = 0;
    // Exactly when the library reports a full-screen state.
    virtual bool is_fullscreen() const = 0;

    // The logical size the library scales to the window.
    virtual Result set_logical_size(canvas::Size size) = 0;
    virtual canvas::Size logical_size() const = 0;
    // The renderer's output size in pixels.
    virtual std::expected<canvas::Size, std::string> output_size() const = 0;
    virtual std::expected<RendererInfo, std::string> renderer_info() const = 0;
    // The whole output read back as RGBA bytes, rows top to bottom, packed
    // at width x 4 bytes; `size` is the output size it was read at.
    virtual std::expected<std::vector<std::uint8_t>, std::string> read_output_rgba(canvas::Size size) const = 0;

    // A title without NUL characters.
    virtual Result set_title(std::string_view title) = 0;
    virtual void present() = 0;
    // Shows a window opened hidden; nothing for one already shown.
    virtual void show() {}
};

// Opens a window of `points`, centred, resizable and high-DPI aware, with a
// renderer from the first driver that takes the flags (vsync: presenting
// waits for the display) and alpha blending. A hidden window appears on
// `show()`. On failure the library's text.
std::expected<std::unique_ptr<GameWindow>, std::string> open_game_window(const VideoSystem& video,
                                                                         std::string_view title,
                                                                         canvas::Size points, bool vsync,
                                                                         bool hidden = false);

}  // namespace zorv_client::platform
