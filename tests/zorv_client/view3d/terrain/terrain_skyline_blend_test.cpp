#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/zorv_client/view3d/pixel_harness.hpp"
#include "zorv_client/view3d/terrain/terrain_skyline_blend.hpp"

namespace zorv_client::view3d {
namespace {

using testing::sky;

constexpr float far_depth = 2'000'000.0f;
constexpr float near_depth = 500'000.0f;

SoftFramebuffer blend_layer_of(std::size_t width, std::size_t height, std::vector<std::uint32_t> pixels) {
    SoftFramebuffer layer;
    layer.resize(width, height);
    layer.pixels = std::move(pixels);
    return layer;
}

TerrainSkylineEdgeBlendSettings switched_on() {
    return TerrainSkylineEdgeBlendSettings::from_env(Environment::from_map({{"ZORV_TERRAIN_SKYLINE_EDGE_BLEND", "1"}}));
}

// Row 0: far terrain, sky, far terrain; row 1: near terrain.
TEST(TerrainSkylineEdgeBlend, SkyBetweenFarTerrainMovesTowardItsAverage) {
    SoftFramebuffer layer = blend_layer_of(3, 2, {0xFF204060u, 0xFF000000u, 0xFF406080u, 0xFF777777u, 0xFF777777u, 0xFF777777u});
    const std::vector<float> depth = {far_depth, sky, far_depth, near_depth, near_depth, near_depth};
    EXPECT_EQ(apply_terrain_skyline_edge_blend(layer, 3, 2, depth, switched_on()), 3u);
    // The sky pixel: 0.28 of the way to the average 0xFF305070.
    EXPECT_EQ(layer.pixels[1], 0xFF0D161Fu);
    // The far pixels: 0.8 of the way to the sky colour, from the unblended image.
    EXPECT_EQ(layer.pixels[0], 0xFF060D13u);
    EXPECT_EQ(layer.pixels[2], 0xFF0D131Au);
    // Near terrain neither changes nor contributes.
    EXPECT_EQ(layer.pixels[4], 0xFF777777u);
}

TEST(TerrainSkylineEdgeBlend, OffUnlessSwitchedOnAndGuarded) {
    const std::vector<std::uint32_t> pixels = {0xFF204060u, 0xFF000000u, 0xFF406080u};
    const std::vector<float> depth = {far_depth, sky, far_depth};
    for (const char* value : {"", "0", " 1", "yes "}) {
        SoftFramebuffer layer = blend_layer_of(3, 1, pixels);
        const auto settings =
            TerrainSkylineEdgeBlendSettings::from_env(Environment::from_map({{"ZORV_TERRAIN_SKYLINE_EDGE_BLEND", value}}));
        EXPECT_EQ(apply_terrain_skyline_edge_blend(layer, 3, 1, depth, settings), 0u) << value;
        EXPECT_EQ(layer.pixels, pixels);
    }
    SoftFramebuffer layer = blend_layer_of(3, 1, pixels);
    EXPECT_EQ(apply_terrain_skyline_edge_blend(layer, 3, 1, depth, TerrainSkylineEdgeBlendSettings{}), 0u);
    EXPECT_EQ(apply_terrain_skyline_edge_blend(layer, 4, 1, depth, switched_on()), 0u);  // size differs
    EXPECT_EQ(apply_terrain_skyline_edge_blend(layer, 3, 1, std::vector<float>{far_depth}, switched_on()), 0u);
    auto weak = switched_on();
    weak.terrain_strength = 0;
    weak.sky_strength = 0;
    EXPECT_EQ(apply_terrain_skyline_edge_blend(layer, 3, 1, depth, weak), 0u);
    EXPECT_EQ(layer.pixels, pixels);
}

TEST(TerrainSkylineEdgeBlend, UndrawnAndUnchangedPixelsAreNotCounted) {
    // Undrawn (0) sky neither changes nor contributes; equal colours do not
    // change and are not counted.
    SoftFramebuffer layer = blend_layer_of(3, 1, {0xFF204060u, 0x00000000u, 0xFF204060u});
    EXPECT_EQ(apply_terrain_skyline_edge_blend(layer, 3, 1, std::vector<float>{far_depth, sky, far_depth}, switched_on()),
              0u);
    SoftFramebuffer same = blend_layer_of(2, 1, {0xFF204060u, 0xFF204060u});
    EXPECT_EQ(apply_terrain_skyline_edge_blend(same, 2, 1, std::vector<float>{far_depth, sky}, switched_on()), 0u);
}

TEST(TerrainSkylineEdgeBlend, OnlyPixelsAlongTheSkylineChange) {
    // One column of 8 rows, far terrain from row 5: of the rows visited (3
    // to 7) only the sky pixel above the skyline and the skyline pixel
    // touch the other kind.
    const std::uint32_t t = 0xFF102030u, s = 0xFF405060u;
    SoftFramebuffer layer = blend_layer_of(1, 8, {s, s, s, s, s, t, t, t});
    std::vector<float> depth = {sky, sky, sky, sky, sky, far_depth, far_depth, far_depth};
    EXPECT_EQ(apply_terrain_skyline_edge_blend(layer, 1, 8, depth, switched_on()), 2u);
    EXPECT_EQ(layer.pixels[3], s);
    EXPECT_NE(layer.pixels[4], s);
    EXPECT_NE(layer.pixels[5], t);
    EXPECT_EQ(layer.pixels[6], t);
}

}  // namespace
}  // namespace zorv_client::view3d
