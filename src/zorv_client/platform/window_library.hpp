// The window library for the whole game session: started once on the main
// thread before sound and video, and shut down (every subsystem still
// running with it) when released, after the window and the sound device.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace zorv_client::platform {

class WindowLibrary {
public:
    // On failure the library's error text.
    static std::expected<WindowLibrary, std::string> start();

    WindowLibrary(WindowLibrary&& other) noexcept : active_(std::exchange(other.active_, false)) {}
    WindowLibrary& operator=(WindowLibrary&&) = delete;
    WindowLibrary(const WindowLibrary&) = delete;
    WindowLibrary& operator=(const WindowLibrary&) = delete;
    ~WindowLibrary();

private:
    WindowLibrary() = default;
    bool active_ = false;
};

}  // namespace zorv_client::platform
