#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/zorv_client/view3d/pixel_harness.hpp"
#include "zorv_client/view3d/aircraft/aircraft_edge_blend.hpp"
#include "zorv_client/view3d/raster/argb.hpp"

namespace zorv_client::view3d {
namespace {

using testing::sky;

// A layer with per-pixel colours and depths and an aircraft coverage.
struct Scene {
    std::size_t width, height;
    SoftFramebuffer layer;
    std::vector<float> depth;
    CoverageRecord coverage;
    Scene(std::size_t w, std::size_t h, std::uint32_t background) : width(w), height(h) {
        layer.resize(w, h);
        std::fill(layer.pixels.begin(), layer.pixels.end(), background);
        depth.assign(w * h, sky);
    }
    // An aircraft pixel (finite depth, covered).
    void aircraft(std::size_t x, std::size_t y, std::uint32_t colour) {
        const std::size_t i = y * width + x;
        layer.pixels[i] = colour;
        depth[i] = 5000;
        coverage.runs.push_back({static_cast<std::int32_t>(y), static_cast<std::int32_t>(x),
                                 static_cast<std::int32_t>(x)});
    }
    // Terrain or a structure: depth written, not covered.
    void ground(std::size_t x, std::size_t y, std::uint32_t colour) {
        layer.pixels[y * width + x] = colour;
        depth[y * width + x] = 9000;
    }
    std::uint32_t at(std::size_t x, std::size_t y) const { return layer.pixels[y * width + x]; }
    std::uint32_t blend(const AircraftEdgeBlendConfig& config) {
        AircraftEdgeBlendScratch scratch;
        return apply_aircraft_silhouette_edge_blend(layer, width, height, depth, coverage, config, scratch);
    }
};

AircraftEdgeBlendConfig config_min(std::size_t min_pixels, float strength = 0.35f, float sky_strength = 0.15f) {
    return {min_pixels, strength, sky_strength};
}

TEST(AircraftEdgeBlend, SkyNeighboursAveragePerChannel) {
    // The covered pixel at (1, 1) has sky above (blue) and to the left
    // (black), terrain to the right and below.
    Scene s(3, 3, 0xFF000000u);
    s.layer.pixels[1] = 0xFF0000FFu;
    s.aircraft(1, 1, 0xFFFFFFFFu);
    s.ground(2, 1, 0xFF00FF00u);
    s.ground(1, 2, 0xFF00FF00u);
    const std::uint32_t changed = s.blend(config_min(1, 0.35f, 0.0f));
    // Average (0xFF000080): blue (255 + 0 + 1) / 2 = 128; 35% of the way.
    EXPECT_EQ(s.at(1, 1), blend_argb_toward(0xFFFFFFFFu, 0xFF000080u, 0.35f));
    EXPECT_EQ(s.at(1, 1), 0xFFA6A6D3u);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(s.at(1, 0), 0xFF0000FFu);  // sky strength 0: the sky stays
}

TEST(AircraftEdgeBlend, SkyPixelsMoveTowardTheirAircraftNeighbours) {
    // An L of three aircraft pixels around the sky pixel (1, 1).
    Scene s(3, 3, 0xFF000000u);
    s.aircraft(1, 0, 0xFFFF0000u);
    s.aircraft(0, 1, 0xFF00FF00u);
    s.aircraft(2, 1, 0xFF0000FFu);
    const std::uint32_t changed = s.blend(config_min(1, 0.0f, 0.15f));
    // Average of the three: (255 + 1) / 3 = 85 in each colour channel.
    EXPECT_EQ(s.at(1, 1), blend_argb_toward(0xFF000000u, 0xFF555555u, 0.15f));
    EXPECT_EQ(s.at(1, 0), 0xFFFF0000u);  // strength 0: aircraft unchanged
    // Every sky neighbour of the aircraft changes once: (0,0), (2,0), (1,1),
    // (0,2), (2,2).
    EXPECT_EQ(changed, 5u);
}

TEST(AircraftEdgeBlend, SmallSilhouettesAndZeroStrengthsDoNothing) {
    Scene s(10, 10, 0xFF101010u);
    for (std::size_t i = 0; i < 47; ++i) s.aircraft(i % 10, i / 10, 0xFFF0F0F0u);
    const auto before = s.layer.pixels;
    EXPECT_EQ(s.blend(config_min(48)), 0u);
    EXPECT_EQ(s.layer.pixels, before);
    EXPECT_EQ(s.blend(config_min(48, 0.0f, 0.0f)), 0u);
    EXPECT_GT(s.blend(config_min(47)), 0u);
}

TEST(AircraftEdgeBlend, SizeMismatchesDoNothing) {
    Scene s(4, 4, 0xFF000000u);
    s.aircraft(1, 1, 0xFFFFFFFFu);
    AircraftEdgeBlendScratch scratch;
    EXPECT_EQ(apply_aircraft_silhouette_edge_blend(s.layer, 4, 3, s.depth, s.coverage, config_min(1), scratch), 0u);
    std::vector<float> short_depth(15, sky);
    EXPECT_EQ(apply_aircraft_silhouette_edge_blend(s.layer, 4, 4, short_depth, s.coverage, config_min(1), scratch), 0u);
    EXPECT_EQ(s.at(1, 1), 0xFFFFFFFFu);
}

TEST(AircraftEdgeBlend, SurroundedByTerrainOrAtTheCorner) {
    Scene s(3, 3, 0xFF202020u);
    for (std::size_t y = 0; y < 3; ++y)
        for (std::size_t x = 0; x < 3; ++x) s.ground(x, y, 0xFF203040u);
    s.aircraft(1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(s.blend(config_min(1)), 0u);

    // The top-left pixel has only right and down neighbours, both sky.
    Scene corner(3, 3, 0xFF000000u);
    corner.aircraft(0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(corner.blend(config_min(1, 0.5f, 0.0f)), 1u);
    EXPECT_EQ(corner.at(0, 0), 0xFF808080u);  // 255 + (0 - 255) x 0.5 = 127.5 -> 128
}

// A silhouette over most of a wide image, its own border included, with
// holes of sky and of terrain: long runs of covered pixels whose edge
// pixels lie anywhere along them, holes many or few (a close aircraft:
// runs across most of a row, the rows above and below covered but for a
// few columns). Every pixel comes out as the rule gives it, worked out
// here pixel by pixel from the image as it was.
struct SilhouetteHoles {
    const char* name;
    std::uint32_t sky_from, ground_from;  // of 256: the share covered, then of sky
    std::uint32_t changes_above;
};

TEST(AircraftEdgeBlend, ALargeSilhouetteWithHolesFollowsTheRuleAtEveryPixel) {
    for (const SilhouetteHoles& holes : {SilhouetteHoles{"many holes", 200, 230, 1000},
                                         SilhouetteHoles{"few holes", 250, 253, 100}}) {
        SCOPED_TRACE(holes.name);
        const std::size_t width = 203, height = 37;
        Scene s(width, height, 0xFF000000u);
        std::vector<bool> covered(width * height, false);
        std::uint32_t random = 12345;
        auto next = [&] { return random = random * 1664525u + 1013904223u; };
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint32_t kind = next() >> 24, colour = next() | 0xFF000000u;
                if (kind < holes.sky_from) {
                    s.aircraft(x, y, colour);
                    covered[y * width + x] = true;
                } else if (kind < holes.ground_from) {
                    s.layer.pixels[y * width + x] = colour;  // sky
                } else {
                    s.ground(x, y, colour);
                }
            }
        }
        const auto before = s.layer.pixels;
        const AircraftEdgeBlendConfig config = config_min(1);
        auto average_toward = [&](std::size_t i, std::size_t x, std::size_t y, auto takes, float strength) {
            std::uint32_t sums[4] = {}, n = 0;
            auto look = [&](std::size_t j) {
                if (!takes(j)) return;
                for (unsigned c = 0; c < 4; ++c) sums[c] += (before[j] >> (8 * c)) & 0xFFu;
                ++n;
            };
            if (y > 0) look(i - width);
            if (x > 0) look(i - 1);
            if (x + 1 < width) look(i + 1);
            if (y + 1 < height) look(i + width);
            if (n == 0) return before[i];
            std::uint32_t average = 0;
            for (unsigned c = 0; c < 4; ++c) average |= ((sums[c] + n / 2) / n) << (8 * c);
            return blend_argb_toward(before[i], average, strength);
        };
        std::vector<std::uint32_t> expected(before);
        std::uint32_t changes = 0;
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                const std::size_t i = y * width + x;
                if (covered[i])
                    expected[i] = average_toward(i, x, y, [&](std::size_t j) { return std::isinf(s.depth[j]); }, config.strength);
                else if (std::isinf(s.depth[i]))
                    expected[i] = average_toward(i, x, y, [&](std::size_t j) { return covered[j]; }, config.sky_strength);
                changes += expected[i] != before[i];
            }
        }
        ASSERT_GT(changes, holes.changes_above);
        EXPECT_EQ(s.blend(config), changes);
        EXPECT_TRUE(s.layer.pixels == expected);
    }
}

// A row of aircraft pixels long enough to be tested many pixels at a time,
// across the sky: a depth of minus infinity is sky too, a depth that is not
// a number is neither sky nor a drawn depth.
TEST(AircraftEdgeBlend, NegativeInfinityIsSkyAndNotANumberIsNeither) {
    const std::size_t width = 140;
    Scene s(width, 3, 0xFF000000u);
    for (std::size_t x = 1; x + 1 < width; ++x) s.aircraft(x, 1, 0xFFFFFFFFu);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s.depth[1 * width + 70] = nan;                              // covered, never drawn: left alone
    s.depth[0 * width + 100] = nan;                             // above (100, 1): not sky
    s.depth[2 * width + 100] = -std::numeric_limits<float>::infinity();  // below it: sky
    s.layer.pixels[2 * width + 100] = 0xFF0000FFu;
    const std::uint32_t changed = s.blend(config_min(1, 0.5f, 0.0f));
    // Sky above and below: black; at the row's ends also beside.
    EXPECT_EQ(s.at(30, 1), 0xFF808080u);
    EXPECT_EQ(s.at(1, 1), 0xFF808080u);
    EXPECT_EQ(s.at(70, 1), 0xFFFFFFFFu);
    // (69, 1) and (71, 1): the not-a-number neighbour is not sky either.
    EXPECT_EQ(s.at(69, 1), 0xFF808080u);
    // Only the blue pixel below: 255 + (0 - 255) x 0.5 in red and green.
    EXPECT_EQ(s.at(100, 1), 0xFF8080FFu);
    EXPECT_EQ(changed, width - 3);

    // The sky pixels: the one below (100, 1) moves toward it; the one above
    // is not sky and stays.
    Scene t(width, 3, 0xFF000000u);
    for (std::size_t x = 1; x + 1 < width; ++x) t.aircraft(x, 1, 0xFFFFFFFFu);
    t.depth[0 * width + 100] = nan;
    t.depth[2 * width + 100] = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(t.blend(config_min(1, 0.0f, 0.5f)), 2 * (width - 2) + 2 - 1);
    EXPECT_EQ(t.at(100, 0), 0xFF000000u);
    EXPECT_EQ(t.at(100, 2), 0xFF808080u);
}

// The coverage of a close aircraft: many runs per row, overlapping,
// nested, repeated, out of order, across 64-column boundaries and past the
// image's edges. The blend and the count of covered pixels are those of
// the same pixels recorded one by one.
TEST(AircraftEdgeBlend, OverlappingRunsInAnyOrderCoverTheirUnion) {
    const std::size_t width = 300, height = 4;
    Scene one_by_one(width, height, 0xFF000000u), as_runs(width, height, 0xFF000000u);
    const std::int32_t spans[][2] = {{150, 190}, {10, 70}, {60, 64}, {-5, 3}, {71, 80}, {20, 30},
                                     {150, 190}, {128, 128}, {192, 260}, {250, 400}, {127, 127}};
    for (std::size_t y = 1; y < height; ++y) {
        for (const auto& [first, last] : spans) {
            as_runs.coverage.runs.push_back({static_cast<std::int32_t>(y), first, last});
            for (std::int32_t x = std::max(first, 0); x <= std::min<std::int32_t>(last, width - 1); ++x) {
                const std::uint32_t colour = 0xFF000000u | (static_cast<std::uint32_t>(x) * 0x010305u);
                if (one_by_one.depth[y * width + static_cast<std::size_t>(x)] == sky)
                    one_by_one.aircraft(static_cast<std::size_t>(x), y, colour);
                as_runs.layer.pixels[y * width + static_cast<std::size_t>(x)] = colour;
                as_runs.depth[y * width + static_cast<std::size_t>(x)] = 5000;
            }
        }
    }
    // Covered: 0..=3, 10..=80, 127..=128, 150..=190, 192..=299 on three rows.
    const std::size_t covered = 3 * (4 + 71 + 2 + 41 + 108);
    EXPECT_EQ(as_runs.blend(config_min(covered + 1)), 0u);
    const std::uint32_t changed = one_by_one.blend(config_min(covered));
    EXPECT_GT(changed, 100u);
    EXPECT_EQ(as_runs.blend(config_min(covered)), changed);
    EXPECT_TRUE(as_runs.layer.pixels == one_by_one.layer.pixels);
}

TEST(AircraftEdgeBlend, CountsOnlyPixelsThatChange) {
    // Sky of the aircraft's own colour: nothing moves.
    Scene s(3, 3, 0xFF404040u);
    s.aircraft(1, 1, 0xFF404040u);
    EXPECT_EQ(s.blend(config_min(1)), 0u);
}

TEST(AircraftEdgeBlend, Settings) {
    struct Case {
        const char* value;
        std::size_t pixels;
    };
    const Case cases[] = {{"0", 1}, {"2.5", 3}, {"35000000", 1'000'000}, {"many", 48}, {"-3", 1}, {"nan", 48}};
    for (const auto& c : cases) {
        auto config = aircraft_edge_blend_config_from_env(
            Environment::from_map({{"ZORV_AIRCRAFT_EDGE_BLEND_MIN_SILHOUETTE_PIXELS", c.value}}));
        EXPECT_EQ(config.min_silhouette_pixels, c.pixels) << c.value;
    }
    auto defaults = aircraft_edge_blend_config_from_env(Environment::from_map({}));
    EXPECT_EQ(defaults, (AircraftEdgeBlendConfig{48, 0.35f, 0.15f}));
    auto strong = aircraft_edge_blend_config_from_env(Environment::from_map(
        {{"ZORV_AIRCRAFT_EDGE_BLEND_STRENGTH", "2"}, {"ZORV_AIRCRAFT_EDGE_SKY_BLEND_STRENGTH", "-1"}}));
    EXPECT_EQ(strong.strength, 1.0f);
    EXPECT_EQ(strong.sky_strength, 0.0f);
}

TEST(AircraftEdgeBlend, RunsOnTheSceneLayerOfABatchedFrameOnly) {
    RenderContext context;
    context.environment = Environment::from_map({{"ZORV_AIRCRAFT_EDGE_BLEND_MIN_SILHOUETTE_PIXELS", "1"}});
    prepare_scene_framebuffer(context, 2, 1);
    reset_frame_depth(context, 2);
    context.scene_framebuffer.pixels = {0xFFFFFFFFu, 0xFF000000u};
    context.frame_depth[0] = 3000;
    AircraftPassState aircraft;
    aircraft.silhouette_coverage.runs = {{0, 0, 0}};
    EXPECT_EQ(run_aircraft_edge_blend(context, aircraft, 2, 1), 0u);  // not batched
    context.scene_framebuffer_active = true;
    EXPECT_EQ(run_aircraft_edge_blend(context, aircraft, 2, 1), 2u);
}

}  // namespace
}  // namespace zorv_client::view3d
