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
        {"a corner within the near plane", {-1'000, 500, -1'000}, {1'000, 10'000, 1'000}, whole},
        {"wholly behind the camera", {-1'000, -20'000, -1'000}, {1'000, -10'000, 1'000}, whole},
        {"a corner not a number", {-1'000, 10'000, -1'000}, {NAN, 10'000, 1'000}, whole},
    };
    for (const Case& c : cases) EXPECT_EQ(box_screen_pixels(camera, c.low, c.high), c.pixels) << c.name;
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
