#include <SDL.h>

#include <string_view>

#include "zorv_client/platform/sdl_error.hpp"
#include "zorv_client/platform/video.hpp"

namespace zorv_client::platform {
namespace {

// Stops the video subsystem; the library itself shuts down (releasing what
// it holds for the session, such as its message bus connection) once no
// subsystem is left running.
void stop_video() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// The library's drivers that draw where no one sees it. When it reaches no
// display it falls back to its offscreen driver on its own, and a window
// there would run unseen until the process is killed; only a run that asks
// for one (as the headless demo does) gets one.
bool draws_unseen(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

}  // namespace

std::expected<VideoSystem, std::string> VideoSystem::start() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return sdl_error();
    VideoSystem video;
    video.active_ = true;
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* driver = SDL_GetCurrentVideoDriver();
    if ((requested == nullptr || *requested == '\0') && driver != nullptr && draws_unseen(driver))
        return std::unexpected("no display to open a window on (the window library fell back to its " +
                               std::string(driver) + " driver)");
    return video;
}

VideoSystem& VideoSystem::operator=(VideoSystem&& other) noexcept {
    if (this != &other) {
        if (active_) stop_video();
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

VideoSystem::~VideoSystem() {
    if (active_) stop_video();
}

DisplayBounds VideoSystem::display_usable_bounds() const {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w < 0 || r.h < 0) return std::nullopt;
    return canvas::Size{static_cast<std::uint32_t>(r.w), static_cast<std::uint32_t>(r.h)};
}

}  // namespace zorv_client::platform
