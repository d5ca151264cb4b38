#include <gtest/gtest.h>

#include <cmath>

#include "tests/zorv_client/view3d/terrain/terrain_scenes.hpp"
#include "zorv_client/view3d/backdrop/horizon_plane.hpp"

namespace zorv_client::view3d::testing {
namespace {

// Palette entry 40 (the plain) is red 140, green 90, blue 40; entry 121
// (the lake) red 30, green 70, blue 150. Near the camera the plain is flat,
// in colour band 0, unshaded and not fogged, so its pixels are exactly the
// palette colour; so is the lake's cell (36, 41), 4 to 4.3 km away from the
// camera, inside band 0 (5.9 km at 500 m cells) and short of the fog (6 km).
constexpr std::uint32_t plain_argb = 0xFF8C5A28u;
constexpr std::uint32_t lake_argb = 0xFF1E4696u;

}  // namespace

void PrintTo(const TerrainSceneSpec& spec, std::ostream* out) { *out << spec.name; }

namespace {

class TerrainScenes : public ::testing::TestWithParam<TerrainSceneSpec> {};

TEST_P(TerrainScenes, SkyAboveGroundBelowAndNoHoles) {
    const TerrainSceneSpec& spec = GetParam();
    const TerrainSceneImage image = draw_terrain_scene(spec);
    const Camera camera = terrain_scene_camera(spec.view, spec.target);
    const std::size_t w = camera.viewport_width, h = camera.viewport_height;
    ASSERT_EQ(image.scene.pixels.size(), w * h);
    ASSERT_EQ(image.depth.size(), w * h);
    auto at = [&](std::size_t x, std::size_t y) { return y * w + x; };

    // Sky above the skyline: the top row is the backdrop's, with no depth.
    for (std::size_t x : {std::size_t{0}, w / 2, w - 1}) {
        EXPECT_TRUE(std::isinf(image.depth[at(x, 0)]));
        EXPECT_EQ(image.scene.pixels[at(x, 0)], image.backdrop.pixels[at(x, 0)]);
    }
    // Ground below: the plain at the bottom of the view.
    EXPECT_EQ(image.scene.pixels[at(w / 2, h - 1)], plain_argb);
    EXPECT_TRUE(std::isfinite(image.depth[at(w / 2, h - 1)]));

    // The lake, seen from 360 m.
    if (spec.view == TerrainView::Level360m) {
        const auto lake = camera.project({2'250'000, 4'750'000, 0});
        ASSERT_TRUE(lake);
        const auto x = static_cast<std::size_t>(lake->x), y = static_cast<std::size_t>(lake->y);
        EXPECT_EQ(image.scene.pixels[at(x, y)], lake_argb) << x << "," << y;
    }

    // No holes: every pixel whose view ray meets the flat ground within
    // 8 km (well inside the ring-1 radius, across the seams between the
    // fine block, stitched and plain coarse blocks and the lake's detailed
    // blocks) holds terrain. A ray through pixel (x, y) runs 1 unit forward
    // per at most 1.3 units across, so it reaches the ground within
    // 1.3 * height / -ray_z.
    const HorizonPlane plane = HorizonPlane::from_camera(camera);
    const float threshold = -1.3f * camera.position.z / 8'000'000.0f;
    std::size_t checked = 0, holes = 0;
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            if (plane.value_at(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) > threshold) continue;
            ++checked;
            if (!std::isfinite(image.depth[at(x, y)])) ++holes;
        }
    }
    EXPECT_GT(checked, w * h / 4);
    EXPECT_EQ(holes, 0u);
    EXPECT_GT(image.stats.ring_stitched_quads, 0u);
}

INSTANTIATE_TEST_SUITE_P(AllViewsAndTargets, TerrainScenes, ::testing::ValuesIn(terrain_scene_specs()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zorv_client::view3d::testing
