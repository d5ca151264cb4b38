// A window for the display code's tests: it keeps its size, scale, mode and
// logical size like the window library does, logs every change as a line,
// and fails the calls a test asks it to fail.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/platform/game_window.hpp"

namespace zorv_client::testing {

class ScriptedWindow final : public platform::GameWindow {
public:
    explicit ScriptedWindow(canvas::Size points = {1280, 960}, std::uint32_t pixels_per_point = 1)
        : size_(points), scale_(pixels_per_point) {}

    // The window library's state.
    canvas::Size size_;
    std::uint32_t scale_;   // drawable pixels per point; 0 for no drawable
    bool fractional_ = false;  // drawable width not a whole multiple
    bool fullscreen_ = false;
    canvas::Size logical_;
    // A full-screen window covers this many points.
    canvas::Size screen_{1440, 900};
    // Failure injection: return an error text to fail the call.
    std::function<std::optional<std::string>(canvas::Size)> fail_logical_size;
    std::optional<std::string> fail_fullscreen;
    std::optional<std::string> fail_output_size;

    std::vector<std::string> calls;
    recording_canvas::RecordingCanvas recording;

    canvas::Canvas& canvas() override { return recording; }
    canvas::Size window_size() const override { return fullscreen_ ? screen_ : size_; }
    canvas::Size drawable_size() const override {
        canvas::Size s = window_size();
        return {s.width * scale_ + (fractional_ ? 1 : 0), s.height * scale_};
    }
    Result set_window_size(canvas::Size points) override {
        calls.push_back("size " + text(points));
        if (!fullscreen_) size_ = points;
        return {};
    }
    void center() override { calls.push_back("center"); }
    void set_resizable(bool resizable) override { calls.push_back(resizable ? "resizable" : "fixed"); }
    Result set_fullscreen(bool fullscreen) override {
        calls.push_back(fullscreen ? "fullscreen" : "windowed");
        if (fail_fullscreen) return std::unexpected(*fail_fullscreen);
        fullscreen_ = fullscreen;
        return {};
    }
    bool is_fullscreen() const override { return fullscreen_; }
    Result set_logical_size(canvas::Size size) override {
        calls.push_back("logical " + text(size));
        if (fail_logical_size) {
            if (auto failure = fail_logical_size(size)) return std::unexpected(*failure);
        }
        logical_ = size;
        recording.set_logical_size(size);
        return {};
    }
    canvas::Size logical_size() const override { return logical_; }
    std::expected<canvas::Size, std::string> output_size() const override {
        if (fail_output_size) return std::unexpected(*fail_output_size);
        return drawable_size();
    }
    std::expected<platform::RendererInfo, std::string> renderer_info() const override {
        return platform::RendererInfo{"scripted", 0xa, true, 8192, 8192};
    }
    std::expected<std::vector<std::uint8_t>, std::string> read_output_rgba(canvas::Size size) const override {
        return std::vector<std::uint8_t>(std::size_t{size.width} * size.height * 4, 0x7f);
    }
    Result set_title(std::string_view title) override {
        calls.push_back("title " + std::string(title));
        return {};
    }
    void present() override { calls.push_back("present"); }

    static std::string text(canvas::Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }
};

}  // namespace zorv_client::testing
