/*
 * Opens the game's window with its renderer and canvas, and wraps the three in one object that
 * owns them. The window comes first, then the renderer made on it, then the canvas drawing through
 * that renderer; teardown runs the other way. Drawing goes through the canvas, which may hold back
 * a clear, so reading pixels and presenting flush it first. Sizes come in two units: window
 * points, and pixels of the drawable or the renderer output.
 */
#include <SDL.h>

#include <string>

#include "zorv_client/platform/game_window.hpp"
#include "zorv_client/platform/sdl_canvas.hpp"
#include "zorv_client/platform/sdl_error.hpp"

namespace zorv_client::platform {
namespace {

// Negative sides become 0 before the cast, which would otherwise turn them into huge values: -5 by
// 600 gives 0 by 600.
canvas::Size size_of(int w, int h) {
    return {static_cast<std::uint32_t>(w < 0 ? 0 : w), static_cast<std::uint32_t>(h < 0 ? 0 : h)};
}

class SdlGameWindow final : public GameWindow {
public:
    // Takes over both pointers; the caller must not destroy them afterwards.
    SdlGameWindow(SDL_Window* window, SDL_Renderer* renderer)
        : window_(window), renderer_(renderer), canvas_(std::make_unique<SdlCanvas>(renderer)) {}
    ~SdlGameWindow() override {
        canvas_.reset();  // its textures go before the renderer
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
    }
    SdlGameWindow(const SdlGameWindow&) = delete;
    SdlGameWindow& operator=(const SdlGameWindow&) = delete;

    canvas::Canvas& canvas() override { return *canvas_; }

    canvas::Size window_size() const override {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return size_of(w, h);
    }
    // In pixels, where window_size is in points: on a display with a scale of 2, a window of 800
    // by 600 points can have 1600 by 1200 pixels.
    canvas::Size drawable_size() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return size_of(w, h);
    }
    Result set_window_size(canvas::Size points) override {
        // The library reports no failure here; a size it cannot take shows
        // up as a window of another size.
        SDL_SetWindowSize(window_, static_cast<int>(points.width), static_cast<int>(points.height));
        return {};
    }
    void center() override { SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED); }
    void set_resizable(bool resizable) override { SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE); }
    Result set_fullscreen(bool fullscreen) override {
        // The desktop kind of fullscreen keeps the display's current mode and stretches the window
        // over it; 0 goes back to a window.
        return sdl_check(SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    }
    bool is_fullscreen() const override {
        return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
    }
    // The renderer scales drawing from this size to the real output; 0 by 0 turns the scaling off.
    Result set_logical_size(canvas::Size size) override {
        return sdl_check(SDL_RenderSetLogicalSize(renderer_, static_cast<int>(size.width), static_cast<int>(size.height)));
    }
    canvas::Size logical_size() const override {
        int w = 0, h = 0;
        SDL_RenderGetLogicalSize(renderer_, &w, &h);
        return size_of(w, h);
    }
    std::expected<canvas::Size, std::string> output_size() const override {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return sdl_error();
        return size_of(w, h);
    }
    std::expected<RendererInfo, std::string> renderer_info() const override {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer_, &info) != 0) return sdl_error();
        // The name is checked because a std::string cannot be built from null.
        return RendererInfo{info.name ? info.name : "", info.flags, (info.flags & SDL_RENDERER_ACCELERATED) != 0,
                            static_cast<std::uint32_t>(info.max_texture_width),
                            static_cast<std::uint32_t>(info.max_texture_height)};
    }
    // A null rectangle reads the whole target, so the size passed in has to match it or the rows
    // will not fit the buffer.
    std::expected<std::vector<std::uint8_t>, std::string> read_output_rgba(canvas::Size size) const override {
        canvas_->flush();  // a clear the canvas held back
        // Four bytes a pixel, widened to size_t before multiplying so that large sizes do not wrap
        // at 32 bits: 2 by 3 gives 24 bytes in rows of 8.
        std::vector<std::uint8_t> pixels(std::size_t{size.width} * size.height * 4);
        // The format names channels from the highest bits down, so on a little-endian machine the
        // bytes lie in memory as R, G, B, A.
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(),
                                 static_cast<int>(size.width * 4)) != 0)
            return sdl_error();
        return pixels;
    }
    Result set_title(std::string_view title) override {
        std::string text(title);
        // The library reads the title as a C string and would cut it at the first NUL, so such a
        // title is refused and the old one stays.
        if (text.find('\0') != std::string::npos) return std::unexpected(std::string("title holds a NUL character"));
        SDL_SetWindowTitle(window_, text.c_str());
        return {};
    }
    void present() override {
        canvas_->flush();  // a clear the canvas held back
        SDL_RenderPresent(renderer_);
    }
    void show() override { SDL_ShowWindow(window_); }

private:
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    std::unique_ptr<SdlCanvas> canvas_;
};

}  // namespace

// The unnamed VideoSystem parameter makes callers hold a started video subsystem, which creating a
// window needs. With hidden set, the window stays unseen until show() is called.
std::expected<std::unique_ptr<GameWindow>, std::string> open_game_window(const VideoSystem&, std::string_view title,
                                                                         canvas::Size points, bool vsync, bool hidden) {
    std::string title_text(title);
    // Made hidden and shown once its renderer is there: a renderer whose
    // driver needs other window flags (OpenGL, Metal) makes the window anew,
    // so a window shown at once would appear, vanish and appear again.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    SDL_Window* window = SDL_CreateWindow(title_text.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          static_cast<int>(points.width), static_cast<int>(points.height), flags);
    if (window == nullptr) return sdl_error();
    // Index -1 takes the first render driver that supports the flags.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (renderer == nullptr) {
        // The error is copied before the window is destroyed, since later library calls may
        // replace it. No object owns the window yet, so it is released by hand.
        auto error = sdl_error();
        SDL_DestroyWindow(window);
        return error;
    }
    if (!hidden) SDL_ShowWindow(window);
    auto opened = std::make_unique<SdlGameWindow>(window, renderer);
    // Set once here so that drawing starts out blending.
    opened->canvas().set_blend_mode(canvas::BlendMode::blend);
    return opened;
}

}  // namespace zorv_client::platform
