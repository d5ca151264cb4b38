// The gate block model: heights, the layout rules and the drawing of each
// kind, as draw-call logs of the recording canvas.
#include "zorv_client/gates/gate_blocks.hpp"

#include <gtest/gtest.h>

#include "tools/recording_canvas/recording_canvas.hpp"

namespace zorv_client::gate_ui {
namespace {

using canvas::Rect;
using recording_canvas::RecordingCanvas;

// Checks the path from a list of blocks to pixels in its separate steps: metrics for a render
// target, block heights, stacking into outer and inner rectangles, and drawing. Layout results are
// compared as rectangles, drawing results as the recorded calls in order. Drawing needs the
// layouts computed from the same blocks and metrics. Expected numbers rest on the 640 by 480
// metrics: a character is 5 pixels wide and advances 6, so n characters measure 6n - 1, a text
// line takes 9, and content starts 24 pixels in and 20 down.
const GateMetrics m640 = GateMetrics::at(layout::LayoutContext{0});
// Drawing takes the time as an argument, and at this instant the moving activity bar is at the
// start of its run.
const WallTime epoch{};

// Prints alpha first although the colour is built red, green, blue, alpha: Color{1, 2, 3, 255}
// becomes 0xFF010203.
std::string color_text(canvas::Color c) { return recording_canvas::to_string(c); }

// The texts drawn, as "x,y COLOUR TEXT".
std::vector<std::string> texts_of(const RecordingCanvas& canvas) {
    // Fills, outlines and the text scale are left out here, so tests that care about those compare
    // the full log instead.
    std::vector<std::string> out;
    for (const auto& t : canvas.texts()) {
        out.push_back(std::to_string(t.x) + "," + std::to_string(t.y) + " " + color_text(t.color) + " " + t.text);
    }
    return out;
}

TEST(GateMetricsTable, ValuesFollowTheRenderTarget) {
    // Index 3 is the 1920 by 1440 target, where pixel measures are three times the 640 ones: the
    // field box sits 13 * 3 = 39 below the block's top, and the marker 16 * 3 = 48 to the left.
    GateMetrics m1920 = GateMetrics::at(layout::LayoutContext{3});
    EXPECT_EQ(m640.line_height, 9);
    EXPECT_EQ(m640.field_block_height, 31);
    EXPECT_EQ(m640.panel_width, 400);
    EXPECT_EQ(m1920.text_scale, 3);
    EXPECT_EQ(m1920.large_scale, 6);
    EXPECT_EQ(m1920.field_box_offset, 39);
    EXPECT_EQ(m1920.marker_offset, -48);
    EXPECT_EQ(m1920.screen_height, 1440);
    // An index past the table reads the 640 by 480 column.
    EXPECT_EQ(GateMetrics::at(layout::LayoutContext{9}).panel_width, 400);
}

TEST(GateBlockHeights, TextBlocksCountWrappedLines) {
    struct Case {
        const char* name;
        GateBlock block;
        std::int32_t height;
    };
    const std::string full_line(58, 'x');  // 58 characters fit 352 pixels; 59 do not
    // Heights are those used for stacking, not what is painted: a progress block takes 8 while its
    // bar is 4 high, and a step takes none. Empty text still holds a line, but white space alone
    // wraps to nothing. With its mark the full-line status would be 60 characters and wrap, yet it
    // counts as one line. A notice reserves its chip line even without chips.
    const Case cases[] = {
        {"step", Step{1, 2}, 0},
        {"title", Title{"T"}, 10},
        {"heading", Heading{"H"}, 20},
        {"caption", Caption{"C"}, 9},
        {"empty dim text takes one line", Dim{""}, 9},
        {"white space only takes nothing", Body{"   "}, 0},
        {"one full line", Body{full_line}, 9},
        {"one character more wraps", Muted{full_line + "x"}, 18},
        {"a status is counted without its mark", Status{StatusTone::Met, full_line}, 9},
        {"field", Field{}, 31},
        {"buttons", Secondary{false, "S"}, 22},
        {"notice: text, a line of chips and a gap", Notice{"n", {}}, 9 + 9 + 12},
        {"bars", Progress{5, "P"}, 8},
        {"section", Section{}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the metrics are passed, so wrapping uses the standard inner width of 400 - 2 * 24 =
        // 352, whatever panel the block is later placed in.
        EXPECT_EQ(block_height(c.block, m640), c.height);
    }
    // A link counts its text upper-cased: the same here, but the rule is the
    // upper-case wrap.
    EXPECT_EQ(text_block_height("abc", false, m640), 9);
}

// Puts the special cases side by side: a step after a title, two fields in a row, a button before
// a link, and a link that is focused but disabled. The fields' three flags are masked, focused and
// error, in that order.
std::vector<GateBlock> sample_blocks() {
    return {Title{"Skarnveil"}, Step{1, 2},        Heading{"Reset"},
            Field{"a", std::nullopt, "EMAIL", 0, false, true, false},
            Field{"b", std::nullopt, "CODE", 0, false, false, false},
            Primary{false, true, "GO"},
            Link{true, false, "Disabled link"},
            Section{std::nullopt, "ENTER  GO", "B", true}};
}

TEST(GateLayout, BlocksStackWithTheirGapsInsideThePanel) {
    auto blocks = sample_blocks();
    // The rectangle is the one centring gives these blocks: 195 of content plus 20 above and below
    // is 235, and (480 - 235) / 2 is 122. The usual gap is 12, as from the title's end at 152 to
    // the heading at 164; the second field and the link follow at 6.
    auto layouts = block_layout_in(Rect{120, 122, 400, 235}, blocks, m640);
    const std::vector<GateBlockLayout> expected = {
        {{144, 142, 352, 10}, {144, 142, 352, 10}, false},
        // The step has no height and sits on the title's line.
        {{144, 142, 352, 1}, {144, 142, 352, 1}, false},
        {{144, 164, 352, 20}, {144, 164, 352, 20}, false},
        // Fields: the box lies below the label line; a field after a field
        // follows at the tight gap.
        {{144, 196, 352, 31}, {144, 209, 352, 18}, true},
        {{144, 233, 352, 31}, {144, 246, 352, 18}, false},
        {{144, 276, 352, 22}, {144, 276, 352, 22}, false},
        // A disabled link is never marked as focused.
        {{144, 304, 352, 9}, {144, 304, 352, 9}, false},
        {{144, 325, 352, 12}, {144, 325, 352, 12}, false},
    };
    EXPECT_EQ(layouts, expected);
}

TEST(GateLayout, OverfullPanelsTightenEveryGapAndSqueezeBlocksPastTheBottom) {
    auto blocks = sample_blocks();
    // The content cannot fit into 100, so gaps of 12 drop to 6: 20 + 10 + 6 = 36 for the heading.
    auto layouts = block_layout_in(Rect{0, 0, 400, 100}, blocks, m640);
    ASSERT_EQ(layouts.size(), blocks.size());
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;
    for (const auto& l : layouts) rows.push_back({l.outer.y, l.outer.h});
    // Positions advance by natural heights even when a block is squeezed: the second field starts
    // at 99, is cut to the 1 pixel left above the bottom, and the button still starts at 99 + 31 +
    // 6 = 136. Blocks wholly below the panel keep a height of 1, never zero or less.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {
        {20, 10}, {20, 1}, {36, 20}, {62, 31}, {99, 1}, {136, 1}, {164, 1}, {179, 1}};
    EXPECT_EQ(rows, expected);
}

TEST(GateLayout, ButtonAndLinkRunsUseTheTightGap) {
    struct Case {
        const char* name;
        GateBlock first;
        GateBlock second;
        std::int32_t gap;
    };
    // The gap depends on the pair of kinds: two primaries stay 12 apart, while a primary beside a
    // secondary gets 6 in either order. A link is tight after a button or another link, but not
    // after body text.
    const Case cases[] = {
        {"primary then secondary", Primary{}, Secondary{}, 6},
        {"primary then link", Primary{}, Link{}, 6},
        {"primary then primary", Primary{}, Primary{}, 12},
        {"secondary then primary", Secondary{}, Primary{}, 6},
        {"link then link", Link{false, true, "x"}, Link{false, true, "y"}, 6},
        {"field then field", Field{}, Field{}, 6},
        {"field then primary", Field{}, Primary{}, 12},
        {"body then link", Body{"x"}, Link{}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GateBlock> blocks = {c.first, c.second};
        auto layouts = block_layout_in(Rect{0, 0, 400, 480}, blocks, m640);
        // Subtracts the first block's natural height, which equals its laid-out height because a
        // panel of 480 leaves room for both.
        EXPECT_EQ(layouts[1].outer.y - layouts[0].outer.y - block_height(c.first, m640), c.gap);
    }
}

// ------------------------------------------------------------ drawing

// Draws one block at a panel of the given width and returns its texts.
std::vector<std::string> draw_one(const GateBlock& block, std::int32_t panel_width = 400, WallTime now = epoch) {
    // The panel starts at 0,0, so expected positions are plain insets: x 24 and y 20. A narrower
    // panel shrinks the text box by the same amount, as 90 - 48 = 42.
    RecordingCanvas canvas;
    std::vector<GateBlock> blocks = {block};
    auto layouts = block_layout_in(Rect{0, 0, panel_width, 200}, blocks, m640);
    EXPECT_TRUE(draw_blocks_into(canvas, blocks, layouts, m640, now));
    return texts_of(canvas);
}

// Written as the log prints colours, so they can be joined straight into expected lines.
const std::string light = "0xFFDCE7EF";
const std::string green = "0xFF9BE07A";
const std::string label = "0xFF5C7183";
const std::string accent = "0xFF7EC8E3";

TEST(GateFieldDrawing, LongValuesShowAWindowAroundTheCaretOrTheirEnd) {
    // At 640 by 480 the box is 352 wide; the field text starts at x 24 + 8
    // and y 20 + 13 + (18 - 7) / 2.
    const std::string forty(40, 'p');
    struct Case {
        const char* name;
        Field field;
        std::int32_t panel_width;
        std::string shown;
        std::optional<std::int32_t> caret_column;
    };
    // The first two values are cut by a limit of 32 characters, not by the box, which has room for
    // (352 - 16 - 5) / 6 = 55; the dots count towards it, 3 + 29. A focused window of three puts
    // caret 5 in its last column: it starts at 5 - 2 = 3 and shows "def". With the caret at the
    // very end, the window starts at 40 - 32 = 8 and the caret stands one column past the last
    // asterisk.
    const Case cases[] = {
        {"masked, focused, caret at the end: 32 asterisks ending at the caret",
         Field{forty, std::nullopt, "PASSWORD", 40, true, true, false}, 400, std::string(32, '*'), 32},
        {"masked, not focused: dots and the last 29", Field{forty, std::nullopt, "PASSWORD", 0, true, false, false}, 400,
         "..." + std::string(29, '*'), std::nullopt},
        {"short value whole, caret capped at its length", Field{"abc", std::nullopt, "E", 9, false, true, false}, 400,
         "abc", 3},
        // Panel 90: box 42, room 42 - 16 - 5 = 21, three characters visible.
        {"focused window follows the caret", Field{"abcdefghij", std::nullopt, "E", 5, false, true, false}, 90, "def",
         2},
        {"focused window at the start", Field{"abcdefghij", std::nullopt, "E", 1, false, true, false}, 90, "abc", 1},
        // Panel 85: box 37, room 21: three visible, fewer than four, so no dots.
        {"unfocused, fewer than four visible: the last ones", Field{"abcdef", std::nullopt, "E", 0, false, false, false},
         85, "def", std::nullopt},
        {"multi-byte characters are cut whole", Field{"\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB", std::nullopt, "E", 0, false, false, false},
         85, "\xC3\xA8\xC3\xAA\xC3\xAB", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto texts = draw_one(c.field, c.panel_width);
        ASSERT_GE(texts.size(), 2u);
        // Index 0 is the label, so the value comes second; a focused field adds its caret and then
        // the marker.
        EXPECT_EQ(texts[1], "32,38 " + light + " " + c.shown);
        // Cases without a column are unfocused fields, which have no caret position to compare.
        if (c.caret_column) {
            ASSERT_GE(texts.size(), 3u);
            EXPECT_EQ(texts[2], std::to_string(32 + 6 * *c.caret_column) + ",38 " + green + " _");
        }
    }
}

TEST(GateFieldDrawing, NoRoomForOneCharacterDrawsNoValue) {
    // Panel 60: box 12, room 12 - 16 < 6.
    auto texts = draw_one(Field{"abc", std::nullopt, "E", 2, false, true, false}, 60);
    // The caret still appears, at the place where the value would start, so a focused field
    // remains recognisable. The marker hangs 16 pixels left of the block.
    EXPECT_EQ(texts, (std::vector<std::string>{"24,20 " + label + " E", "32,38 " + green + " _",
                                               "8,38 " + accent + " \xE2\x96\xB8"}));
}

TEST(GateFieldDrawing, LabelStatusBoxAndMarker) {
    RecordingCanvas canvas;
    std::vector<GateBlock> blocks = {
        Field{"ace", std::string("\xE2\x9C\x93 AVAILABLE"), "callsign", 3, false, true, false}};
    // Width is counted in characters, not bytes: the status has 11 characters, 65 pixels, and
    // starts at 376 - 65 = 311 although its check mark takes three bytes. The focus ring is a
    // second outline one pixel outside the box, hence 354 by 20 around 352 by 18.
    auto layouts = block_layout_in(Rect{0, 0, 400, 200}, blocks, m640);
    ASSERT_TRUE(draw_blocks_into(canvas, blocks, layouts, m640, epoch));
    // The status is upper-cased, right-aligned and green only for the exact text.
    EXPECT_EQ(canvas.log_text(),
              "text 24,20 s1 " + label + " \"CALLSIGN\"\n"
              "text 311,20 s1 " + green + " \"\xE2\x9C\x93 AVAILABLE\"\n"
              "color 0xFF0E141B\nfill 24,33,352,18\n"
              "color " + accent + "\nrect 24,33,352,18\n"
              "text 32,38 s1 " + light + " \"ace\"\n"
              "text 50,38 s1 " + green + " \"_\"\n"
              "color " + accent + "\nrect 23,32,354,20\n"
              "text 8,38 s1 " + accent + " \"\xE2\x96\xB8\"\n");

    auto texts = draw_one(Field{"x", std::string("SHOW (F2)"), "P", 0, true, false, true});
    EXPECT_EQ(texts[1], "323,20 " + label + " SHOW (F2)");
    texts = draw_one(Field{"x", std::string("\xE2\x9C\x93 available"), "P", 0, false, false, false});
    // Both spellings look the same once upper-cased, but the colour is chosen from the text as
    // given, so this one stays in the label colour.
    EXPECT_EQ(texts[1], "311,20 " + label + " \xE2\x9C\x93 AVAILABLE");
}

TEST(GateFieldDrawing, BoxOutlineShowsErrorFocusOrIdle) {
    struct Case {
        bool focused;
        bool error;
        std::string outline;
    };
    // An error outranks focus, so a focused field with an error is outlined red.
    const Case cases[] = {{true, true, "0xFFE86F5C"}, {true, false, accent}, {false, false, "0xFF223040"}};
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        std::vector<GateBlock> blocks = {Field{"", std::nullopt, "E", 0, false, c.focused, c.error}};
        auto layouts = block_layout_in(Rect{0, 0, 400, 200}, blocks, m640);
        ASSERT_TRUE(draw_blocks_into(canvas, blocks, layouts, m640, epoch));
        auto colors = canvas.lines_starting("color");
        ASSERT_GE(colors.size(), 2u);
        // The first colour fills the box and the second draws its outline, so the index depends on
        // that order.
        EXPECT_EQ(colors[1], "color " + c.outline);
    }
}

TEST(GateBlockDrawing, ButtonsLinksStepsAndTexts) {
    struct Case {
        const char* name;
        GateBlock block;
        std::vector<std::string> texts;
    };
    // "GO" is 11 wide, so it starts at 24 + (352 - 11) / 2 = 194. The 70-letter label is 419 wide
    // and centring would push it out to the left, so its start is held at the button's edge. The
    // step sits 10 above the first line and is right-aligned: 11 characters are 65 pixels, giving
    // 311. Captions and buttons are upper-cased; links, headings, statuses and warnings are not.
    const Case cases[] = {
        // Centred: (352 - width) / 2 from x 24; y 20 + (22 - 7) / 2.
        {"enabled primary", Primary{false, true, "go"}, {"194,27 0xFF080B0F GO"}},
        {"disabled primary", Primary{false, false, "go"}, {"194,27 " + label + " GO"}},
        {"secondary", Secondary{false, "back"}, {"188,27 " + light + " BACK"}},
        {"a label wider than the button starts at its left edge",
         Primary{false, true, std::string(70, 'w')}, {"24,27 0xFF080B0F " + std::string(70, 'W')}},
        {"link keeps its case", Link{false, true, "Sign in"}, {"24,20 " + label + " Sign in"}},
        {"disabled link is dim", Link{false, false, "Sign in"}, {"24,20 0xFF46596B Sign in"}},
        {"step not yet at the end", Step{1, 2}, {"311,10 " + label + " STEP 1 OF 2"}},
        {"last step", Step{2, 2}, {"311,10 " + accent + " STEP 2 OF 2"}},
        {"caption", Caption{"note"}, {"24,20 " + label + " NOTE"}},
        {"warning wraps", Warning{std::string(58, 'a') + " bb"}, {"24,20 0xFFE8B84B " + std::string(58, 'a'),
                                                                  "24,29 0xFFE8B84B bb"}},
        {"met status gets its mark", Status{StatusTone::Met, "8+ characters"},
         {"24,20 " + green + " \xE2\x9C\x93 8+ characters"}},
        {"problem status", Status{StatusTone::Problem, "taken"}, {"24,20 0xFFE86F5C taken"}},
        {"heading at the large scale", Heading{"Sign in"}, {"24,20 " + light + " Sign in"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(draw_one(c.block), c.texts);
    }
}

TEST(GateBlockDrawing, TitleIsTrackedAtTheLargeScale) {
    RecordingCanvas canvas;
    // Extra spacing between letters means the title is drawn one character per call, so the log
    // holds two texts and not "AB". The second starts at 24 + 8 = 32.
    std::vector<GateBlock> blocks = {Title{"Ab"}};
    auto layouts = block_layout_in(Rect{0, 0, 400, 200}, blocks, m640);
    ASSERT_TRUE(draw_blocks_into(canvas, blocks, layouts, m640, epoch));
    // Each character advances 6 * 1 + 2.
    EXPECT_EQ(texts_of(canvas), (std::vector<std::string>{"24,20 " + accent + " A", "32,20 " + accent + " B"}));
}

TEST(GateBlockDrawing, NoticeWithChips) {
    RecordingCanvas canvas;
    // The chip's flag selects its colour: amber when true, dim when false. The block is 9 + 9 + 12
    // = 30 high, with the text 8 in from the left and 6 down, and the chips one line lower at 35.
    std::vector<GateBlock> blocks = {Notice{"Check your mail", {{"one", true}, {"two", false}}}};
    auto layouts = block_layout_in(Rect{0, 0, 400, 200}, blocks, m640);
    ASSERT_TRUE(draw_blocks_into(canvas, blocks, layouts, m640, epoch));
    EXPECT_EQ(canvas.log_text(),
              "color 0xFF171308\nfill 24,20,352,30\n"
              "color 0xFFE8B84B\nfill 24,20,2,30\n"
              "text 32,26 s1 0xFFF0DCA8 \"Check your mail\"\n"
              "text 32,35 s1 0xFFE8B84B \"ONE\"\n"
              // 17 (three characters' width) after the 17 pixels of "ONE".
              "text 66,35 s1 0xFF46596B \"TWO\"\n");
}

// The activity segment travels 352 + 117 = 469 pixels before it starts over, and its left end is
// held at the track's start until it has moved 117: after 200 pixels it is at 24 + 200 - 117 =
// 107. Progress fills 336 * 500 / 1000 = 168 and is capped at the track's width. In a section, the
// badge ends 11 before the hint. An empty hint measures 6 * 0 - 1 = -1, hence x 377, and the badge
// then moves to the right edge: 376 - 17 = 359.
TEST(GateBlockDrawing, BarsProgressAndSection) {
    struct Case {
        const char* name;
        GateBlock block;
        WallTime now;
        std::string log;
    };
    // 352 wide at x 24, y 20; the activity segment is 117 wide.
    const Case cases[] = {
        {"activity at the start of its run", Activity{}, epoch,
         "color 0xFF223040\nfill 24,20,352,4\ncolor " + accent + "\nfill 24,20,117,4\n"},
        {"activity 12 ms per pixel", Activity{}, epoch + std::chrono::milliseconds(12 * 200),
         "color 0xFF223040\nfill 24,20,352,4\ncolor " + accent + "\nfill 107,20,117,4\n"},
        {"activity restarts after passing the edge", Activity{}, epoch + std::chrono::milliseconds(12 * 469),
         "color 0xFF223040\nfill 24,20,352,4\ncolor " + accent + "\nfill 24,20,117,4\n"},
        // Label "P" is 5 wide: bar 352 - 5 - 11.
        {"progress half", Progress{500, "p"}, epoch,
         "text 371,20 s1 0xFF46596B \"P\"\ncolor 0xFF223040\nfill 24,21,336,4\ncolor " + green + "\nfill 24,21,168,4\n"},
        {"progress past the end is full", Progress{1001, "p"}, epoch,
         "text 371,20 s1 0xFF46596B \"P\"\ncolor 0xFF223040\nfill 24,21,336,4\ncolor " + green + "\nfill 24,21,336,4\n"},
        {"progress zero is the track only", Progress{0, "p"}, epoch,
         "text 371,20 s1 0xFF46596B \"P\"\ncolor 0xFF223040\nfill 24,21,336,4\n"},
        {"section with badge and lit hint", Section{std::string("new"), "footer", "hint", true}, epoch,
         "color 0xFF16202B\nline 24,20 376,20\ntext 24,24 s1 " + accent + " \"FOOTER\"\n"
         "text 353,24 s1 0xFF46596B \"HINT\"\ntext 325,24 s1 0xFFE86F5C \"NEW\"\n"},
        {"section with unlit hint and no hint gap", Section{std::string("new"), "f", "", false}, epoch,
         "color 0xFF16202B\nline 24,20 376,20\ntext 24,24 s1 " + accent + " \"F\"\n"
         "text 377,24 s1 0xFF2E4354 \"\"\ntext 359,24 s1 0xFFE86F5C \"NEW\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas;
        std::vector<GateBlock> blocks = {c.block};
        auto layouts = block_layout_in(Rect{0, 0, 400, 200}, blocks, m640);
        ASSERT_TRUE(draw_blocks_into(canvas, blocks, layouts, m640, c.now));
        EXPECT_EQ(canvas.log_text(), c.log);
    }
}

TEST(GateScreenDrawing, ClearsThenCentresAPanelSizedToTheBlocks) {
    RecordingCanvas canvas;
    // Without blocks the panel is just its two vertical insets, 40 high, centred at (480 - 40) / 2
    // = 220. The clear must come first, since it would wipe anything drawn before it.
    ASSERT_TRUE(draw_gate_blocks(canvas, {}, layout::LayoutContext{0}, epoch));
    EXPECT_EQ(canvas.log_text(),
              "color 0xFF080B0F\nclear\ncolor 0xFF0B0F14\nfill 120,220,400,40\ncolor 0xFF1C2733\nrect 120,220,400,40\n");

    RecordingCanvas large({1920, 1440});
    std::vector<GateBlock> blocks = {Caption{"x"}};
    // The text starts at the scaled insets: 360 + 72 = 432 across and 646 + 60 = 706 down.
    ASSERT_TRUE(draw_gate_blocks(large, blocks, layout::LayoutContext{3}, epoch));
    // 27 + 120 high, 1200 wide; the caption at the panel's inset.
    EXPECT_EQ(large.lines_starting("fill"), std::vector<std::string>{"fill 360,646,1200,147"});
    EXPECT_EQ(texts_of(large), std::vector<std::string>{"432,706 " + label + " X"});
}

TEST(GateScreenDrawing, APanelTallerThanTheScreenIsCutToIt) {
    std::vector<GateBlock> blocks(30, Body{"line"});
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_gate_blocks(canvas, blocks, layout::LayoutContext{0}, epoch));
    // Even at the tight gap the content needs 30 * 9 + 29 * 6 + 40 = 484, so the height is cut to
    // 480 and the panel starts at 0 and not above the screen.
    EXPECT_EQ(canvas.lines_starting("fill"), std::vector<std::string>{"fill 120,0,400,480"});
    // 30 lines of 9 and tight gaps of 6 from y 20.
    auto texts = canvas.texts();
    ASSERT_EQ(texts.size(), 30u);
    EXPECT_EQ(texts[1].y, 20 + 15);
    // The last line starts at 455 and ends at 464, still inside the panel, so none of the thirty
    // is squeezed.
    EXPECT_EQ(texts[29].y, 20 + 29 * 15);
}

TEST(GateScreenDrawing, ADrawingFailureStopsAtOnce) {
    std::vector<GateBlock> blocks = {Primary{true, true, "GO"}, Body{"after"}};
    RecordingCanvas canvas;
    canvas.fail_call(3, "renderer lost");  // clear, panel fill, panel outline, then the button's fill
    auto drawn = draw_gate_blocks(canvas, blocks, layout::LayoutContext{0}, epoch);
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error(), "renderer lost");
    // The button's label and the body after it would both log a text, so an empty list shows that
    // nothing more was drawn after the failed call.
    EXPECT_TRUE(canvas.texts().empty());
}

TEST(GateScreenDrawing, CasePreservingLines) {
    RecordingCanvas canvas;
    // The width of 29 is exactly five characters, without the gap after the last one, so "Hello"
    // just fits. "big world" would need 53 and breaks at the space, and lines follow 9 pixels
    // apart.
    ASSERT_TRUE(draw_case_preserving_lines(canvas, Rect{5, 7, 6 * 5 - 1, 100}, "Hello big world", canvas::Color{1, 2, 3, 255},
                                           1, m640));
    EXPECT_EQ(texts_of(canvas), (std::vector<std::string>{"5,7 0xFF010203 Hello", "5,16 0xFF010203 big",
                                                          "5,25 0xFF010203 world"}));
}

}  // namespace
}  // namespace zorv_client::gate_ui
