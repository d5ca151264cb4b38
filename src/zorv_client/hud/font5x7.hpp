// The built-in 5x7 bitmap font: 100 glyphs, a substitute glyph for every
// other visible character, and blank characters that draw nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zorv_client::text {

// Seven rows of five bits, row 0 at the top; bit 16 is the leftmost column.
using GlyphRows = std::array<std::uint8_t, 7>;

inline constexpr std::size_t glyph_count = 100;
// Slots 0 to 99 are the font's glyphs in code point order, then these two.
inline constexpr std::uint8_t substitute_slot = 100;
inline constexpr std::uint8_t blank_slot = 101;
inline constexpr std::size_t slot_count = 102;

// The slot a character draws with (after any case folding): its own glyph,
// blank for control characters and white space, else the substitute.
std::uint8_t glyph_slot(char32_t c);
const GlyphRows& slot_rows(std::uint8_t slot);
// The character of a glyph slot (0 for the substitute and blank slots).
char32_t slot_code_point(std::uint8_t slot);

// A rectangle of lit cells, in cells from the glyph's top-left corner.
struct CellRect {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t w = 0;
    std::uint8_t h = 0;
};
inline constexpr std::size_t max_cell_rects = 21;

// The lit cells of a slot as few disjoint rectangles covering exactly them.
std::span<const CellRect> slot_cell_rects(std::uint8_t slot);

}  // namespace zorv_client::text
