// Drawing and measuring text in the built-in 5x7 font. Every glyph cell is
// a square of `scale` pixels; every character, drawn or blank, advances the
// pen by 6 cells. Texts are UTF-8 and walked by Unicode scalar values.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "zorv_client/common/canvas.hpp"

namespace zorv_client::text {

// The most characters one drawing call draws: 4096 characters advance
// 24,576 cells, far past the right edge of the widest render target (1920
// pixels) at any scale for a text that starts on it. A longer text draws
// as its first 4096 characters (and a describing canvas is told of those
// alone), so a text from the server that reached a drawing call uncut
// costs what can show, not its length. Callers cut texts to their room
// before drawing; this is the last bound, not the layout.
inline constexpr std::size_t max_drawn_characters = 4096;

// Draws `text` with its top-left cell at (x, y) in `color`, at `scale`
// pixels per cell (below 1 draws at 1), up to its first
// `max_drawn_characters` characters. With `fold`, a-z draw as A-Z. Sets
// the draw colour even for an empty text. Returns the first failed fill.
// Pixels are exactly those of filling every lit cell one by one; the fills
// are merged into few rectangles and sent in batches.
canvas::Result draw_text_with_case(canvas::Canvas& canvas, std::int32_t x, std::int32_t y, std::string_view text,
                                   canvas::Color color, std::int32_t scale, bool fold);

// The same drawing with one fill per lit cell: the reference the fast path
// is checked and measured against.
canvas::Result draw_text_cell_by_cell(canvas::Canvas& canvas, std::int32_t x, std::int32_t y, std::string_view text,
                                      canvas::Color color, std::int32_t scale, bool fold);

// Draws folded text one character at a time, moving the pen by 6 cells
// plus `tracking` pixels (which may be negative) after each; at most
// `max_drawn_characters` of them.
canvas::Result draw_tracked_text(canvas::Canvas& canvas, std::int32_t x, std::int32_t y, std::string_view text,
                                 canvas::Color color, std::int32_t scale, std::int32_t tracking);

// Draws folded text additively: once in `halo_color` at each offset, in
// order, then in `color` at (x, y). The blend mode in force before the call
// is back when it returns, also after a failed draw (which ends the call).
canvas::Result draw_additive_text(canvas::Canvas& canvas, std::int32_t x, std::int32_t y, std::string_view text,
                                  canvas::Color color, std::int32_t scale,
                                  std::span<const std::pair<std::int32_t, std::int32_t>> halo_offsets,
                                  canvas::Color halo_color);

// Characters x 6 x scale, less one scale (the empty column after the last
// glyph); the scale is used as given, so an empty text measures -scale and
// scale 0 measures 0. Saturates at the 32-bit limits.
std::int32_t text_width(std::string_view text, std::int32_t scale);
// The same for a text of `characters` characters.
std::int32_t text_width_of_count(std::size_t characters, std::int32_t scale);
// The width of `text` when it is at most `limit`, else a width above
// `limit`. A width only grows with the characters at a positive scale, so
// the measuring stops at the first character past the limit and costs what
// fits, not the text's length.
std::int32_t text_width_up_to(std::string_view text, std::int32_t scale, std::int32_t limit);

}  // namespace zorv_client::text
