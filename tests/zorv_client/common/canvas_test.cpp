/*
 * Checks colour packing, the scoped blend mode, the batch calls a canvas provides by default, a
 * reusable sized texture and the wrapper that counts calls. A RecordingCanvas stands in for a real
 * one: each test makes its calls, then compares the text log, so both the calls and their order
 * are pinned. Failures are injected by call number to see where a batch stops. The last tests turn
 * to the recorder itself, since the others rest on its log, its failure injection and its stored
 * pixels.
 */
#include "zorv_client/common/canvas.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/common/counted_canvas.hpp"

namespace zorv_client::canvas {
namespace {

using recording_canvas::RecordingCanvas;

TEST(Canvas, ColoursAreWrittenAlphaRedGreenBlue) {
    // The top byte is alpha: 0xD8FFB848 splits into D8, FF, B8 and 48. Color lists red, green,
    // blue, alpha, so D8 comes last in the braces below.
    Color c = Color::argb(0xD8FFB848);
    EXPECT_EQ(c, (Color{0xFF, 0xB8, 0x48, 0xD8}));
    EXPECT_EQ(c.to_argb(), 0xD8FFB848u);
}

TEST(Canvas, BlendModeScopeRestoresThePreviousMode) {
    RecordingCanvas canvas;
    canvas.set_blend_mode(BlendMode::blend);
    {
        BlendModeScope scope(canvas, BlendMode::add);
        EXPECT_EQ(canvas.blend_mode(), BlendMode::add);
    }
    EXPECT_EQ(canvas.blend_mode(), BlendMode::blend);
    // The third line comes from the scope's destructor, which sets the old mode through the canvas
    // again.
    EXPECT_EQ(canvas.log_text(), "blend blend\nblend add\nblend blend\n");
}

// A canvas without a batch of its own takes each rectangle's colour and
// fills it, in turn, and stops at the first failure.
TEST(Canvas, ColoredRectanglesAreEachAColourThenAFill) {
    RecordingCanvas canvas;
    const ColoredRect rects[] = {{Rect{1, 2, 3, 4}, Color::argb(0x80102030)},
                                 {Rect{5, 6, 1, 1}, Color::argb(0xFF405060)},
                                 {Rect{7, 8, 2, 2}, Color::argb(0x01000000)}};
    ASSERT_TRUE(canvas.fill_colored_rects(rects));
    EXPECT_EQ(canvas.log_text(),
              "color 0x80102030\nfill 1,2,3,4\ncolor 0xFF405060\nfill 5,6,1,1\ncolor 0x01000000\nfill 7,8,2,2\n");
    // The batch leaves the last rectangle's colour set; it does not put back the colour that was
    // there before.
    EXPECT_EQ(canvas.draw_color(), Color::argb(0x01000000));
    canvas.clear_log();
    // Call numbers start at zero and setting a colour takes none, so 1 is the second fill. Three
    // fills already went by above, so the count starts afresh here.
    canvas.fail_call(1, "boom");
    EXPECT_EQ(canvas.fill_colored_rects(rects).error(), "boom");
    EXPECT_EQ(canvas.log_text(), "color 0x80102030\nfill 1,2,3,4\ncolor 0xFF405060\nfill 5,6,1,1\n");
}

// A canvas without a batch of its own draws each run of points in turn:
// two as a line, more as a polyline; what is left past the last whole run
// is not drawn, and the first failure ends the batch.
TEST(Canvas, PolylinesAreEachALineOrLinesInTurn) {
    const Point points[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
    struct Case {
        std::size_t points_each;
        std::optional<std::size_t> failing_call;
        std::string log;
    };
    // Seven points in runs of two give three lines and leave 6,6 over. A run of eight never fills
    // up, and a run of one has nothing to join, so both draw nothing and still succeed.
    const Case cases[] = {
        {2, std::nullopt, "line 0,0 1,1\nline 2,2 3,3\nline 4,4 5,5\n"},
        {3, std::nullopt, "lines 0,0 1,1 2,2\nlines 3,3 4,4 5,5\n"},
        {7, std::nullopt, "lines 0,0 1,1 2,2 3,3 4,4 5,5 6,6\n"},
        {8, std::nullopt, ""},
        {1, std::nullopt, ""},
        {2, 1, "line 0,0 1,1\nline 2,2 3,3\n"},  // the failed call is logged, nothing after it
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        if (c.failing_call) canvas.fail_call(*c.failing_call, "boom");
        const Result drawn = canvas.draw_polylines(points, c.points_each);
        EXPECT_EQ(drawn.has_value(), !c.failing_call) << c.points_each;
        EXPECT_EQ(canvas.log_text(), c.log) << c.points_each;
    }
}

// The counter hands every call on and counts those that draw or touch a
// texture, whatever the canvas under it makes of them.
TEST(CountedCanvas, CountsTheCallsHandedOn) {
    RecordingCanvas inner;
    CountedCanvas counted(inner);
    counted.set_draw_color(Color::argb(0xFF102030));
    counted.set_blend_mode(BlendMode::blend);
    const Point four[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    // One batch counts as one call, although the canvas underneath breaks it into two lines.
    ASSERT_TRUE(counted.draw_polylines(four, 2));
    ASSERT_TRUE(counted.fill_rect(Rect{0, 0, 1, 1}));
    auto texture = counted.create_texture(TextureAccess::streaming, 2, 2);
    ASSERT_TRUE(texture.has_value());
    ASSERT_TRUE(counted.update_texture(*texture, std::nullopt, std::vector<std::uint32_t>(4, 0), 2));
    ASSERT_TRUE(counted.copy_texture(*texture, std::nullopt, std::nullopt));
    // The five are the polylines, the fill, and the texture's creation, update and copy. Setting
    // the colour and the blend mode is handed on but not counted.
    EXPECT_EQ(counted.calls(), 5u);
    EXPECT_EQ(inner.log_text(),
              "color 0xFF102030\nblend blend\nline 0,0 1,0\nline 2,0 3,0\nfill 0,0,1,1\n"
              "texture.create 1 streaming 2x2\ntexture.update 1 all\ncopy 1 all -> all\n");
    EXPECT_FALSE(counted.wants_drawn_layers());
    // Changed after the wrapper was built, to show that it asks the inner canvas again and keeps
    // no early answer.
    inner.set_wants_drawn_layers(true);
    EXPECT_TRUE(counted.wants_drawn_layers());
}

TEST(Canvas, SizedTextureRecreatesOnlyOnAChangeOfSize) {
    RecordingCanvas canvas;
    SizedTexture texture;
    ASSERT_TRUE(texture.ensure(canvas, TextureAccess::streaming, 4, 2));
    ASSERT_TRUE(texture.ensure(canvas, TextureAccess::streaming, 4, 2));
    // A new size destroys texture 1 before creating texture 2. The repeated ensure above and the
    // second release below leave no line in the log.
    ASSERT_TRUE(texture.ensure(canvas, TextureAccess::streaming, 2, 2));
    texture.release(canvas);
    texture.release(canvas);
    EXPECT_EQ(canvas.log_text(),
              "texture.create 1 streaming 4x2\n"
              "texture.destroy 1\n"
              "texture.create 2 streaming 2x2\n"
              "texture.destroy 2\n");
    // A failed creation leaves no texture behind.
    canvas.clear_log();
    canvas.fail_call(0, "out of memory");
    auto failed = texture.ensure(canvas, TextureAccess::streaming, 8, 8);
    EXPECT_EQ(failed.error(), "out of memory");
    EXPECT_FALSE(texture.id().valid());
}

TEST(RecordingCanvas, LogsCallsAndFoldsTextRuns) {
    RecordingCanvas canvas({640, 480});
    canvas.set_draw_color(Color::argb(0xFF080C18));
    ASSERT_TRUE(canvas.clear());
    ASSERT_TRUE(canvas.fill_rect(Rect{0, 0, 516, 16}));
    ASSERT_TRUE(canvas.draw_line(Point{0, 15}, Point{515, 15}));
    canvas.begin_text(TextRun{8, 469, "key r", 1, true});
    // Calls between begin_text and end_text fold into one text line. Its colour is the one set
    // inside the run, and the words are logged in capitals.
    canvas.set_draw_color(Color::argb(0xFFFFFFFF));
    ASSERT_TRUE(canvas.fill_rect(Rect{8, 469, 1, 1}));
    canvas.end_text();
    Rect two[] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    ASSERT_TRUE(canvas.fill_rects(two));
    EXPECT_EQ(canvas.log_text(),
              "color 0xFF080C18\n"
              "clear\n"
              "fill 0,0,516,16\n"
              "line 0,15 515,15\n"
              "text 8,469 s1 0xFFFFFFFF \"KEY R\"\n"
              "fills 1,2,3,4 5,6,7,8\n");
    // One fill before the text, one inside it and two from the batch; the clear and the line are
    // not fills.
    ASSERT_EQ(canvas.fills().size(), 4u);
    EXPECT_TRUE(canvas.fills()[1].in_text);
    EXPECT_FALSE(canvas.fills()[2].in_text);
}

TEST(RecordingCanvas, InjectedFailureHitsTheChosenCall) {
    RecordingCanvas canvas;
    canvas.fail_call(1, "boom");
    EXPECT_TRUE(canvas.fill_rect(Rect{}));
    EXPECT_EQ(canvas.fill_rect(Rect{}).error(), "boom");
    // The injected failure strikes once, and the failed call still counts among the three.
    EXPECT_TRUE(canvas.fill_rect(Rect{}));
    EXPECT_EQ(canvas.calls(), 3u);
}

TEST(RecordingCanvas, TexturesKeepTheirUploadedPixels) {
    RecordingCanvas canvas;
    auto id = canvas.create_texture(TextureAccess::static_pixels, 2, 2);
    ASSERT_TRUE(id);
    // Rows are three values apart but the rectangle is two wide, so 99 is padding and must not be
    // stored. The target is the second row, which leaves the first at zero.
    std::uint32_t row[] = {7, 8, 99};
    ASSERT_TRUE(canvas.update_texture(*id, Rect{0, 1, 2, 1}, row, 3));
    EXPECT_EQ(canvas.texture(*id)->pixels, (std::vector<std::uint32_t>{0, 0, 7, 8}));
    // Starting at x 1 with width 2 ends at 3, past the texture's width of 2, so the update is
    // refused.
    EXPECT_FALSE(canvas.update_texture(*id, Rect{1, 1, 2, 1}, row, 3));
}

}  // namespace
}  // namespace zorv_client::canvas
