/*
 * Maps the render and window choices to their words and back. Each `label` word is accepted by the
 * matching parser and yields the same enumerator, so a new choice needs both directions changed
 * together. A parser answers none for other text, which leaves the reaction to its caller.
 */
#include "zorv_client/config/render_options.hpp"

#include "zorv_client/common/env_flags.hpp"

namespace zorv_client::config {

std::string_view label(RenderBackend backend) {
    switch (backend) {
        case RenderBackend::automatic: return "auto";
        case RenderBackend::software: return "software";
        case RenderBackend::gpu: return "gpu";
    }
    // Reached when the value is none of the enumerators, such as one cast from 7. With no
    // `default` in the switch, a compiler can warn about an enumerator that has no case.
    return "auto";
}

std::string_view label(RenderTiming timing) {
    switch (timing) {
        case RenderTiming::off: return "off";
        case RenderTiming::overlay: return "overlay";
        case RenderTiming::log: return "log";
    }
    return "off";
}

std::string_view label(WindowMode mode) { return mode == WindowMode::fullscreen ? "fullscreen" : "windowed"; }

std::optional<RenderBackend> parse_render_backend(std::string_view text) {
    if (text == "auto") return RenderBackend::automatic;
    if (text == "software") return RenderBackend::software;
    if (text == "gpu") return RenderBackend::gpu;
    return std::nullopt;
}

std::optional<RenderTiming> parse_render_timing(std::string_view text) {
    if (text == "off") return RenderTiming::off;
    if (text == "overlay") return RenderTiming::overlay;
    if (text == "log") return RenderTiming::log;
    return std::nullopt;
}

std::optional<WindowMode> parse_window_mode(std::string_view text) {
    if (text == "windowed") return WindowMode::windowed;
    if (text == "fullscreen") return WindowMode::fullscreen;
    return std::nullopt;
}

// Text in neither word list gives none, so "maybe" stays distinct from "off".
std::optional<bool> parse_render_vsync(std::string_view text) {
    if (truthy_env_value(text)) return true;
    if (matches_falsey_env_value(text)) return false;
    return std::nullopt;
}

}  // namespace zorv_client::config
