/*
 * Holds the glyph bitmaps and derives two lookup tables from them at compile time: one from ASCII
 * characters to slots, one from slots to rectangles of lit cells. A caller turns a character into
 * a slot with glyph_slot and then asks for that slot's rows or rectangles. A glyph's index in
 * glyph_table is its slot number, and the switch in glyph_slot and the static assertions depend on
 * that order. The tables are constants, so the references and spans handed out stay valid for the
 * whole run.
 */
#include "zorv_client/hud/font5x7.hpp"

namespace zorv_client::text {
namespace {

// The code point is used to build ascii_slots, to answer slot_code_point and to check the table's
// order; drawing data comes from the rows alone.
struct GlyphEntry {
    char32_t code_point;
    GlyphRows rows;
};

// Rows 0 (top) to 6; bit 16 is the leftmost column, bit 1 the rightmost.
constexpr std::array<GlyphEntry, glyph_count> glyph_table = {{
    {U'!', {0b00100, 0b00100, 0b00100, 0b00100, 0b00000, 0b00000, 0b00100}},
    {U'"', {0b01010, 0b01010, 0b00000, 0b00000, 0b00000, 0b00000, 0b00000}},
    {U'#', {0b01010, 0b11111, 0b01010, 0b01010, 0b11111, 0b01010, 0b00000}},
    {U'$', {0b00100, 0b01111, 0b10100, 0b01110, 0b00101, 0b11110, 0b00100}},
    {U'%', {0b11001, 0b11010, 0b00100, 0b01011, 0b10011, 0b00000, 0b00000}},
    {U'&', {0b01100, 0b10010, 0b01100, 0b10101, 0b10010, 0b01101, 0b00000}},
    {U'\'', {0b00100, 0b00100, 0b00000, 0b00000, 0b00000, 0b00000, 0b00000}},
    {U'(', {0b00110, 0b01000, 0b01000, 0b01000, 0b01000, 0b01000, 0b00110}},
    {U')', {0b01100, 0b00010, 0b00010, 0b00010, 0b00010, 0b00010, 0b01100}},
    {U'*', {0b00100, 0b10101, 0b01110, 0b10101, 0b00100, 0b00000, 0b00000}},
    {U'+', {0b00000, 0b00000, 0b00100, 0b11111, 0b00100, 0b00000, 0b00000}},
    {U',', {0b00000, 0b00000, 0b00000, 0b00000, 0b00100, 0b00100, 0b01000}},
    {U'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {U'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b00100}},
    {U'/', {0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b00000, 0b00000}},
    {U'0', {0b01110, 0b10011, 0b10101, 0b11001, 0b01110, 0b00000, 0b00000}},
    {U'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b01110, 0b00000, 0b00000}},
    {U'2', {0b01110, 0b10001, 0b00010, 0b00100, 0b11111, 0b00000, 0b00000}},
    {U'3', {0b11110, 0b00001, 0b00110, 0b00001, 0b11110, 0b00000, 0b00000}},
    {U'4', {0b00010, 0b00110, 0b01010, 0b11111, 0b00010, 0b00000, 0b00000}},
    {U'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b11110, 0b00000, 0b00000}},
    {U'6', {0b01111, 0b10000, 0b11110, 0b10001, 0b01110, 0b00000, 0b00000}},
    {U'7', {0b11111, 0b00010, 0b00100, 0b01000, 0b01000, 0b00000, 0b00000}},
    {U'8', {0b01110, 0b10001, 0b01110, 0b10001, 0b01110, 0b00000, 0b00000}},
    {U'9', {0b01110, 0b10001, 0b01111, 0b00001, 0b11110, 0b00000, 0b00000}},
    {U':', {0b00000, 0b00000, 0b00100, 0b00000, 0b00000, 0b00100, 0b00000}},
    {U';', {0b00000, 0b00000, 0b00100, 0b00000, 0b00100, 0b00100, 0b01000}},
    {U'<', {0b00010, 0b00100, 0b01000, 0b10000, 0b01000, 0b00100, 0b00010}},
    {U'=', {0b00000, 0b11111, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {U'>', {0b01000, 0b00100, 0b00010, 0b00001, 0b00010, 0b00100, 0b01000}},
    {U'?', {0b01110, 0b10001, 0b00010, 0b00000, 0b00100, 0b00000, 0b00000}},
    {U'@', {0b01110, 0b10001, 0b10111, 0b10101, 0b01111, 0b00000, 0b00000}},
    {U'A', {0b01110, 0b10001, 0b11111, 0b10001, 0b10001, 0b00000, 0b00000}},
    {U'B', {0b11110, 0b10001, 0b11110, 0b10001, 0b11110, 0b00000, 0b00000}},
    {U'C', {0b01111, 0b10000, 0b10000, 0b10000, 0b01111, 0b00000, 0b00000}},
    {U'D', {0b11110, 0b10001, 0b10001, 0b10001, 0b11110, 0b00000, 0b00000}},
    {U'E', {0b11111, 0b10000, 0b11110, 0b10000, 0b11111, 0b00000, 0b00000}},
    {U'F', {0b11111, 0b10000, 0b11110, 0b10000, 0b10000, 0b00000, 0b00000}},
    {U'G', {0b01111, 0b10000, 0b10111, 0b10001, 0b01111, 0b00000, 0b00000}},
    {U'H', {0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b00000, 0b00000}},
    {U'I', {0b11111, 0b00100, 0b00100, 0b00100, 0b11111, 0b00000, 0b00000}},
    {U'J', {0b00111, 0b00010, 0b00010, 0b10010, 0b01100, 0b00000, 0b00000}},
    {U'K', {0b10001, 0b10010, 0b11100, 0b10010, 0b10001, 0b00000, 0b00000}},
    {U'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b11111, 0b00000, 0b00000}},
    {U'M', {0b10001, 0b11011, 0b10101, 0b10001, 0b10001, 0b00000, 0b00000}},
    {U'N', {0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b00000, 0b00000}},
    {U'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b01110, 0b00000, 0b00000}},
    {U'P', {0b11110, 0b10001, 0b11110, 0b10000, 0b10000, 0b00000, 0b00000}},
    {U'Q', {0b01110, 0b10001, 0b10001, 0b10011, 0b01111, 0b00000, 0b00000}},
    {U'R', {0b11110, 0b10001, 0b11110, 0b10010, 0b10001, 0b00000, 0b00000}},
    {U'S', {0b01111, 0b10000, 0b01110, 0b00001, 0b11110, 0b00000, 0b00000}},
    {U'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00000, 0b00000}},
    {U'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b01110, 0b00000, 0b00000}},
    {U'V', {0b10001, 0b10001, 0b10001, 0b01010, 0b00100, 0b00000, 0b00000}},
    {U'W', {0b10001, 0b10001, 0b10101, 0b11011, 0b10001, 0b00000, 0b00000}},
    {U'X', {0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b00000, 0b00000}},
    {U'Y', {0b10001, 0b01010, 0b00100, 0b00100, 0b00100, 0b00000, 0b00000}},
    {U'Z', {0b11111, 0b00010, 0b00100, 0b01000, 0b11111, 0b00000, 0b00000}},
    {U'[', {0b01110, 0b01000, 0b01000, 0b01000, 0b01110, 0b00000, 0b00000}},
    {U'\\', {0b10000, 0b01000, 0b00100, 0b00010, 0b00001, 0b00000, 0b00000}},
    {U']', {0b01110, 0b00010, 0b00010, 0b00010, 0b01110, 0b00000, 0b00000}},
    {U'^', {0b00100, 0b01010, 0b10001, 0b00000, 0b00000, 0b00000, 0b00000}},
    {U'_', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b11111}},
    {U'`', {0b01000, 0b00100, 0b00000, 0b00000, 0b00000, 0b00000, 0b00000}},
    {U'a', {0b00000, 0b01100, 0b10010, 0b01110, 0b10010, 0b00000, 0b00000}},
    {U'b', {0b10000, 0b10000, 0b11100, 0b10010, 0b11100, 0b00000, 0b00000}},
    {U'c', {0b00000, 0b01100, 0b10000, 0b10000, 0b01100, 0b00000, 0b00000}},
    {U'd', {0b00010, 0b00010, 0b01110, 0b10010, 0b01110, 0b00000, 0b00000}},
    {U'e', {0b00000, 0b01100, 0b10010, 0b11100, 0b01100, 0b00000, 0b00000}},
    {U'f', {0b00110, 0b01000, 0b11100, 0b01000, 0b01000, 0b00000, 0b00000}},
    {U'g', {0b00000, 0b01100, 0b10010, 0b01110, 0b00010, 0b00010, 0b01100}},
    {U'h', {0b10000, 0b10000, 0b11100, 0b10010, 0b10010, 0b00000, 0b00000}},
    {U'i', {0b00100, 0b01100, 0b00100, 0b00100, 0b01110, 0b00000, 0b00000}},
    {U'j', {0b00010, 0b00110, 0b00010, 0b00010, 0b10010, 0b10010, 0b01100}},
    {U'k', {0b10000, 0b10000, 0b10010, 0b11100, 0b10010, 0b00000, 0b00000}},
    {U'l', {0b01100, 0b00100, 0b00100, 0b00100, 0b01110, 0b00000, 0b00000}},
    {U'm', {0b00000, 0b11010, 0b10101, 0b10101, 0b10101, 0b00000, 0b00000}},
    {U'n', {0b00000, 0b11100, 0b10010, 0b10010, 0b10010, 0b00000, 0b00000}},
    {U'o', {0b00000, 0b01100, 0b10010, 0b10010, 0b01100, 0b00000, 0b00000}},
    {U'p', {0b00000, 0b11100, 0b10010, 0b11100, 0b10000, 0b10000, 0b10000}},
    {U'q', {0b00000, 0b01110, 0b10010, 0b01110, 0b00010, 0b00010, 0b00010}},
    {U'r', {0b00000, 0b10110, 0b11000, 0b10000, 0b10000, 0b00000, 0b00000}},
    {U's', {0b00000, 0b01110, 0b10000, 0b01100, 0b11100, 0b00000, 0b00000}},
    {U't', {0b01000, 0b01000, 0b11100, 0b01000, 0b00110, 0b00000, 0b00000}},
    {U'u', {0b00000, 0b10010, 0b10010, 0b10010, 0b01110, 0b00000, 0b00000}},
    {U'v', {0b00000, 0b10010, 0b10010, 0b01100, 0b00100, 0b00000, 0b00000}},
    {U'w', {0b00000, 0b10001, 0b10101, 0b10101, 0b01010, 0b00000, 0b00000}},
    {U'x', {0b00000, 0b10010, 0b01100, 0b01100, 0b10010, 0b00000, 0b00000}},
    {U'y', {0b00000, 0b10010, 0b10010, 0b01110, 0b00010, 0b00100, 0b11100}},
    {U'z', {0b00000, 0b11110, 0b00010, 0b00100, 0b11110, 0b00000, 0b00000}},
    {U'{', {0b00011, 0b00100, 0b00100, 0b11000, 0b00100, 0b00100, 0b00011}},
    {U'|', {0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00000, 0b00000}},
    {U'}', {0b11000, 0b00100, 0b00100, 0b00011, 0b00100, 0b00100, 0b11000}},
    {U'~', {0b00000, 0b01001, 0b10110, 0b00000, 0b00000, 0b00000, 0b00000}},
    {U'\u00B7', {0b00000, 0b00000, 0b00000, 0b00100, 0b00000, 0b00000, 0b00000}},  // middle dot
    {U'\u2013', {0b00000, 0b00000, 0b00000, 0b01110, 0b00000, 0b00000, 0b00000}},  // en dash
    {U'\u2014', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},  // em dash
    {U'\u2026', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b10101, 0b00000}},  // horizontal ellipsis
    {U'\u25B8', {0b10000, 0b11000, 0b11100, 0b11110, 0b11100, 0b11000, 0b10000}},  // small right-pointing triangle
    {U'\u2713', {0b00000, 0b00001, 0b00010, 0b10100, 0b01000, 0b00000, 0b00000}},  // check mark
}};

// Kept outside glyph_table because it stands for many characters and so has no code point of its
// own. It fills all seven rows, while a capital letter uses the top five.
constexpr GlyphRows substitute_rows = {0b11111, 0b10001, 0b00100, 0b00100, 0b00100, 0b10001, 0b11111};
// No lit bits means no rectangles, so a blank slot yields an empty span and needs no special case
// when drawn.
constexpr GlyphRows blank_rows = {};

// Accepts any byte: 0 to 99 index the table, 100 is the substitute, and 101 and above all give the
// blank rows, so a slot of 200 does not read past the table. It returns a reference into static
// data, not a copy.
constexpr const GlyphRows& rows_of(std::uint8_t slot) {
    if (slot < glyph_count) return glyph_table[slot].rows;
    return slot == substitute_slot ? substitute_rows : blank_rows;
}

constexpr std::array<std::uint8_t, 128> ascii_slots = [] {
    std::array<std::uint8_t, 128> slots{};
    // Starting from blank matters because zero is the slot of '!'. Characters without a glyph, 0
    // to 32 and 127, would otherwise draw as exclamation marks.
    for (auto& s : slots) s = blank_slot;
    // '!' is character 33 at index 0, so slots[33] becomes 0, and '~' at 126 gets 93. The six
    // entries above ASCII are left out because their code points would index past the 128
    // elements.
    for (std::size_t i = 0; i < glyph_count; ++i)
        if (glyph_table[i].code_point < 128) slots[glyph_table[i].code_point] = static_cast<std::uint8_t>(i);
    return slots;
}();

// Covers the control characters and the Unicode white space. glyph_slot asks only for characters
// from 128 up, since ascii_slots has already answered for the rest. U+3000, the ideographic space,
// is blank; U+200B lies just past the range ending at U+200A and gets the substitute.
constexpr bool is_blank(char32_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The lit cells of a glyph as disjoint rectangles: each horizontal run of
// cells not yet covered, extended down over the rows where the same cells
// are lit and uncovered.
struct GlyphCells {
    // Sized for the worst case: five columns hold at most three separate runs (columns 0, 2 and
    // 4), and seven rows of three make 21.
    std::array<CellRect, max_cell_rects> rects{};
    // How many entries of rects are in use; the rest stay zero.
    std::uint8_t count = 0;
};

// Scans from the top left in reading order and takes the widest free run, then the greatest depth
// for that width. 'T' gives two rectangles for its nine cells: the bar {0, 0, 5, 1} and the stem
// {2, 1, 1, 4}.
constexpr GlyphCells cells_of(const GlyphRows& rows) {
    GlyphCells cells;
    // Uses the same bit layout as the rows and marks cells already in a rectangle. Without it the
    // stem of 'T' would be emitted again for each row it crosses, and with additive colours a cell
    // painted twice comes out brighter.
    std::array<std::uint8_t, 7> covered{};
    for (std::uint8_t y = 0; y < 7; ++y) {
        std::uint8_t x = 0;
        while (x < 5) {
            // Column 0 maps to 16 and column 4 to 1, matching the bit order of the table.
            auto bit = [](std::uint8_t column) { return static_cast<std::uint8_t>(16 >> column); };
            auto free_at = [&](std::uint8_t row, std::uint8_t column) {
                return (rows[row] & bit(column)) != 0 && (covered[row] & bit(column)) == 0;
            };
            if (!free_at(y, x)) {
                ++x;
                continue;
            }
            // The run stops at a dark cell, at a covered cell or at the right edge, so it can't
            // reach into an earlier rectangle.
            std::uint8_t w = 1;
            while (x + w < 5 && free_at(y, static_cast<std::uint8_t>(x + w))) ++w;
            std::uint8_t mask = 0;
            // The run as bits, to test a whole row at once: x = 1 and w = 3 give 8 + 4 + 2 = 14,
            // or 0b01110.
            for (std::uint8_t k = 0; k < w; ++k) mask = static_cast<std::uint8_t>(mask | bit(static_cast<std::uint8_t>(x + k)));
            // A lower row may have more lit cells than the mask; those are left for that row's own
            // scan. In 'E' the cell at the left of row 1 extends down to row 4 as {0, 1, 1, 4},
            // and the remaining parts of rows 2 and 4 become {1, 2, 3, 1} and {1, 4, 4, 1}.
            std::uint8_t h = 1;
            while (y + h < 7 && (rows[y + h] & mask) == mask && (covered[y + h] & mask) == 0) ++h;
            for (std::uint8_t k = 0; k < h; ++k) covered[y + k] = static_cast<std::uint8_t>(covered[y + k] | mask);
            // The index can't pass the array's end, as the cell after a run is never free and a
            // row thus starts at most three rectangles. The evaluation is at compile time, so an
            // index out of range would stop the build.
            cells.rects[cells.count++] = CellRect{x, y, w, h};
            x = static_cast<std::uint8_t>(x + w);
        }
    }
    return cells;
}

// Includes the substitute and blank slots, so looking up any valid slot is a plain array read at
// run time.
constexpr std::array<GlyphCells, slot_count> slot_cells = [] {
    std::array<GlyphCells, slot_count> all{};
    for (std::size_t slot = 0; slot < slot_count; ++slot) all[slot] = cells_of(rows_of(static_cast<std::uint8_t>(slot)));
    return all;
}();

// glyph_slot has the numbers 94 to 99 written out by hand. Inserting or moving a glyph ahead of
// these entries fails here instead of drawing the wrong character.
static_assert(glyph_table[94].code_point == 0x00B7 && glyph_table[95].code_point == 0x2013 &&
              glyph_table[96].code_point == 0x2014 && glyph_table[97].code_point == 0x2026 &&
              glyph_table[98].code_point == 0x25B8 && glyph_table[99].code_point == 0x2713);
// Pins the last ASCII glyph directly before the six others: starting from '!' at 33, index 93 is
// character 126.
static_assert(glyph_table[93].code_point == U'~');

}  // namespace

// Does no case folding: 'A' is slot 32 and 'a' is slot 64, so a caller that wants capitals has to
// fold first.
std::uint8_t glyph_slot(char32_t c) {
    // The character type is unsigned, so this one comparison is enough to bound the index.
    if (c < 128) return ascii_slots[c];
    switch (c) {
        case 0x00B7: return 94;
        case 0x2013: return 95;
        case 0x2014: return 96;
        case 0x2026: return 97;
        case 0x25B8: return 98;
        case 0x2713: return 99;
        // An accented letter such as U+00E9 has no glyph and gets the substitute, so it stays
        // visible as a character that could not be shown.
        default: return is_blank(c) ? blank_slot : substitute_slot;
    }
}

const GlyphRows& slot_rows(std::uint8_t slot) { return rows_of(slot); }

// The bound is glyph_count and not slot_count, because the last two slots have no entry in
// glyph_table to read.
char32_t slot_code_point(std::uint8_t slot) { return slot < glyph_count ? glyph_table[slot].code_point : 0; }

std::span<const CellRect> slot_cell_rects(std::uint8_t slot) {
    // Slots from 102 up share the blank entry, in line with rows_of, and so give an empty span.
    const GlyphCells& cells = slot_cells[slot < slot_count ? slot : blank_slot];
    return std::span<const CellRect>(cells.rects.data(), cells.count);
}

}  // namespace zorv_client::text
