/*
 * Checks how polylines break up into single pixels and rectangles, and that points, lines and
 * outlines drawn in memory match the pixels of SDL's software renderer. The first test compares
 * the pieces from walk_polyline with lists worked out by hand. The next two draw on a dummy-driver
 * window and read the lined_in_memory counter before and after, because equal pixels alone would
 * not show which path drew them. The last test repaints a DrawnLayer step by step, checking both
 * the number of rows sent and the picture the window ends up with.
 */
#include "zorv_client/platform/point_lines.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "zorv_client/platform/drawn_layer.hpp"
#include "zorv_client/platform/game_window.hpp"
#include "zorv_client/platform/sdl_canvas.hpp"
#include "zorv_client/platform/video.hpp"

namespace zorv_client::platform {
namespace {

using canvas::BlendMode;
using canvas::Color;
using canvas::Point;
using canvas::Rect;

// The pieces of a polyline: "x,y" for a point, "x,y,w,h" for a rectangle.
std::vector<std::string> pieces(std::vector<Point> points) {
    std::vector<std::string> out;
    // Both callbacks append to the same list, so the result also records the order in which pixels
    // and rectangles come out.
    walk_polyline(
        std::span<const Point>(points), [&](std::int32_t x, std::int32_t y) { out.push_back(std::to_string(x) + "," + std::to_string(y)); },
        [&](Rect r) {
            out.push_back(std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
                          std::to_string(r.h));
        });
    return out;
}

// In the closed box the four pieces hold 3 + 2 + 3 + 2 = 10 pixels, exactly the outline of a box 4
// wide and 3 high. Each corner belongs to one piece only, which matters when blending, as a pixel
// drawn twice would be blended twice.
TEST(PointLines, WalksAndRectanglesAsWorkedOutByHand) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        std::vector<std::string> expected;
    };
    // In the first case d = 2 * 2 - 4 = 0: a diagonal step to 1,1 takes d to -4, a level step to
    // 2,1 brings it back to 0, and the pair repeats through 3,2 to 4,2. Drawn back, the line
    // passes 3,1 and 1,0 instead of 3,2 and 1,1, so swapping the ends of a segment changes its
    // pixels.
    const Case cases[] = {
        // dx 4, dy 2: d starts at 0, steps diagonally on d >= 0.
        {"a shallow line to its end", {{0, 0}, {4, 2}}, {"0,0", "1,1", "2,1", "3,2", "4,2"}},
        {"the same line drawn back", {{4, 2}, {0, 0}}, {"4,2", "3,1", "2,1", "1,0", "0,0"}},
        {"a steep line", {{0, 0}, {1, 3}}, {"0,0", "0,1", "1,2", "1,3"}},
        {"a horizontal line", {{5, 1}, {2, 1}}, {"2,1,4,1"}},
        {"a vertical line", {{1, 2}, {1, 5}}, {"1,2,1,4"}},
        {"a single point", {{3, 3}, {3, 3}}, {"3,3,1,1"}},
        // Each segment but the last stops short; the last closes onto the
        // first point, so that none is drawn twice.
        {"a closed box", {{0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}}, {"0,0,3,1", "3,0,1,2", "1,2,3,1", "0,1,1,2"}},
        {"a closed diamond", {{2, 0}, {4, 2}, {2, 4}, {0, 2}, {2, 0}},
         {"2,0", "3,1", "4,2", "3,3", "2,4", "1,3", "0,2", "1,1"}},
        {"an open polyline ends on its last point", {{0, 0}, {2, 0}, {2, 2}}, {"0,0,2,1", "2,0,1,3"}},
        // A repeated point in the middle is skipped; a closing last
        // segment of no length leaves a rectangle of no height.
        {"a repeated point", {{0, 0}, {2, 0}, {2, 0}, {2, 1}}, {"0,0,2,1", "2,0,1,2"}},
        {"a closing segment of no length", {{0, 0}, {2, 0}, {0, 0}, {0, 0}}, {"0,0,2,1", "1,0,2,1", "0,0,1,0"}},
    };
    for (const Case& c : cases) EXPECT_EQ(pieces(c.points), c.expected) << c.name;
}

// ---- Lines drawn in memory against the window library's own drawing ----

// A window on the dummy video driver, whose only renderer is the software
// one, drawing into the window's memory at its logical size.
struct SoftwareWindow {
    // Members are destroyed in reverse order, so the window goes before the video system it was
    // opened on. Keep video declared first.
    std::optional<VideoSystem> video;
    std::unique_ptr<GameWindow> window;
    // Borrowed from the window. It stays null when a step of the constructor fails, so a test must
    // check it before use.
    SdlCanvas* canvas = nullptr;

    // A constructor cannot use gtest's ASSERT macros, which return a value of type void. Failures
    // are therefore recorded with EXPECT and followed by an early return.
    SoftwareWindow(std::uint32_t width, std::uint32_t height) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        // SDL picks its video driver when the video system starts, so the environment variable has
        // to be set before this call.
        auto started = VideoSystem::start();
        // The streamed message is evaluated only when the check fails, so error() is not called on
        // a successful result.
        EXPECT_TRUE(started.has_value()) << started.error();
        if (!started) return;
        video.emplace(std::move(*started));
        auto opened = open_game_window(*video, "lines", {width, height}, false, true);
        EXPECT_TRUE(opened.has_value()) << opened.error();
        if (!opened) return;
        window = std::move(*opened);
        EXPECT_TRUE(window->set_logical_size({width, height}));
        canvas = dynamic_cast<SdlCanvas*>(&window->canvas());
    }
};

std::vector<std::uint32_t> read(SdlCanvas& c) {
    auto read = c.read_pixels();
    EXPECT_TRUE(read.has_value()) << read.error();
    // A failed read gives an empty picture. Two of those would compare equal, but the check above
    // has already failed the test by then.
    return read.value_or(std::vector<std::uint32_t>{});
}

// A random opaque picture, put by the library itself (a copy without
// blending) so that both ways start from the same pixels.
void put_background(canvas::Canvas& c, std::uint32_t width, std::uint32_t height) {
    // The fixed seed gives the same picture on each call, so pictures drawn in separate passes can
    // be compared.
    std::mt19937 random(11);
    std::vector<std::uint32_t> picture(std::size_t{width} * height);
    for (auto& p : picture) p = 0xFF000000u | (static_cast<std::uint32_t>(random()) & 0x00FFFFFFu);
    auto texture = c.create_texture(canvas::TextureAccess::streaming, width, height);
    // An ASSERT here leaves only this helper; the calling test carries on, already marked as
    // failed.
    ASSERT_TRUE(texture.has_value());
    ASSERT_TRUE(c.update_texture(*texture, std::nullopt, picture, width));
    ASSERT_TRUE(c.copy_texture(*texture, std::nullopt, std::nullopt));
    c.destroy_texture(*texture);
}

using Drawing = std::function<canvas::Result(canvas::Canvas&)>;

TEST(PointLines, DrawnInMemoryTheyGiveTheWindowLibrarysPixels) {
    constexpr std::uint32_t width = 64, height = 48;
    SoftwareWindow window(width, height);
    ASSERT_NE(window.canvas, nullptr);
    SdlCanvas& c = *window.canvas;
    const std::vector<Point> star{{32, 2}, {40, 40}, {5, 15}, {60, 15}, {24, 40}, {32, 2}};
    // Ten points read in runs of five: two closed diamonds, the second one pixel to the right of
    // the first.
    const std::vector<Point> shifted_diamonds{{10, 4}, {16, 10}, {10, 16}, {4, 10}, {10, 4},
                                              {11, 4}, {17, 10}, {11, 16}, {5, 10}, {11, 4}};
    const struct Case {
        const char* name;
        Drawing draw;
    } cases[] = {
        {"lines in every direction",
         [](canvas::Canvas& k) -> canvas::Result {
             // All nine lines start at 32,24, so in the blending modes that pixel is blended nine
             // times, and a start left out or drawn twice would show.
             for (const auto& [to_x, to_y] : std::vector<std::pair<int, int>>{
                      {60, 30}, {50, 2}, {33, 47}, {2, 40}, {10, 3}, {32, 46}, {32, 0}, {0, 24}, {63, 24}})
                 if (auto r = k.draw_line({32, 24}, {to_x, to_y}); !r) return r;
             return {};
         }},
        {"lines reaching past every edge",
         [](canvas::Canvas& k) -> canvas::Result {
             if (auto r = k.draw_line({-20, -7}, {80, 60}); !r) return r;
             if (auto r = k.draw_line({70, 5}, {-3, 40}); !r) return r;
             return k.draw_line({10, -5}, {10, 70});
         }},
        {"a star, its joints drawn once", [&](canvas::Canvas& k) { return k.draw_lines(star); }},
        {"outlines", [](canvas::Canvas& k) -> canvas::Result {
             if (auto r = k.draw_rect({3, 3, 20, 11}); !r) return r;
             if (auto r = k.draw_rect({30, 20, 1, 1}); !r) return r;
             // Only the top and left edges of this outline can show: its right edge is at x = 79
             // and its bottom at y = 69, on a canvas of 64 by 48.
             return k.draw_rect({50, 40, 30, 30});
         }},
        {"points", [](canvas::Canvas& k) { return k.draw_points(std::vector<Point>{{0, 0}, {5, 5}, {5, 5}, {63, 47}, {64, 2}}); }},
        {"a stroke of two diamonds in one call", [&](canvas::Canvas& k) { return k.draw_polylines(shifted_diamonds, 5); }},
    };
    const std::pair<BlendMode, Color> modes[] = {{BlendMode::none, Color::argb(0x80F0A010)},
                                                 {BlendMode::blend, Color::argb(0xD20C1418)},
                                                 {BlendMode::blend, Color::argb(0xFF7E878C)},
                                                 {BlendMode::add, Color::argb(0xC0406080)}};
    // The picture an off-screen layer for such a window draws.
    auto layer = SdlCanvas::offscreen(width, height, SdlCanvas::Lines::window);
    ASSERT_TRUE(layer.has_value());
    for (const Case& each : cases) {
        for (const auto& [mode, colour] : modes) {
            SCOPED_TRACE(std::string(each.name) + " mode " + std::to_string(static_cast<int>(mode)));
            std::map<std::string, std::vector<std::uint32_t>> drawn;
            for (const bool memory : {false, true}) {
                c.set_memory_copies(memory);
                // The counter runs on across cases, so only its change during this pass tells
                // anything.
                const std::size_t before = c.lined_in_memory();
                // Both passes share one canvas, so the background is laid again to cover what the
                // pass before drew.
                put_background(c, width, height);
                c.set_blend_mode(mode);
                c.set_draw_color(colour);
                ASSERT_TRUE(each.draw(c));
                drawn[memory ? "memory" : "library"] = read(c);
                // Has to hold both ways: the library pass must leave the counter alone and the
                // memory pass must raise it. Otherwise the comparison could be of one path with
                // itself.
                EXPECT_EQ(c.lined_in_memory() > before, memory);
            }
            SdlCanvas& l = **layer;
            const std::size_t before = l.lined_in_memory();
            put_background(l, width, height);
            l.set_blend_mode(mode);
            l.set_draw_color(colour);
            ASSERT_TRUE(each.draw(l));
            EXPECT_GT(l.lined_in_memory(), before);
            drawn["layer"] = read(l);
            // Compared before the loop below clears the alpha bytes in place, so these two must
            // agree in all 32 bits. EXPECT_TRUE on the comparison keeps gtest from printing
            // thousands of pixels on a failure.
            EXPECT_TRUE(drawn["memory"] == drawn["library"]);
            // The window keeps no alpha byte; the layer's colours are its.
            for (auto* picture : {&drawn["layer"], &drawn["library"]})
                for (std::uint32_t& p : *picture) p &= 0x00FFFFFFu;
            EXPECT_TRUE(drawn["layer"] == drawn["library"]);
        }
    }
    c.set_memory_copies(true);
}

TEST(PointLines, CoordinatesPastSinglePrecisionAreLeftToTheLibrary) {
    SoftwareWindow window(16, 16);
    ASSERT_NE(window.canvas, nullptr);
    SdlCanvas& c = *window.canvas;
    c.set_draw_color(Color::argb(0xFFFFFFFF));
    ASSERT_TRUE(c.draw_line({1, 1}, {5, 5}));
    EXPECT_EQ(c.lined_in_memory(), 1u);
    // A float holds every whole number up to 1 << 24 (16777216) but not the next one. The limit
    // itself is already left to the library: the call succeeds and the counter stays at 1.
    EXPECT_TRUE(c.draw_line({1, 2}, {1 << 24, 2}));
    // The same limit on the negative side, and for points.
    EXPECT_TRUE(c.draw_points(std::vector<Point>{{-(1 << 24), 0}}));
    EXPECT_EQ(c.lined_in_memory(), 1u);
}

// ---- The layer put on a window ----

TEST(DrawnLayer, PutsTheRowsThatChangedAndCopiesTheWhole) {
    constexpr std::uint32_t width = 8, height = 6;
    DrawnLayer layer;
    auto window = SdlCanvas::offscreen(width, height);
    ASSERT_TRUE(window.has_value());
    // The layer takes the window's blend mode.
    (*window)->set_blend_mode(BlendMode::add);
    auto drawn = layer.canvas({width, height}, **window);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    EXPECT_EQ((*drawn)->blend_mode(), BlendMode::add);
    // A window that draws nothing in place takes the layer as a texture.
    (*window)->set_memory_copies(false);
    const Rect whole{0, 0, width, height};
    const auto paint = [&](Color background, std::optional<Rect> spot) {
        canvas::Canvas& l = **drawn;
        // The layer took over the window's additive mode. Without this reset, each fill would add
        // to the last picture instead of replacing it.
        l.set_blend_mode(BlendMode::none);
        l.set_draw_color(background);
        // The whole layer is refilled in every step, so a count of 0 or 2 rows can come only from
        // comparing pixels, not from noting which calls were made.
        ASSERT_TRUE(l.fill_rect(whole));
        if (spot) {
            l.set_draw_color(Color::argb(0xFFFF0000));
            ASSERT_TRUE(l.fill_rect(*spot));
        }
    };
    struct Step {
        const char* name;
        Color background;
        std::optional<Rect> spot;
        std::uint32_t rows_sent;
    };
    // The order matters, as each count is relative to the picture put just before. Taking the spot
    // away sends rows 2 and 3 again, because they differ from the step that drew it.
    const Step steps[] = {
        {"the first picture whole", Color::argb(0xFF102030), std::nullopt, height},
        {"the same picture: nothing", Color::argb(0xFF102030), std::nullopt, 0},
        {"a spot over rows 2 to 3", Color::argb(0xFF102030), Rect{1, 2, 3, 2}, 2},
        {"the spot gone from them", Color::argb(0xFF102030), std::nullopt, 2},
        {"a new background: all", Color::argb(0xFF405060), std::nullopt, height},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        paint(step.background, step.spot);
        ASSERT_TRUE(layer.put(**window, whole));
        // The count is for the latest put alone: 6, 0, 2, 2, 6, not a running total.
        EXPECT_EQ(layer.rows_sent(), step.rows_sent);
        auto shown = (*window)->read_pixels();
        ASSERT_TRUE(shown.has_value());
        auto expected = static_cast<SdlCanvas*>(*drawn)->read_pixels();
        ASSERT_TRUE(expected.has_value());
        // The whole picture has to be right even when only two of its six rows were sent.
        EXPECT_TRUE(*shown == *expected);
    }
    // A window that writes in place takes the pixels so, and its texture goes.
    (*window)->set_memory_copies(true);
    paint(Color::argb(0xFF00FF00), std::nullopt);
    ASSERT_TRUE(layer.put(**window, whole));
    EXPECT_EQ(layer.rows_sent(), 0u);
    // Shows that the 0 above means no rows went through a texture, not that nothing was drawn.
    EXPECT_EQ((*window)->read_pixels().value()[0], 0xFF00FF00u);
    // A destination of another size than the layer is refused with an error.
    EXPECT_FALSE(layer.put(**window, Rect{0, 0, 4, 4}).has_value());
    // The layer is declared before the window and so outlives it; what it holds there is released
    // while the window still exists.
    layer.release(**window);
}

}  // namespace
}  // namespace zorv_client::platform
