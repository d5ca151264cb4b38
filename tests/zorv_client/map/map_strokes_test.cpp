// The map's pens, halos and corner brackets at each render target.
#include "zorv_client/map/map_strokes.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "map_fixtures.hpp"
#include "zorv_client/common/counted_canvas.hpp"

namespace zorv_client::map {
namespace {

using recording_canvas::RecordingCanvas;
using Log = std::vector<std::string>;

// The pen is 1, 2, 2 and 3 pixels wide for targets 0 to 3. Copies run row by row, x fastest, with
// shifts of -1 to 0 for the 2-pixel pen and -1 to 1 for the 3-pixel pen. The colour is set once,
// before the first copy, and keeps its alpha of 0x80.
TEST(MapStroke, PenGrowsWithTheRenderTarget) {
    const Log expected[] = {
        {"color 0x80112233", "line 10,20 30,40"},
        {"color 0x80112233", "line 9,19 29,39", "line 10,19 30,39", "line 9,20 29,40", "line 10,20 30,40"},
        {"color 0x80112233", "line 9,19 29,39", "line 10,19 30,39", "line 9,20 29,40", "line 10,20 30,40"},
        {"color 0x80112233", "line 9,19 29,39", "line 10,19 30,39", "line 11,19 31,39", "line 9,20 29,40",
         "line 10,20 30,40", "line 11,20 31,40", "line 9,21 29,41", "line 10,21 30,41", "line 11,21 31,41"},
    };
    for (std::uint8_t target = 0; target < 4; ++target) {
        RecordingCanvas canvas(fixtures::target_sizes[target]);
        ASSERT_TRUE(draw_map_line_with_stroke(canvas, LayoutContext{target}, {10, 20}, {30, 40},
                                              Color::argb(0x80112233)));
        EXPECT_EQ(canvas.log(), expected[target]) << "target " << int(target);
    }
    // An index past the table draws like 640x480.
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_map_line_with_stroke(canvas, LayoutContext{7}, {10, 20}, {30, 40}, Color::argb(0x80112233)));
    EXPECT_EQ(canvas.log(), expected[0]);
}

// The alpha of 0x10 is replaced by 0xFF, unlike the single line's, which is kept. The polyline is
// closed by repeating its first point as the fifth.
TEST(MapStroke, PolylineIsOpaqueAndDrawnPerPenOffset) {
    const ClosedPolyline square{{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}};
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_map_polyline_with_stroke(canvas, LayoutContext{0}, square, Color::argb(0x10FF0000)));
    EXPECT_EQ(canvas.log(), (Log{"color 0xFFFF0000", "lines 0,0 4,0 4,4 0,4 0,0"}));

    // Same square with the 2 x 2 pen: four whole polylines, shifted in the same order as the
    // copies of a single line.
    RecordingCanvas wide({1024, 768});
    ASSERT_TRUE(draw_map_polyline_with_stroke(wide, LayoutContext{1}, square, Color::argb(0x10FF0000)));
    EXPECT_EQ(wide.log(), (Log{"color 0xFFFF0000", "lines -1,-1 3,-1 3,3 -1,3 -1,-1", "lines 0,-1 4,-1 4,3 0,3 0,-1",
                               "lines -1,0 3,0 3,4 -1,4 -1,0", "lines 0,0 4,0 4,4 0,4 0,0"}));
}

// The halo is a set of shifted copies without the unshifted one, so the line itself has to be
// drawn separately. No colour is passed here; the log shows the one the function uses.
TEST(MapHalo, LineShiftsLeftRightUpDownByOneToTextScale) {
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_offset_line(canvas, LayoutContext{0}, {10, 20}, {30, 40}));
    EXPECT_EQ(canvas.log(), (Log{"color 0xD20C1418", "line 9,20 29,40", "line 11,20 31,40", "line 10,19 30,39",
                                 "line 10,21 30,41"}));

    // Four directions times a reach of 1, 2, 2 and 3 pixels.
    const std::size_t lines_by_target[] = {4, 8, 8, 12};
    for (std::uint8_t target = 0; target < 4; ++target) {
        RecordingCanvas c(fixtures::target_sizes[target]);
        ASSERT_TRUE(draw_offset_line(c, LayoutContext{target}, {10, 20}, {30, 40}));
        EXPECT_EQ(c.lines_starting("line ").size(), lines_by_target[target]) << int(target);
    }

    // With a reach of 3, one direction is finished, nearest copy first, before the next begins: x
    // goes 9, 8, 7 on the left, then 11, 12, 13 on the right.
    RecordingCanvas big({1920, 1440});
    ASSERT_TRUE(draw_offset_line(big, LayoutContext{3}, {10, 20}, {30, 40}));
    EXPECT_EQ(big.lines_starting("line "),
              (Log{"line 9,20 29,40", "line 8,20 28,40", "line 7,20 27,40", "line 11,20 31,40", "line 12,20 32,40",
                   "line 13,20 33,40", "line 10,19 30,39", "line 10,18 30,38", "line 10,17 30,37",
                   "line 10,21 30,41", "line 10,22 30,42", "line 10,23 30,43"}));
}

// A stroke or a halo reaches the canvas as one call of all its copies (a
// canvas that draws them itself takes them at once); the log of a canvas
// without a batch of its own is a call per copy, as drawn.
TEST(MapStroke, StrokesAndHalosAreOneCallEach) {
    const ClosedPolyline diamond{{{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}}};
    // For each target, the copies of a pen stroke and then those of a halo: 9 and 12 at 1920x1440,
    // which makes 21 log lines per shape.
    const std::size_t copies_by_target[][2] = {{1, 4}, {4, 8}, {4, 8}, {9, 12}};
    for (std::uint8_t target = 0; target < 4; ++target) {
        SCOPED_TRACE(int(target));
        RecordingCanvas canvas(fixtures::target_sizes[target]);
        // The counter sits between the drawing code and the recorder, so it sees the batched calls
        // while the recorder's log shows the copies they contain.
        canvas::CountedCanvas counted(canvas);
        const LayoutContext layout{target};
        ASSERT_TRUE(draw_map_polyline_with_stroke(counted, layout, diamond, Color::argb(0xFF7E878C)));
        EXPECT_EQ(counted.calls(), 1u);
        ASSERT_TRUE(draw_offset_polyline(counted, layout, diamond, Color::argb(0xD20C1418)));
        ASSERT_TRUE(draw_map_line_with_stroke(counted, layout, {1, 2}, {3, 9}, Color::argb(0xFF7E878C)));
        ASSERT_TRUE(draw_offset_line(counted, layout, {1, 2}, {3, 9}));
        // The count is cumulative: two polyline calls and two line calls, whatever the pen width.
        EXPECT_EQ(counted.calls(), 4u);
        // The space after the word matters: "line " does not match the "lines " entries, so the
        // two kinds are counted apart.
        EXPECT_EQ(canvas.lines_starting("lines ").size(), copies_by_target[target][0] + copies_by_target[target][1]);
        EXPECT_EQ(canvas.lines_starting("line ").size(), copies_by_target[target][0] + copies_by_target[target][1]);
    }
}

// The halo passes the colour on with its alpha of 0xA0, where the pen version of the polyline
// would make it opaque.
TEST(MapHalo, PolylineKeepsTheColourAlpha) {
    const ClosedPolyline diamond{{{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}}};
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_offset_polyline(canvas, LayoutContext{0}, diamond, Color::argb(0xA0BCC6CA)));
    EXPECT_EQ(canvas.log(), (Log{"color 0xA0BCC6CA", "lines 4,0 9,5 4,10 -1,5 4,0", "lines 6,0 11,5 6,10 1,5 6,0",
                                 "lines 5,-1 10,4 5,9 0,4 5,-1", "lines 5,1 10,6 5,11 0,6 5,1"}));
}

// Sizes halve downward, 29 / 2 = 14 and 23 / 2 = 11, which puts the top-left corner at (86, 89).
// The corners go clockwise from there, the horizontal arm before the vertical one. Every arm is a
// stroke that sets its own colour, hence eight colour lines.
TEST(MapBrackets, FourCornersPointingInward) {
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_map_corner_brackets(canvas, LayoutContext{0}, {100, 100}, 29, 23, 5, Color::argb(0xFFEDF3E8)));
    // hw 14, hh 11, arms 5.
    EXPECT_EQ(canvas.lines_starting("line "),
              (Log{"line 86,89 91,89", "line 86,89 86,94", "line 114,89 109,89", "line 114,89 114,94",
                   "line 114,111 109,111", "line 114,111 114,106", "line 86,111 91,111", "line 86,111 86,106"}));
    EXPECT_EQ(canvas.lines_starting("color ").size(), 8u);
}

// Halving comes before scaling: 29 / 2 = 14, times 3 is 42. Scaling first would give 87 / 2 = 43
// and move the corners by a pixel.
TEST(MapBrackets, ScaledFrom640x480Units) {
    // At 1920x1440: hw 42, hh 33, arms 15; each arm drawn with the 3x3 pen.
    RecordingCanvas canvas({1920, 1440});
    ASSERT_TRUE(draw_map_corner_brackets(canvas, LayoutContext{3}, {960, 720}, 29, 23, 5, Color::argb(0xFFEDF3E8)));
    const auto lines = canvas.lines_starting("line ");
    // Eight arms of nine copies. The unshifted copy is the fifth of its nine, so arm n, counted
    // from 0, has it at index 9n + 4: 4, 13, 22 and, for the last arm, 67.
    ASSERT_EQ(lines.size(), 72u);
    EXPECT_EQ(lines[4], "line 918,687 933,687");    // top-left, across, unshifted
    EXPECT_EQ(lines[13], "line 918,687 918,702");   // top-left, down
    EXPECT_EQ(lines[22], "line 1002,687 987,687");  // top-right, across
    EXPECT_EQ(lines[67], "line 918,753 918,738");   // bottom-left, up
}

TEST(MapBrackets, LargeSizesDoNotWrapAt1920) {
    // 32,767 units x 1920 / 640 = 98,301.5: far past 16 bits, rounded down.
    RecordingCanvas canvas({1920, 1440});
    // The arm length scales to 65,535 x 3 = 196,605 and is not limited to the box, so the first
    // arm ends at -98,301 + 196,605 = 98,304, past the opposite corner.
    ASSERT_TRUE(draw_map_corner_brackets(canvas, LayoutContext{3}, {0, 0}, 65535, 65535, 65535,
                                         Color::argb(0xFFFFFFFF)));
    EXPECT_EQ(canvas.lines_starting("line ")[4], "line -98301,-98301 98304,-98301");
    EXPECT_EQ(canvas.lines_starting("line ")[13], "line -98301,-98301 -98301,98304");
}

// The start lies outside the canvas range of -2^30 to 2^30 - 1 on both axes, while the end sits
// exactly on its limits, so that the pen's shifts alone push it over.
TEST(MapStroke, CoordinatesClampToTheCanvasRange) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    RecordingCanvas canvas({1920, 1440});
    ASSERT_TRUE(draw_map_line_with_stroke(canvas, LayoutContext{3}, {hi, lo}, {1'073'741'823, -1'073'741'824},
                                          Color::argb(0xFFFFFFFF)));
    const auto lines = canvas.lines_starting("line ");
    ASSERT_EQ(lines.size(), 9u);
    // Shift (-1, -1). The start x still reads 1,073,741,823, which shows that the shift is applied
    // before clamping; the other order would give one less. The start y must not wrap when 1 is
    // taken from the lowest 32-bit value.
    EXPECT_EQ(lines[0], "line 1073741823,-1073741824 1073741822,-1073741824");
    // Shift (1, 1): now the end x is held at the upper limit, while the end y moves inward by one.
    EXPECT_EQ(lines[8], "line 1073741823,-1073741824 1073741823,-1073741823");
}

TEST(MapStroke, FirstFailureEndsTheDrawing) {
    RecordingCanvas canvas({1920, 1440});
    // Draw calls are counted from 0 and setting the colour is not counted. The refused call is
    // logged too, so failing call 3 leaves four lines out of the nine.
    canvas.fail_call(3, "line refused");
    const auto drawn = draw_map_line_with_stroke(canvas, LayoutContext{3}, {0, 0}, {5, 5}, Color::argb(0xFFFFFFFF));
    ASSERT_FALSE(drawn);
    // The canvas's own message reaches the caller unchanged.
    EXPECT_EQ(drawn.error(), "line refused");
    EXPECT_EQ(canvas.lines_starting("line ").size(), 4u);

    // With the 1-pixel pen an arm is a single call, so call 2 is the first arm of the second
    // corner; the five arms after it are not drawn.
    RecordingCanvas brackets;
    brackets.fail_call(2);
    ASSERT_FALSE(draw_map_corner_brackets(brackets, LayoutContext{0}, {50, 50}, 15, 11, 3, Color::argb(0xFFFFFFFF)));
    EXPECT_EQ(brackets.lines_starting("line ").size(), 3u);

    // The second of the four halo copies is refused. The shape is irrelevant here, since the
    // copies are issued whatever the points are.
    RecordingCanvas halo;
    halo.fail_call(1);
    const ClosedPolyline p{};
    ASSERT_FALSE(draw_offset_polyline(halo, LayoutContext{0}, p, Color::argb(0xFFFFFFFF)));
    EXPECT_EQ(halo.lines_starting("lines ").size(), 2u);
}

}  // namespace
}  // namespace zorv_client::map
