/*
 * Turns environment text into the switches and numbers of the 3D view. Each reader works only on
 * the value it is given or reads through Environment and keeps no state, so the calls need no
 * order. The numeric readers answer unusable text with none or the caller's fallback.
 */
#include "zorv_client/view3d/raster/view_env.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "zorv_client/common/env_flags.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client::view3d {

bool debug_flag_enabled_from_env(std::optional<std::string_view> value) { return truthy_env_value(value); }

bool enabled_by_default_env_value(std::optional<std::string_view> value) {
    return zorv_client::enabled_by_default_env_value(value);
}

bool world_aircraft_trails_visible_from_value(std::optional<std::string_view> value) {
    if (!value) return false;
    const std::string_view v = trim_whitespace(*value);
    return v == "1" || equals_ignoring_ascii_case(v, "on") || equals_ignoring_ascii_case(v, "yes") ||
           equals_ignoring_ascii_case(v, "true");
}

std::optional<std::size_t> parse_usize_text(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        std::size_t digit = static_cast<std::size_t>(c - '0');
        // Tests before multiplying, so the value cannot wrap: with a largest value of 255, 25 may
        // still take the digit 5 but not 6, since (255 - 6) / 10 is 24.
        if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::size_t> parse_env_usize(const Environment& env, std::string_view name) {
    auto text = env.text(name);
    if (!text) return std::nullopt;
    return parse_usize_text(*text);
}

float env_f32_clamped(const Environment& env, std::string_view name, float fallback, float lo, float hi) {
    auto text = env.text(name);
    if (!text) return fallback;
    auto value = parse_f32_text(*text);
    // Infinity is refused here because the clamp would turn it into lo or hi, and NaN because it
    // would pass through the clamp.
    if (!value || !std::isfinite(*value)) return fallback;
    return std::clamp(*value, lo, hi);
}

}  // namespace zorv_client::view3d
