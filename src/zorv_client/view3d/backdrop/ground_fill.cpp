/*
 * Turns environment text into ground fill settings and works out a row span's colour from its
 * distance to the horizon. Parsed settings fall back or are clamped, which keeps the gradient
 * height at 1 or more for the division in the colour step. Settings are read once into the
 * caller's optional, so later changes to the environment have no effect until it is emptied.
 */
#include "zorv_client/view3d/backdrop/ground_fill.hpp"

#include <algorithm>
#include <cmath>

#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {

// The view points into the string held by `value`, so it must be used while that string lives.
std::optional<std::string_view> text_of(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return std::string_view(*value);
}

constexpr float flat_band_rows = 25.0f;

}  // namespace

std::uint8_t bottom_channel_from_text(std::optional<std::string_view> text, std::uint8_t fallback) {
    if (!text) return fallback;
    auto value = parse_f32_text(*text);
    if (!value || !std::isfinite(*value)) return fallback;
    return static_cast<std::uint8_t>(channel_from_float(std::clamp(*value, 0.0f, 255.0f)));
}

float gradient_height_from_text(std::optional<std::string_view> text) {
    if (!text) return 220.0f;
    auto value = parse_f32_text(*text);
    if (!value || !std::isfinite(*value)) return 220.0f;
    return std::clamp(*value, 1.0f, 1080.0f);
}

GroundFillSettings GroundFillSettings::from_env(const Environment& env) {
    const std::uint32_t r = bottom_channel_from_text(text_of(env.text("ZORV_HORIZON_GROUND_FILL_BOTTOM_COLOR_R")), 64);
    const std::uint32_t g = bottom_channel_from_text(text_of(env.text("ZORV_HORIZON_GROUND_FILL_BOTTOM_COLOR_G")), 96);
    const std::uint32_t b = bottom_channel_from_text(text_of(env.text("ZORV_HORIZON_GROUND_FILL_BOTTOM_COLOR_B")), 70);
    return {0xFF000000u | (b << 16) | (g << 8) | r,
            gradient_height_from_text(text_of(env.text("ZORV_HORIZON_GROUND_FILL_GRADIENT_HEIGHT_PX")))};
}

const GroundFillSettings& ground_fill_settings(std::optional<GroundFillSettings>& kept, const Environment& env) {
    if (!kept) kept = GroundFillSettings::from_env(env);
    return *kept;
}

std::uint32_t horizon_ground_fill_color(const HorizonPlane& plane, std::int32_t y, std::int32_t x0, std::int32_t x1,
                                        const GroundFillSettings& settings) {
    // Written as a negated test so that a NaN slope also takes the flat colour instead of reaching
    // the division.
    if (!(std::fabs(plane.slope_y) > f32_epsilon)) return settings.bottom_rgba;
    // Added as unsigned so that an overflowing sum wraps instead of being undefined.
    const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(x0) + static_cast<std::uint32_t>(x1));
    const float m = static_cast<float>(sum) / 2.0f;
    // Solves the plane for the row where its value is zero at the span's middle column.
    const float horizon_row = plane.center_y - (plane.center_value + plane.slope_x * (m - plane.center_x)) / plane.slope_y;
    const float row = static_cast<float>(y);
    float distance = plane.slope_y > 0.0f ? horizon_row - row : row - horizon_row;
    distance = max_ignoring_nan(distance, 0.0f);
    const float height = (settings.gradient_height_px + flat_band_rows) - flat_band_rows;
    float t = (distance - flat_band_rows) / height;
    t = std::clamp(t, 0.0f, 1.0f);
    // With the default height of 220, a distance of 80 rows gives t = 55 / 220 = 0.25 and s =
    // 0.15625.
    const float s = t * t * (3.0f - 2.0f * t);
    return lerp_channels(horizon_ground_rgba, settings.bottom_rgba, s);
}

}  // namespace zorv_client::view3d
