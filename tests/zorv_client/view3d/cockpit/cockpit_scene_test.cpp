#include <gtest/gtest.h>

#include "tests/zorv_client/view3d/cockpit/cockpit_scenes.hpp"

namespace zorv_client::view3d::testing {
namespace {

constexpr std::uint32_t widths[] = {640, 1024, 1280, 1920};
constexpr std::uint32_t heights[] = {480, 768, 960, 1440};

// The aircraft shadow over a pixel, by the union's composite: red 10,
// green 12, blue 16 at alpha 110 over alpha A and channel V.
std::uint32_t shadowed(std::uint32_t pixel) {
    const std::uint32_t a = pixel >> 24;
    if (a == 0) return 0x6E0A0C10u;
    const std::uint32_t out_a = 110 + (a * 145 + 127) / 255;
    std::uint32_t out = out_a << 24;
    const std::uint32_t source[] = {10, 12, 16};
    const unsigned shifts[] = {16, 8, 0};
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t v = (pixel >> shifts[i]) & 0xFF;
        out |= std::min<std::uint32_t>(255, (source[i] * 110 + (145 * a * v) / 255 + out_a / 2) / out_a) << shifts[i];
    }
    return out;
}

TEST(CockpitScene, AtEveryRenderTarget) {
    for (std::uint8_t target = 0; target < 4; ++target) {
        SCOPED_TRACE(cockpit_scene_name(target));
        const CockpitSceneFrame frame = draw_cockpit_scene(target);
        const std::uint32_t w = widths[target], h = heights[target];
        ASSERT_EQ(frame.image.width, w);
        ASSERT_EQ(frame.image.height, h);

        // The frame image is opaque where it has a frame: the 640 x 480 image
        // of type A stretched over the view; its pixel (105, 15) lies whole
        // above the canopy's top bow (row 20 + (105 - 320)^2 / 9000, about
        // 25), in the frame's colour (62, 54, 50) at full alpha.
        const std::size_t x = 21 * w / 128, y = 3 * h / 96;
        EXPECT_EQ(frame.image.pixels[y * w + x], 0xFF3E3632u);

        // The bandit's and the far aircraft's shadows: every marked pixel is
        // darkened once, by the union's composite.
        std::size_t marked = 0;
        for (std::size_t j = 0; j < frame.shadow_mask.size(); ++j) {
            if (frame.shadow_mask[j] == 0) continue;
            ++marked;
            ASSERT_EQ(frame.scene.pixels[j], shadowed(frame.before_shadows.pixels[j])) << j;
        }
        EXPECT_GT(marked, 0u);

        // The bandit is drawn 150 m ahead, 8 m to the left (+y, flying along
        // +x) and 2.5 m above the eye: around (W/2 - fx 8000 / 150000,
        // H/2 - fy 2500 / 150000).
        const float fx = static_cast<float>(w) / 640.0f * 350.0f;
        const float fy = static_cast<float>(h) / 480.0f * 317.0f;
        const auto bx = static_cast<std::size_t>(static_cast<float>(w) / 2 - fx * 8000.0f / 150000.0f);
        const auto by = static_cast<std::size_t>(static_cast<float>(h) / 2 - fy * 2500.0f / 150000.0f);
        EXPECT_NE(frame.scene.pixels[by * w + bx], frame.before_shadows.pixels[by * w + bx]);
    }
}

}  // namespace
}  // namespace zorv_client::view3d::testing
