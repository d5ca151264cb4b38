// The colour of the ground below the horizon: 25 rows of the horizon colour,
// then a smoothstep over the gradient height into the bottom colour. The
// backdrop's ground fill and the terrain's far fade share it, so the two
// meet without a seam.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/view3d/backdrop/horizon_plane.hpp"

namespace zorv_client::view3d {

// Colours here are RGBA bytes with red in the low byte (0xAABBGGRR).
inline constexpr std::uint32_t horizon_ground_rgba = 0xFF577351u;  // red 81, green 115, blue 87

struct GroundFillSettings {
    std::uint32_t bottom_rgba = 0xFF466040u;  // red 64, green 96, blue 70
    float gradient_height_px = 220.0f;

    // ZORV_HORIZON_GROUND_FILL_BOTTOM_COLOR_R, _G, _B (0..255) and
    // ZORV_HORIZON_GROUND_FILL_GRADIENT_HEIGHT_PX (1..1080), each an
    // untrimmed float; anything unset, unparsable or not finite keeps the
    // default. Read once per run by whoever holds the settings.
    static GroundFillSettings from_env(const Environment& env);
    friend bool operator==(const GroundFillSettings&, const GroundFillSettings&) = default;
};

// The settings read from `env` on first use and kept in `kept` for the run.
const GroundFillSettings& ground_fill_settings(std::optional<GroundFillSettings>& kept, const Environment& env);

// One channel of the bottom colour from the variable's text.
std::uint8_t bottom_channel_from_text(std::optional<std::string_view> text, std::uint8_t fallback);
// The gradient height from the variable's text.
float gradient_height_from_text(std::optional<std::string_view> text);

// The opaque ground colour of the span x0..x1 of row y.
std::uint32_t horizon_ground_fill_color(const HorizonPlane& plane, std::int32_t y, std::int32_t x0, std::int32_t x1,
                                        const GroundFillSettings& settings);

}  // namespace zorv_client::view3d
