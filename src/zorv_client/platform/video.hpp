// The window library's video subsystem (which brings the event queue), held
// for as long as a window runs, and what it tells about the display.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "zorv_client/platform/window_sizing.hpp"

namespace zorv_client::platform {

class VideoSystem {
public:
    // Starts the video subsystem; on failure the window library's error text.
    // Fails too when no driver was asked for (SDL_VIDEODRIVER) and the
    // library reached no display, rather than open windows no one sees.
    // Several holders may exist at once; the subsystem stops with the last.
    static std::expected<VideoSystem, std::string> start();

    VideoSystem(VideoSystem&& other) noexcept : active_(std::exchange(other.active_, false)) {}
    VideoSystem& operator=(VideoSystem&& other) noexcept;
    VideoSystem(const VideoSystem&) = delete;
    VideoSystem& operator=(const VideoSystem&) = delete;
    ~VideoSystem();

    // The usable area of display 0 in points; none when the query fails.
    DisplayBounds display_usable_bounds() const;

private:
    VideoSystem() = default;
    bool active_ = false;
};

}  // namespace zorv_client::platform
