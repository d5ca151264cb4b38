// Small drawing helpers the rail and the frame composition share: the rail's
// position and section borders, gauge bars, weapon pills and label-value
// pairs.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/hud/layout_metrics.hpp"

namespace zorv_client::hud {

using canvas::Canvas;
using canvas::Color;
using canvas::Rect;
using canvas::Result;
using layout::LayoutContext;

// The rail's left edge: the screen width less the rail width.
std::int32_t hud_rail_x(const LayoutContext& layout);

// A rule across the rail, from one pixel right of its left edge to the last
// screen column.
Result draw_section_border(Canvas& canvas, const LayoutContext& layout, std::int32_t y);

// A bar on a dark ground with an outline, lit in `color` by `fraction`
// (clamped to 0..1): from the left for the horizontal bar, from the bottom
// for the vertical one.
Result draw_h_bar(Canvas& canvas, Rect rect, Color color, float fraction);
Result draw_v_bar(Canvas& canvas, Rect rect, Color color, float fraction);

// A weapon pill: filled and outlined in `color` with a dark label when lit,
// dark with a grey label otherwise. The label is its first three bytes.
Result draw_pill(Canvas& canvas, const LayoutContext& layout, Rect rect, std::string_view label, bool lit,
                 Color color);

// The label in grey, one empty cell, then the value in `color`; gives the x
// just right of the value.
std::expected<std::int32_t, std::string> draw_label_value(Canvas& canvas, std::int32_t x, std::int32_t y,
                                                         std::string_view label, std::string_view value, Color color,
                                                         std::int32_t scale);

// Fills the rectangle, then outlines it.
Result fill_and_outline(Canvas& canvas, Rect rect, Color fill, Color outline);
Result fill(Canvas& canvas, Rect rect, Color color);
Result line(Canvas& canvas, canvas::Point from, canvas::Point to, Color color);
// Folded text (a-z drawn as A-Z).
Result text_at(Canvas& canvas, std::int32_t x, std::int32_t y, std::string_view text, Color color,
               std::int32_t scale);

// Rounds half away from zero.
std::int64_t round_half_away(float value);
std::int64_t round_half_away(double value);
// Fixed-point formatting of a number, as "{:.N}" writes it.
std::string format_fixed(double value, int decimals);

}  // namespace zorv_client::hud
