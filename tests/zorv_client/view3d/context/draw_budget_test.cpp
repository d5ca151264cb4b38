#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tests/zorv_client/view3d/structures_effects/effects_fixture.hpp"
#include "zorv_client/view3d/context/draw_budget.hpp"

namespace zorv_client::view3d {
namespace {

using testing::north_camera;

constexpr std::uint64_t whole = 640u * 480u;

// Looking north from the origin at 640x480, focal 480: 10 m ahead, a metre
// either side is 48 pixels from the centre (320, 240).
TEST(BoxScreenPixels, TheRectangleAroundTheCornersClippedToTheViewport) {
    const Camera camera = north_camera({0, 0, 0});
    struct Case {
        const char* name;
        Vec3 low, high;
        std::uint64_t pixels;
    };
    const Case cases[] = {
        // 272..368 by 192..288: 96 pixels across, 97 touched each way.
        {"ahead", {-1'000, 10'000, -1'000}, {1'000, 10'000, 1'000}, 97u * 97u},
        // 320..5120 across, cut at 640: 320 pixels, 321 touched.
        {"off the right edge", {0, 10'000, -1'000}, {100'000, 10'000, 1'000}, 321u * 97u},
        {"around the view", {-100'000, 10'000, -100'000}, {100'000, 10'000, 100'000}, whole},
        {"wholly left of the view", {-100'000, 10'000, -1'000}, {-90'000, 10'000, 1'000}, 0},
        {"a point", {0, 10'000, 0}, {0, 10'000, 0}, 0},
        // Cut at the near plane (1 m ahead): 272 - 480 .. 368 + 480 each way.
        {"a corner within the near plane", {-1'000, 500, -1'000}, {1'000, 10'000, 1'000}, whole},
        {"around the camera", {-1'000, -1'000, -1'000}, {1'000, 1'000, 1'000}, whole},
        // Its part from 1 m to 4 m ahead: 1 m to the right is 800 at 1 m
        // and 440 at 4 m, cut at 640 (321 touched); half a metre up is row 0
        // at 1 m and 180 at 4 m, down to the centre row 240 (241 touched).
        {"reaching from behind the camera into the view", {0, -20'000, 0}, {1'000, 4'000, 500}, 321u * 241u},
        // Its part beyond the near plane lies 5 m to the right: 2,720 and
        // more at 1 m, 1,520 and more at 2 m.
        {"beside the camera", {5'000, -5'000, -100}, {6'000, 2'000, 100}, 0},
        {"wholly behind the camera", {-1'000, -20'000, -1'000}, {1'000, -10'000, 1'000}, 0},
        {"on the tail, its nose at the near plane", {-1'000, -36'000, -1'000}, {1'000, 999, 1'000}, 0},
        {"a corner not a number", {-1'000, 10'000, -1'000}, {NAN, 10'000, 1'000}, whole},
        {"behind the camera, a corner not a number", {-1'000, -10'000, -1'000}, {NAN, -9'000, 1'000}, whole},
    };
    for (const Case& c : cases) EXPECT_EQ(box_screen_pixels(camera, c.low, c.high), c.pixels) << c.name;
}

// The length of a screen segment within the 640 x 480 viewport at (5, 7).
TEST(SegmentScreenLength, ThePartWithinTheViewport) {
    const ViewportRect viewport{5, 7, 640, 480};
    struct Case {
        const char* name;
        ScreenPoint2 a, b;
        float length;
    };
    const Case cases[] = {
        {"within", {105, 87}, {405, 487}, 500},
        {"out across the right edge", {325, 247}, {1'325, 247}, 320},
        {"in across the left edge", {-995, 100}, {105, 100}, 100},
        // Along (1,280, 960): in from a quarter of the way to three quarters.
        {"through the view, corner to corner", {-315, -233}, {965, 727}, 800},
        {"beside the view", {-95, -43}, {4, 407}, 0},
        {"above the view", {100, -50}, {600, -10}, 0},
        {"a point within", {100, 100}, {100, 100}, 0},
        {"an end not a number", {100, 100}, {NAN, 100}, INFINITY},
        {"an end not finite", {-INFINITY, 100}, {100, 100}, INFINITY},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(segment_screen_length(viewport, c.a, c.b), c.length) << c.name;
        EXPECT_EQ(segment_screen_length(viewport, c.b, c.a), c.length) << c.name << ", the other way";
    }
}

// Items are taken while both limits hold, each ask on its own: one too big
// is refused and a later smaller one may still be taken; the first is
// always taken, and one of no pixels is taken while the count allows.
TEST(DrawBudget, TakesItemsWithinTheCountAndTheScreens) {
    struct Ask {
        std::uint64_t pixels;
        bool taken;
    };
    struct Case {
        const char* name;
        std::size_t most_items;
        std::uint32_t most_screens;
        std::vector<Ask> asks;
    };
    const Case cases[] = {
        {"two screens, three items", 3, 2, {{whole, true}, {whole + 1, false}, {whole, true}, {0, true}, {0, false}}},
        {"the first past the screens", 8, 2, {{3 * whole, true}, {0, true}, {1, false}}},
        {"no screens at all", 8, 0, {{1, true}, {0, true}, {1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same limits on the camera's viewport and on the rectangle.
        DrawBudget by_camera(north_camera({0, 0, 0}), c.most_items, c.most_screens);
        DrawBudget by_viewport(ViewportRect{5, 7, 640, 480}, c.most_items, c.most_screens);
        std::size_t taken = 0;
        for (std::size_t i = 0; i < c.asks.size(); ++i) {
            EXPECT_EQ(by_camera.take(c.asks[i].pixels), c.asks[i].taken) << i;
            EXPECT_EQ(by_viewport.take(c.asks[i].pixels), c.asks[i].taken) << i;
            if (c.asks[i].taken) ++taken;
        }
        EXPECT_EQ(by_camera.taken(), taken);
        EXPECT_EQ(by_viewport.taken(), taken);
    }
}

}  // namespace
}  // namespace zorv_client::view3d
