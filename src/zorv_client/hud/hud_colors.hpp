// Colours the HUD layers share, written 0xAARRGGBB.
#pragma once

#include <string_view>

#include "zorv_client/common/canvas.hpp"

namespace zorv_client::hud::colors {

using canvas::Color;

inline constexpr Color clear = Color::argb(0xFF080C18);
inline constexpr Color strip_fill = Color::argb(0xD10D1418);
inline constexpr Color rule = Color::argb(0xFF2A3942);
inline constexpr Color label = Color::argb(0xFF6B7D87);
inline constexpr Color value = Color::argb(0xFFC8D4DC);
inline constexpr Color dark_text = Color::argb(0xFF0A1014);
inline constexpr Color unlit = Color::argb(0xFF1A262C);
inline constexpr Color light_blue = Color::argb(0xFF6FC3DF);
inline constexpr Color green = Color::argb(0xFF8EC07C);
inline constexpr Color red = Color::argb(0xFFEA6962);
inline constexpr Color amber = Color::argb(0xFFD8A657);
inline constexpr Color pink = Color::argb(0xFFD3869B);
inline constexpr Color pink_tint = Color::argb(0x16D3869B);
inline constexpr Color diagnostic_box = Color::argb(0xD804080A);

// The colour with its alpha replaced.
constexpr Color with_alpha(Color color, std::uint8_t alpha) {
    color.a = alpha;
    return color;
}

// A side's colour in the ready room and the roster, by side id.
constexpr Color side(std::string_view side_id) {
    if (side_id == "side_a") return Color::argb(0xFFFF9A94);
    if (side_id == "side_b") return Color::argb(0xFFBCC6CA);
    return value;
}

}  // namespace zorv_client::hud::colors
