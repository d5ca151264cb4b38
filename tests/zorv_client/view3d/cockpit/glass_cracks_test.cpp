#include <gtest/gtest.h>

#include <algorithm>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/view3d/cockpit/glass_cracks.hpp"

namespace zorv_client::view3d {
namespace {

using recording_canvas::RecordingCanvas;

CockpitReaction crack(std::uint32_t age, std::int32_t size = 10, std::uint64_t seed = 77) {
    CockpitReaction r;
    r.screen_x = 100;
    r.screen_y = 80;
    r.direction_x = 3;
    r.direction_y = -4;
    r.seed = seed;
    r.size_px = size;
    r.age_steps = age;
    return r;
}

TEST(GlassCracks, ClassesByAge) {
    EXPECT_TRUE(generate_glass_crack(crack(6)).lit.empty());
    const GlassCrack large = generate_glass_crack(crack(0));
    const GlassCrack medium = generate_glass_crack(crack(2));
    const GlassCrack small = generate_glass_crack(crack(4));
    EXPECT_FALSE(large.outline.empty());
    EXPECT_FALSE(medium.outline.empty());
    EXPECT_TRUE(small.outline.empty());  // ages 4 and 5: one ray, no outline
    EXPECT_TRUE(generate_glass_crack(crack(5)).outline.empty());
    EXPECT_GT(large.lit.size(), medium.lit.size());
    EXPECT_GT(medium.lit.size(), small.lit.size());
    // The core square (stroke 1 at 640 x 480: 3 x 3) in the root colour at
    // the base alpha.
    for (int y = 79; y <= 81; ++y)
        for (int x = 99; x <= 101; ++x) EXPECT_EQ(large.lit.at({x, y}), 0xFFE4F7FFu) << x << "," << y;
    EXPECT_EQ(medium.lit.at({100, 80}), 0x99E4F7FFu);  // alpha 153
    // No outline pixel is lit, and each touches a lit pixel one stroke away.
    for (const PixelPosition& p : large.outline) {
        EXPECT_FALSE(large.lit.contains(p));
        const bool touches = large.lit.contains({p.x - 1, p.y}) || large.lit.contains({p.x + 1, p.y}) ||
                             large.lit.contains({p.x, p.y - 1}) || large.lit.contains({p.x, p.y + 1});
        EXPECT_TRUE(touches);
    }
}

TEST(GlassCracks, ZeroSizeCrackIsItsCore) {
    // k = 0, k1 = 1: every ray is 1 pixel long and thin, so it lies inside
    // the 3 x 3 core, which is drawn last.
    const GlassCrack c = generate_glass_crack(crack(0, 0));
    EXPECT_EQ(c.lit.size(), 9u);
    for (const auto& [at, colour] : c.lit) EXPECT_EQ(colour, 0xFFE4F7FFu);
    EXPECT_EQ(c.outline.size(), 12u);  // the ring one pixel around the core's sides
}

TEST(GlassCracks, OutlineOnlyOverABrightScene) {
    const ViewportRect viewport{0, 0, 200, 160};
    SoftFramebuffer bright;
    bright.resize(200, 160);
    // (29 + 150 + 77) x 108 / 128 = 216: bright enough; 107 gives 214.
    std::fill(bright.pixels.begin(), bright.pixels.end(), 0xFF6C6C6Cu);
    SoftFramebuffer dim = bright;
    std::fill(dim.pixels.begin(), dim.pixels.end(), 0xFF6B6B6Bu);
    const std::vector<CockpitReaction> records{crack(0)};
    const GlassCrack expected = generate_glass_crack(records[0]);

    RecordingCanvas over_bright;
    ASSERT_TRUE(draw_glass_cracks(over_bright, bright, viewport, records));
    const auto& log = over_bright.log();
    const auto first_add = std::find(log.begin(), log.end(), "blend add");
    ASSERT_NE(first_add, log.end());
    EXPECT_EQ(std::count_if(log.begin(), first_add, [](const std::string& l) { return l.starts_with("point "); }),
              static_cast<std::ptrdiff_t>(expected.outline.size()));
    EXPECT_NE(std::find(log.begin(), log.end(), "color 0x0C241A14"), log.end());
    EXPECT_EQ(std::count_if(first_add, log.end(), [](const std::string& l) { return l.starts_with("point "); }),
              static_cast<std::ptrdiff_t>(expected.lit.size()));
    EXPECT_EQ(log.back(), "blend none");

    RecordingCanvas over_dim;
    ASSERT_TRUE(draw_glass_cracks(over_dim, dim, viewport, records));
    const auto& dim_log = over_dim.log();
    const auto dim_add = std::find(dim_log.begin(), dim_log.end(), "blend add");
    EXPECT_EQ(std::count_if(dim_log.begin(), dim_add, [](const std::string& l) { return l.starts_with("point "); }), 0);

    // Old records draw nothing.
    RecordingCanvas old;
    const std::vector<CockpitReaction> aged{crack(6)};
    ASSERT_TRUE(draw_glass_cracks(old, bright, viewport, aged));
    EXPECT_TRUE(old.lines_starting("point").empty());
}

TEST(GlassCracks, SplitMixFinaliser) {
    // The finaliser of SplitMix64 over the state 0x9E3779B97F4A7C15 (the
    // generator's first output from seed 0).
    EXPECT_EQ(splitmix64_finalize(0x9E3779B97F4A7C15ull), 0xE220A8397B1DCDAFull);
}

}  // namespace
}  // namespace zorv_client::view3d
