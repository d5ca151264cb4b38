// The four internal render resolutions, their labels, aliases and logical
// sizes. All are 4:3; the default is 640x480.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorv_client::render_target {

class RenderTarget {
public:
    static constexpr std::size_t count = 4;

    constexpr RenderTarget() = default;
    // Index 0..3; anything else is 640x480.
    static constexpr RenderTarget from_index(std::uint8_t index) {
        return index < count ? RenderTarget(index) : RenderTarget();
    }
    static constexpr RenderTarget classic_640() { return RenderTarget(0); }
    static constexpr RenderTarget hi_1024() { return RenderTarget(1); }
    static constexpr RenderTarget hi_1280() { return RenderTarget(2); }
    static constexpr RenderTarget hi_1920() { return RenderTarget(3); }

    // Trims surrounding white space and compares the labels and aliases
    // without regard to ASCII letter case ("HI-1920", " 1024X768 ").
    static std::optional<RenderTarget> parse(std::string_view text);
    // "640x480, 1024x768, 1280x960, 1920x1440".
    static std::string_view valid_values();

    constexpr std::uint8_t index() const { return index_; }
    std::string_view label() const;
    std::string_view alias() const;
    std::uint32_t logical_width() const;
    std::uint32_t logical_height() const;

    friend constexpr bool operator==(RenderTarget, RenderTarget) = default;

private:
    constexpr explicit RenderTarget(std::uint8_t index) : index_(index) {}
    std::uint8_t index_ = 0;
};

}  // namespace zorv_client::render_target
