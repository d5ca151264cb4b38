// The font drawn on the recording canvas: every lit cell of every glyph,
// at several scales, with and without case folding, checked against the
// font's table as the rows are written there.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/hud/text.hpp"

namespace zorv_client::text {
namespace {

using canvas::Color;
using recording_canvas::RecordingCanvas;

struct GlyphRow {
    char32_t code_point;
    const char* rows;  // seven groups of five bits, top row first, leftmost column first
};

// The expected shapes, separate from the drawing code, so that a changed glyph there shows up as a
// difference. A cell is lit where its bit is 1: the first entry lights the middle column in rows 0
// to 3 and in row 6. The space has no entry and is tested among the blanks.
const GlyphRow font_table[] = {
    {0x0021, "00100 00100 00100 00100 00000 00000 00100"},
    {0x0022, "01010 01010 00000 00000 00000 00000 00000"},
    {0x0023, "01010 11111 01010 01010 11111 01010 00000"},
    {0x0024, "00100 01111 10100 01110 00101 11110 00100"},
    {0x0025, "11001 11010 00100 01011 10011 00000 00000"},
    {0x0026, "01100 10010 01100 10101 10010 01101 00000"},
    {0x0027, "00100 00100 00000 00000 00000 00000 00000"},
    {0x0028, "00110 01000 01000 01000 01000 01000 00110"},
    {0x0029, "01100 00010 00010 00010 00010 00010 01100"},
    {0x002A, "00100 10101 01110 10101 00100 00000 00000"},
    {0x002B, "00000 00000 00100 11111 00100 00000 00000"},
    {0x002C, "00000 00000 00000 00000 00100 00100 01000"},
    {0x002D, "00000 00000 00000 11111 00000 00000 00000"},
    {0x002E, "00000 00000 00000 00000 00000 00000 00100"},
    {0x002F, "00001 00010 00100 01000 10000 00000 00000"},
    {0x0030, "01110 10011 10101 11001 01110 00000 00000"},
    {0x0031, "00100 01100 00100 00100 01110 00000 00000"},
    {0x0032, "01110 10001 00010 00100 11111 00000 00000"},
    {0x0033, "11110 00001 00110 00001 11110 00000 00000"},
    {0x0034, "00010 00110 01010 11111 00010 00000 00000"},
    {0x0035, "11111 10000 11110 00001 11110 00000 00000"},
    {0x0036, "01111 10000 11110 10001 01110 00000 00000"},
    {0x0037, "11111 00010 00100 01000 01000 00000 00000"},
    {0x0038, "01110 10001 01110 10001 01110 00000 00000"},
    {0x0039, "01110 10001 01111 00001 11110 00000 00000"},
    {0x003A, "00000 00000 00100 00000 00000 00100 00000"},
    {0x003B, "00000 00000 00100 00000 00100 00100 01000"},
    {0x003C, "00010 00100 01000 10000 01000 00100 00010"},
    {0x003D, "00000 11111 00000 11111 00000 00000 00000"},
    {0x003E, "01000 00100 00010 00001 00010 00100 01000"},
    {0x003F, "01110 10001 00010 00000 00100 00000 00000"},
    {0x0040, "01110 10001 10111 10101 01111 00000 00000"},
    {0x0041, "01110 10001 11111 10001 10001 00000 00000"},
    {0x0042, "11110 10001 11110 10001 11110 00000 00000"},
    {0x0043, "01111 10000 10000 10000 01111 00000 00000"},
    {0x0044, "11110 10001 10001 10001 11110 00000 00000"},
    {0x0045, "11111 10000 11110 10000 11111 00000 00000"},
    {0x0046, "11111 10000 11110 10000 10000 00000 00000"},
    {0x0047, "01111 10000 10111 10001 01111 00000 00000"},
    {0x0048, "10001 10001 11111 10001 10001 00000 00000"},
    {0x0049, "11111 00100 00100 00100 11111 00000 00000"},
    {0x004A, "00111 00010 00010 10010 01100 00000 00000"},
    {0x004B, "10001 10010 11100 10010 10001 00000 00000"},
    {0x004C, "10000 10000 10000 10000 11111 00000 00000"},
    {0x004D, "10001 11011 10101 10001 10001 00000 00000"},
    {0x004E, "10001 11001 10101 10011 10001 00000 00000"},
    {0x004F, "01110 10001 10001 10001 01110 00000 00000"},
    {0x0050, "11110 10001 11110 10000 10000 00000 00000"},
    {0x0051, "01110 10001 10001 10011 01111 00000 00000"},
    {0x0052, "11110 10001 11110 10010 10001 00000 00000"},
    {0x0053, "01111 10000 01110 00001 11110 00000 00000"},
    {0x0054, "11111 00100 00100 00100 00100 00000 00000"},
    {0x0055, "10001 10001 10001 10001 01110 00000 00000"},
    {0x0056, "10001 10001 10001 01010 00100 00000 00000"},
    {0x0057, "10001 10001 10101 11011 10001 00000 00000"},
    {0x0058, "10001 01010 00100 01010 10001 00000 00000"},
    {0x0059, "10001 01010 00100 00100 00100 00000 00000"},
    {0x005A, "11111 00010 00100 01000 11111 00000 00000"},
    {0x005B, "01110 01000 01000 01000 01110 00000 00000"},
    {0x005C, "10000 01000 00100 00010 00001 00000 00000"},
    {0x005D, "01110 00010 00010 00010 01110 00000 00000"},
    {0x005E, "00100 01010 10001 00000 00000 00000 00000"},
    {0x005F, "00000 00000 00000 00000 00000 00000 11111"},
    {0x0060, "01000 00100 00000 00000 00000 00000 00000"},
    {0x0061, "00000 01100 10010 01110 10010 00000 00000"},
    {0x0062, "10000 10000 11100 10010 11100 00000 00000"},
    {0x0063, "00000 01100 10000 10000 01100 00000 00000"},
    {0x0064, "00010 00010 01110 10010 01110 00000 00000"},
    {0x0065, "00000 01100 10010 11100 01100 00000 00000"},
    {0x0066, "00110 01000 11100 01000 01000 00000 00000"},
    {0x0067, "00000 01100 10010 01110 00010 00010 01100"},
    {0x0068, "10000 10000 11100 10010 10010 00000 00000"},
    {0x0069, "00100 01100 00100 00100 01110 00000 00000"},
    {0x006A, "00010 00110 00010 00010 10010 10010 01100"},
    {0x006B, "10000 10000 10010 11100 10010 00000 00000"},
    {0x006C, "01100 00100 00100 00100 01110 00000 00000"},
    {0x006D, "00000 11010 10101 10101 10101 00000 00000"},
    {0x006E, "00000 11100 10010 10010 10010 00000 00000"},
    {0x006F, "00000 01100 10010 10010 01100 00000 00000"},
    {0x0070, "00000 11100 10010 11100 10000 10000 10000"},
    {0x0071, "00000 01110 10010 01110 00010 00010 00010"},
    {0x0072, "00000 10110 11000 10000 10000 00000 00000"},
    {0x0073, "00000 01110 10000 01100 11100 00000 00000"},
    {0x0074, "01000 01000 11100 01000 00110 00000 00000"},
    {0x0075, "00000 10010 10010 10010 01110 00000 00000"},
    {0x0076, "00000 10010 10010 01100 00100 00000 00000"},
    {0x0077, "00000 10001 10101 10101 01010 00000 00000"},
    {0x0078, "00000 10010 01100 01100 10010 00000 00000"},
    {0x0079, "00000 10010 10010 01110 00010 00100 11100"},
    {0x007A, "00000 11110 00010 00100 11110 00000 00000"},
    {0x007B, "00011 00100 00100 11000 00100 00100 00011"},
    {0x007C, "00100 00100 00100 00100 00100 00000 00000"},
    {0x007D, "11000 00100 00100 00011 00100 00100 11000"},
    {0x007E, "00000 01001 10110 00000 00000 00000 00000"},
    {0x00B7, "00000 00000 00000 00100 00000 00000 00000"},
    {0x2013, "00000 00000 00000 01110 00000 00000 00000"},
    {0x2014, "00000 00000 00000 11111 00000 00000 00000"},
    {0x2026, "00000 00000 00000 00000 00000 10101 00000"},
    {0x25B8, "10000 11000 11100 11110 11100 11000 10000"},
    {0x2713, "00000 00001 00010 10100 01000 00000 00000"},
};

// Expected for a character that has no glyph and for a byte that is not UTF-8.
const char* substitute = "11111 10001 00100 00100 00100 10001 11111";
// Expected for spaces and control characters: nothing is filled, but the pen still moves on.
const char* blank = "00000 00000 00000 00000 00000 00000 00000";

// Encodes one code point by its size. U+00E9 takes the second branch: 0xC0 | 3 = 0xC3, then 0x80 |
// 0x29 = 0xA9. Surrogates and values past 0x10FFFF are not turned away, so callers must not pass
// them; the surrogate test writes its bytes by hand.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Four bytes carrying 3, 6, 6 and 6 bits: U+1F600 becomes F0 9F 98 80.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Gives null for a code point without an entry, and add_glyph reads its rows at once, so look up
// only code points of the table when the result goes there.
const char* rows_of(char32_t c) {
    for (const auto& g : font_table)
        if (g.code_point == c) return g.rows;
    return nullptr;
}

using Pixels = std::set<std::pair<int, int>>;

// The pixels of a glyph written as rows of bits, at pen (x, y) and scale s.
void add_glyph(Pixels& out, const char* rows, int x, int y, int s) {
    // Drops the spaces between the groups, which leaves 35 bits with row r, column k at r * 5 + k.
    std::string bits;
    for (const char* p = rows; *p != 0; ++p)
        if (*p == '0' || *p == '1') bits += *p;
    ASSERT_EQ(bits.size(), 35u);
    // A lit cell becomes an s by s square. At pen (12, 0) and scale 2, row 1, column 2 covers x 16
    // to 17 and y 2 to 3.
    for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 5; ++k)
            if (bits[static_cast<std::size_t>(r * 5 + k)] == '1')
                for (int dy = 0; dy < s; ++dy)
                    for (int dx = 0; dx < s; ++dx) out.insert({x + k * s + dx, y + r * s + dy});
}

// The pixels the canvas filled; a pixel filled twice fails the test, since
// blending would then differ from filling each cell once.
Pixels filled(const RecordingCanvas& canvas) {
    Pixels out;
    for (const auto& fill : canvas.fills())
        for (int dy = 0; dy < fill.rect.h; ++dy)
            for (int dx = 0; dx < fill.rect.w; ++dx) {
                // insert reports false for a pixel already in the set, which is how an overlap
                // between fills is caught.
                bool fresh = out.insert({fill.rect.x + dx, fill.rect.y + dy}).second;
                EXPECT_TRUE(fresh) << "pixel filled twice at " << fill.rect.x + dx << "," << fill.rect.y + dy;
            }
    return out;
}

// Draws on a canvas of its own and returns the pixels, so two drawings can be compared as sets
// however each was cut into fills. It also checks that each fill has the given colour.
Pixels drawn(std::string_view text, int x, int y, int scale, bool fold, Color color = Color::argb(0xFFFFFFFF)) {
    RecordingCanvas canvas;
    EXPECT_TRUE(draw_text_with_case(canvas, x, y, text, color, scale, fold));
    for (const auto& fill : canvas.fills()) EXPECT_EQ(fill.color, color);
    return filled(canvas);
}

TEST(Font, EveryGlyphOfTheSheetAtScalesOneToThreeWithAndWithoutFolding) {
    // 94 entries from U+0021 to U+007E and six beyond. The sheet and the expected pixels both come
    // from the table, so a lost entry would go unnoticed without this.
    ASSERT_EQ(std::size(font_table), 100u);
    std::string sheet;
    for (const auto& g : font_table) sheet += utf8(g.code_point);
    for (int scale = 1; scale <= 3; ++scale) {
        for (bool fold : {false, true}) {
            Pixels expected;
            int pen = 3;
            for (const auto& g : font_table) {
                // Folding subtracts 32 within a to z, so 0x61 is expected as 0x41. The upper bound
                // leaves the four characters after z as they are.
                char32_t shown = fold && g.code_point >= U'a' && g.code_point <= U'z' ? g.code_point - 32 : g.code_point;
                add_glyph(expected, rows_of(shown), pen, 5, scale);
                // Five columns and a gap of one make a step of 6 cells, which is 18 pixels at
                // scale 3.
                pen += 6 * scale;
            }
            EXPECT_EQ(drawn(sheet, 3, 5, scale, fold), expected) << "scale " << scale << " fold " << fold;
        }
    }
}

TEST(Font, CharactersOutsideTheTableDrawTheSubstituteOrNothing) {
    struct Case {
        char32_t c;
        const char* rows;
    };
    // Some pairs mark where blank ends: U+00A0 is blank and U+00A1 is not, U+200A is blank and
    // U+200B is not. U+0000 shows that a null byte inside the text does not end it.
    const Case cases[] = {
        {0x00E9, substitute}, {0x00B0, substitute}, {0x1F600, substitute}, {0xFFFD, substitute},
        {U'\t', blank},       {U'\n', blank},       {U' ', blank},         {0x0000, blank},
        {0x007F, blank},      {0x0085, blank},      {0x009F, blank},       {0x00A0, blank},
        {0x1680, blank},      {0x2000, blank},      {0x200A, blank},       {0x2028, blank},
        {0x2029, blank},      {0x202F, blank},      {0x205F, blank},       {0x3000, blank},
        {0x200B, substitute}, {0x00A1, substitute},
    };
    for (const auto& c : cases) {
        // Between two A's: the second A sits two advances on either way.
        Pixels expected;
        add_glyph(expected, rows_of(U'A'), 0, 0, 2);
        add_glyph(expected, c.rows, 12, 0, 2);
        add_glyph(expected, rows_of(U'A'), 24, 0, 2);
        EXPECT_EQ(drawn("A" + utf8(c.c) + "A", 0, 0, 2, true), expected) << "U+" << std::hex << unsigned(c.c);
    }
}

TEST(Font, BytesThatAreNotUtf8DrawOneSubstituteEach) {
    Pixels expected;
    add_glyph(expected, substitute, 0, 0, 1);
    add_glyph(expected, substitute, 6, 0, 1);
    add_glyph(expected, rows_of(U'A'), 12, 0, 1);
    // 0xC3 opens a two-byte character but 0xFF cannot continue one, so each is bad by itself. The
    // literal is split because a hex escape takes in all hex digits that follow, and the A would
    // become part of it.
    EXPECT_EQ(drawn("\xC3\xFF" "A", 0, 0, 1, true), expected);
    EXPECT_EQ(text_width("\xC3\xFF" "A", 1), 17);
    // An encoded surrogate is three bad bytes.
    EXPECT_EQ(text_width("\xED\xA0\x80", 1), 17);
}

TEST(Font, FoldingTurnsOnlyAsciiLettersToCapitals) {
    EXPECT_EQ(drawn("abc", 0, 0, 1, true), drawn("ABC", 0, 0, 1, true));
    EXPECT_NE(drawn("abc", 0, 0, 1, false), drawn("ABC", 0, 0, 1, false));
    // The small i and the digit 1 have the same rows in the table, so these agree as long as i is
    // not folded to I.
    EXPECT_EQ(drawn("i", 0, 0, 1, false), drawn("1", 0, 0, 1, false));
    EXPECT_EQ(drawn("{|}~", 0, 0, 1, true), drawn("{|}~", 0, 0, 1, false));
}

TEST(Font, ScalesBelowOneDrawAtOne) {
    const Pixels one = drawn("A1", 4, 4, 1, true);
    // Drawing raises a scale below one to 1, while text_width uses the scale as given.
    EXPECT_EQ(drawn("A1", 4, 4, 0, true), one);
    EXPECT_EQ(drawn("A1", 4, 4, -3, true), one);
}

TEST(Font, CellByCellFillsOneSquarePerLitCell) {
    // A lights 3 + 2 + 5 + 2 + 2 cells.
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_text_cell_by_cell(canvas, 0, 0, "A", Color::argb(0xFFFFFFFF), 2, true));
    ASSERT_EQ(canvas.fills().size(), 14u);
    for (const auto& f : canvas.fills()) EXPECT_EQ((std::pair{f.rect.w, f.rect.h}), (std::pair{2, 2}));
    EXPECT_EQ(text_width("A", 2), 10);
}

TEST(Font, MergedFillsCoverExactlyTheCellsOfTheCellByCellDrawing) {
    std::string sheet;
    for (const auto& g : font_table) sheet += utf8(g.code_point);
    sheet += "\xC3\xA9 \t";
    for (int scale = 1; scale <= 3; ++scale) {
        RecordingCanvas cells;
        ASSERT_TRUE(draw_text_cell_by_cell(cells, -7, 11, sheet, Color::argb(0xFFFFFFFF), scale, false));
        // filled checks both canvases for pixels filled twice, so a merged run may neither miss a
        // cell nor overlap another.
        EXPECT_EQ(drawn(sheet, -7, 11, scale, false), filled(cells));
    }
}

TEST(Text, DrawingSetsTheColourFirstAndLogsOneTextLine) {
    RecordingCanvas canvas;
    // Even an empty text sets the colour and leaves a line in the log.
    ASSERT_TRUE(draw_text_with_case(canvas, 8, 469, "", Color::argb(0xFF102030), 1, true));
    EXPECT_EQ(canvas.draw_color(), Color::argb(0xFF102030));
    ASSERT_TRUE(draw_text_with_case(canvas, 8, 469, "Key r", Color::argb(0xD8FFB848), 4, true));
    ASSERT_TRUE(draw_text_with_case(canvas, 1, 2, "Key r", Color::argb(0xFFFFFFFF), 1, false));
    EXPECT_EQ(canvas.log_text(),
              "text 8,469 s1 0xFF102030 \"\"\n"
              "text 8,469 s4 0xD8FFB848 \"KEY R\"\n"
              "text 1,2 s1 0xFFFFFFFF \"Key r\"\n");
}

TEST(Text, AFailedFillEndsTheDrawing) {
    RecordingCanvas canvas;
    canvas.fail_call(0, "fill failed");
    EXPECT_EQ(draw_text_with_case(canvas, 0, 0, "AB", Color::argb(0xFFFFFFFF), 1, true).error(), "fill failed");
    EXPECT_TRUE(canvas.fills().empty());
    RecordingCanvas cells;
    // Calls count from 0, so calls 0 to 2 succeed and their three fills stay recorded when the
    // fourth fails.
    cells.fail_call(3, "fill failed");
    EXPECT_EQ(draw_text_cell_by_cell(cells, 0, 0, "AB", Color::argb(0xFFFFFFFF), 1, true).error(), "fill failed");
    EXPECT_EQ(cells.fills().size(), 3u);
}

TEST(Text, LongTextsAreSentInSeveralBatches) {
    const std::string long_text(400, 'M');
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_text_with_case(canvas, 0, 0, long_text, Color::argb(0xFFFFFFFF), 1, true));
    EXPECT_GT(canvas.calls(), 1u);
    RecordingCanvas cells;
    ASSERT_TRUE(draw_text_cell_by_cell(cells, 0, 0, long_text, Color::argb(0xFFFFFFFF), 1, true));
    // A cell lost or drawn twice where one batch ends and the next begins would show here.
    EXPECT_EQ(filled(canvas), filled(cells));
}

// A text far longer than any canvas is wide draws its first
// max_drawn_characters characters alone.
TEST(Text, DrawingStopsAfterTheMostCharactersOneCallDraws) {
    ASSERT_EQ(max_drawn_characters, 4096u);
    std::string long_text;
    // One-byte and two-byte characters take turns, so a limit counted in bytes would cut at
    // another place than one counted in characters.
    for (std::size_t i = 0; i < 64 * 1024; ++i) long_text += i % 2 == 0 ? "M" : "\xC3\xA9";
    // 2048 pairs of 3 bytes are 6144 bytes, and the cut falls between two characters.
    const std::string shown = long_text.substr(0, 2048 * 3);  // 4096 characters
    for (bool cell_by_cell : {false, true}) {
        RecordingCanvas canvas;
        const Color white = Color::argb(0xFFFFFFFF);
        ASSERT_TRUE(cell_by_cell ? draw_text_cell_by_cell(canvas, 0, 0, long_text, white, 1, false)
                                 : draw_text_with_case(canvas, 0, 0, long_text, white, 1, false));
        ASSERT_EQ(canvas.texts().size(), 1u);
        EXPECT_EQ(canvas.texts()[0].text, shown);
        // M lights 17 cells, the substitute of é fewer: no fill lies past
        // the 4096th advance.
        EXPECT_LE(canvas.fills().size(), 4096u * 17);
        // The last character drawn starts at 4095 x 6 = 24570 and its five columns end at 24574,
        // inside 4096 x 6 = 24576.
        for (const auto& fill : canvas.fills()) EXPECT_LT(fill.rect.x, 4096 * 6);
    }
    RecordingCanvas tracked;
    ASSERT_TRUE(draw_tracked_text(tracked, 0, 0, long_text, Color::argb(0xFFFFFFFF), 1, 0));
    // Tracked text is logged one character at a time, so here the limit shows as the number of
    // texts.
    EXPECT_EQ(tracked.texts().size(), 4096u);
}

TEST(Text, TrackedTextMovesByTheAdvancePlusTheTracking) {
    RecordingCanvas canvas;
    // The step is 6 x 2 - 3 = 9, giving 10, 19 and 28. The last two bytes are drawn together as
    // one character.
    ASSERT_TRUE(draw_tracked_text(canvas, 10, 20, "ab\xC3\xA9", Color::argb(0xFF00FF00), 2, -3));
    EXPECT_EQ(canvas.log_text(),
              "text 10,20 s2 0xFF00FF00 \"A\"\n"
              "text 19,20 s2 0xFF00FF00 \"B\"\n"
              "text 28,20 s2 0xFF00FF00 \"\xC3\xA9\"\n");
    canvas.clear_log();
    // Scale 0 is drawn as 1, so the step is 6 + 4 = 10 and the B lands at 20.
    ASSERT_TRUE(draw_tracked_text(canvas, 10, 20, "ab", Color::argb(0xFF00FF00), 0, 4));
    EXPECT_EQ(canvas.lines_starting("text 20,20").size(), 1u);
}

TEST(Text, AdditiveTextDrawsHalosThenTheTextAndRestoresTheBlendMode) {
    RecordingCanvas canvas;
    canvas.set_blend_mode(canvas::BlendMode::blend);
    // Takes the setup's own blend line out of the log, so the log below starts with what the
    // drawing did.
    canvas.clear_log();
    // Offsets are in pixels and are not multiplied by the scale: at scale 2, {1, 0} moves 50 to
    // 51.
    const std::pair<std::int32_t, std::int32_t> halo[] = {{1, 0}, {-1, 2}};
    ASSERT_TRUE(draw_additive_text(canvas, 50, 60, "ace", Color::argb(0xFFFFFFFF), 2, halo, Color::argb(0x40102030)));
    // The halos are drawn in the order given and the text last, so it lies on top of them; then
    // the mode found at the start is put back.
    EXPECT_EQ(canvas.log_text(),
              "blend add\n"
              "text 51,60 s2 0x40102030 \"ACE\"\n"
              "text 49,62 s2 0x40102030 \"ACE\"\n"
              "text 50,60 s2 0xFFFFFFFF \"ACE\"\n"
              "blend blend\n");
    for (const auto& t : canvas.texts()) EXPECT_EQ(t.blend, canvas::BlendMode::add);

    canvas.clear_log();
    ASSERT_TRUE(draw_additive_text(canvas, 50, 60, "x", Color::argb(0xFFFFFFFF), 1, {}, Color::argb(0)));
    EXPECT_EQ(canvas.lines_starting("text").size(), 1u);
}

TEST(Text, AdditiveTextRestoresTheBlendModeWhenADrawFails) {
    RecordingCanvas canvas;
    // Another mode than in the test above, so code that put back a fixed mode and not the one it
    // found would fail one of the two.
    canvas.set_blend_mode(canvas::BlendMode::none);
    canvas.clear_log();
    canvas.fail_call(0, "lost device");
    const std::pair<std::int32_t, std::int32_t> halo[] = {{1, 1}};
    EXPECT_EQ(draw_additive_text(canvas, 0, 0, "a", Color::argb(0xFFFFFFFF), 1, halo, Color::argb(0xFF000000)).error(),
              "lost device");
    EXPECT_EQ(canvas.blend_mode(), canvas::BlendMode::none);
    // The failed halo left its line in the log, and that single line shows that the text itself
    // was not tried afterwards.
    EXPECT_EQ(canvas.lines_starting("text").size(), 1u);
}

TEST(Text, Width) {
    struct Case {
        std::string text;
        std::int32_t scale;
        std::int32_t width;
    };
    // The width is characters x 6 x scale, less one scale for the gap after the last: AB at 1 is
    // 12 - 1 = 11, and an empty text is -1. A scale of 0 gives 0 and a negative one can give a
    // negative width. In the last two rows the result does not fit in 32 bits and is held at the
    // nearest limit.
    const Case cases[] = {
        {"AB", 1, 11},
        {"", 1, -1},
        {"", 3, -3},
        {"anything", 0, 0},
        {"A", 2, 10},
        {"\xC3\xA9\xE3\x80\x80", 1, 11},  // two characters, four bytes
        {"AB", -1, -11},
        // 358,000,000 characters would wrap in 32 bits; the width saturates.
        {std::string(358'000'000 / 1000, 'x'), 1000 * 1000, 2'147'483'647},
        {"A", -2'147'483'647 - 1, -2'147'483'647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(text_width(c.text, c.scale), c.width) << c.text.size() << " " << c.scale;
    // 358,000,000 x 6 - 1 is 2,147,999,999, just past the upper limit.
    EXPECT_EQ(text_width_of_count(358'000'000, 1), 2'147'483'647);
    // Cut to 32 bits this count would be 0, so it has to be multiplied at full width before the
    // result is held at the lower limit.
    EXPECT_EQ(text_width_of_count(std::size_t{1} << 40, -1), -2'147'483'647 - 1);
    // The largest count that fits at scale 1: 2,147,483,646 - 1. One more character would give
    // 2,147,483,651.
    EXPECT_EQ(text_width_of_count(357'913'941, 1), 2'147'483'645);
}

}  // namespace
}  // namespace zorv_client::text
