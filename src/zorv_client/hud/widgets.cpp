/*
 * Draws bars, pills, rules and label-value pairs by setting the canvas's draw colour and then
 * issuing a fill, an outline or a line. The helpers build on one another: bars and pills lay a
 * filled, outlined ground first and paint the lit part or the label over it. The draw colour is
 * state that stays on the canvas, so a helper sets its own before it draws. A failed drawing call
 * ends the helper at once and its error is returned, with whatever was drawn before it left in
 * place.
 */
#include "zorv_client/hud/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "zorv_client/hud/hud_colors.hpp"
#include "zorv_client/hud/text.hpp"

namespace zorv_client::hud {

using enum layout::Metric;

// The value must be finite and fit in 64 bits, since the cast of anything else is undefined.
std::int64_t round_half_away(float value) { return static_cast<std::int64_t>(std::round(value)); }
std::int64_t round_half_away(double value) { return static_cast<std::int64_t>(std::round(value)); }

// The buffer holds 63 characters and the terminator. snprintf stops there, so a huge value loses
// its tail instead of overrunning the array.
std::string format_fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::int32_t hud_rail_x(const LayoutContext& layout) { return layout(SCREEN_WIDTH) + layout(RAIL_OFFSET_X); }

Result fill(Canvas& canvas, Rect rect, Color color) {
    canvas.set_draw_color(color);
    return canvas.fill_rect(rect);
}

Result fill_and_outline(Canvas& canvas, Rect rect, Color fill_color, Color outline) {
    if (auto r = fill(canvas, rect, fill_color); !r) return r;
    canvas.set_draw_color(outline);
    return canvas.draw_rect(rect);
}

Result line(Canvas& canvas, canvas::Point from, canvas::Point to, Color color) {
    canvas.set_draw_color(color);
    return canvas.draw_line(from, to);
}

Result text_at(Canvas& canvas, std::int32_t x, std::int32_t y, std::string_view text, Color color,
               std::int32_t scale) {
    return text::draw_text_with_case(canvas, x, y, text, color, scale, true);
}

Result draw_section_border(Canvas& canvas, const LayoutContext& layout, std::int32_t y) {
    return line(canvas, {layout(SCREEN_WIDTH_PLUS_ONE) + layout(RAIL_OFFSET_X), y},
                {layout(SCREEN_RIGHT) + layout(RAIL_OFFSET_X) + layout(RAIL_WIDTH), y}, colors::rule);
}

namespace {

Result bar_ground(Canvas& canvas, Rect rect) { return fill_and_outline(canvas, rect, colors::unlit, colors::rule); }

float clamp_fraction(float fraction) { return std::clamp(fraction, 0.0f, 1.0f); }

}  // namespace

Result draw_h_bar(Canvas& canvas, Rect rect, Color color, float fraction) {
    if (auto r = bar_ground(canvas, rect); !r) return r;
    // Clamping first keeps the lit width within the bar. A fraction of 0.25 on a width of 50 gives
    // 12.5, which rounds to 13 pixels.
    auto lit = static_cast<std::int32_t>(round_half_away(clamp_fraction(fraction) * static_cast<float>(rect.w)));
    if (lit <= 0) return {};
    // Spans the full height, so it covers the outline along the lit part.
    return fill(canvas, Rect{rect.x, rect.y, lit, rect.h}, colors::with_alpha(color, 255));
}

Result draw_v_bar(Canvas& canvas, Rect rect, Color color, float fraction) {
    if (auto r = bar_ground(canvas, rect); !r) return r;
    auto lit = static_cast<std::int32_t>(round_half_away(clamp_fraction(fraction) * static_cast<float>(rect.h)));
    if (lit < 1) return {};
    // y grows downward, so the lit part starts above the bottom edge by its own height: with y 10,
    // height 40 and 10 lit pixels it runs from 40 to 50.
    return fill(canvas, Rect{rect.x, rect.y + rect.h - lit, rect.w, lit}, colors::with_alpha(color, 255));
}

Result draw_pill(Canvas& canvas, const LayoutContext& layout, Rect rect, std::string_view label, bool lit,
                 Color color) {
    if (auto r = fill_and_outline(canvas, rect, lit ? color : colors::unlit, lit ? color : colors::rule); !r) return r;
    const std::string_view shown = label.substr(0, std::min<std::size_t>(3, label.size()));
    const std::int32_t scale = layout.text_scale();
    const std::int32_t x = rect.x + rect.w / 2 - text::text_width(shown, scale) / 2;
    // Glyphs are 7 pixels high at scale 1. In a pill 15 high the text starts at 7 - 3 = 4, leaving
    // 4 pixels above and 4 below.
    const std::int32_t y = rect.y + rect.h / 2 - (7 * scale) / 2;
    return text_at(canvas, x, y, shown, lit ? colors::dark_text : colors::label, scale);
}

std::expected<std::int32_t, std::string> draw_label_value(Canvas& canvas, std::int32_t x, std::int32_t y,
                                                         std::string_view label, std::string_view value, Color color,
                                                         std::int32_t scale) {
    if (auto r = text_at(canvas, x, y, label, colors::label, scale); !r) return std::unexpected(r.error());
    // One character cell is 6 pixels wide at scale 1, so at scale 2 the gap adds 12 pixels to the
    // label's width.
    const std::int32_t value_x = x + 6 * scale + text::text_width(label, scale);
    if (auto r = text_at(canvas, value_x, y, value, color, scale); !r) return std::unexpected(r.error());
    return value_x + text::text_width(value, scale);
}

}  // namespace zorv_client::hud
