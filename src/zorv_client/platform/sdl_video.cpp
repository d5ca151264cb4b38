#include <SDL.h>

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

}  // namespace

std::expected<VideoSystem, std::string> VideoSystem::start() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return sdl_error();
    VideoSystem video;
    video.active_ = true;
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
