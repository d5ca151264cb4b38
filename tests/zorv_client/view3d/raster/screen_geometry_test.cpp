#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

#include "tests/zorv_client/view3d/pixel_harness.hpp"
#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/screen_geometry.hpp"

namespace zorv_client::view3d {
namespace {

using testing::layer_from_picture;
using testing::layers_match;
using testing::red_argb;
using testing::red_rgba;

struct GeometryScene {
    ViewportRect viewport;
    SoftFramebuffer layer;
    std::vector<float> depth;
    GeometryScene(std::uint32_t w, std::uint32_t h, float stored = std::numeric_limits<float>::infinity())
        : viewport{0, 0, w, h}, depth(std::size_t{w} * h, stored) {
        layer.resize(w, h);
    }
    std::size_t count(std::uint32_t argb) const {
        return static_cast<std::size_t>(std::count(layer.pixels.begin(), layer.pixels.end(), argb));
    }
    std::uint32_t at(std::size_t x, std::size_t y) const { return layer.pixels[y * layer.width + x]; }
};

TEST(DepthTestedSegment, DrawnUpTo64MillimetresBehindAndNeverWritesDepth) {
    // A stored depth of 4032 and a line at 4096 (exactly 64 mm behind; 1/4096 is exact).
    GeometryScene drawn(16, 8, 4032);
    raster_depth_tested_segment(drawn.layer, drawn.viewport, 2, 5, 12, 5, red_rgba, drawn.depth, 4096, 4096, 1);
    EXPECT_EQ(drawn.count(red_argb), 11u);
    for (float d : drawn.depth) EXPECT_EQ(d, 4032.0f);

    GeometryScene hidden(16, 8, 4032);
    raster_depth_tested_segment(hidden.layer, hidden.viewport, 2, 5, 12, 5, red_rgba, hidden.depth, 4097, 4097, 1);
    EXPECT_EQ(hidden.count(red_argb), 0u);

    // A NaN depth draws nothing; over empty depth everything is drawn.
    GeometryScene nan(16, 8, 4032);
    const float q = std::numeric_limits<float>::quiet_NaN();
    raster_depth_tested_point(nan.layer, nan.viewport, 3, 3, red_rgba, nan.depth, q, 1);
    EXPECT_EQ(nan.count(red_argb), 0u);
}

TEST(DepthTestedSegment, ClipsToTheViewport) {
    GeometryScene s(16, 8);
    raster_depth_tested_segment(s.layer, s.viewport, -10, 3, 25, 3, red_rgba, s.depth, 2000, 2000, 1);
    EXPECT_EQ(s.count(red_argb), 16u);  // the whole row 3, nothing else
    for (std::size_t x = 0; x < 16; ++x) EXPECT_EQ(s.at(x, 3), red_argb);

    GeometryScene outside(16, 8);
    raster_depth_tested_segment(outside.layer, outside.viewport, -10, -3, 25, -1, red_rgba, outside.depth, 2000, 2000, 1);
    raster_depth_tested_segment(outside.layer, outside.viewport, 20, 0, 30, 7, red_rgba, outside.depth, 2000, 2000, 1);
    EXPECT_EQ(outside.count(red_argb), 0u);

    // Along the viewport's top and left borders (|p| = 0 with q = 0): drawn.
    GeometryScene border(16, 8);
    raster_depth_tested_segment(border.layer, border.viewport, 0, 0, 15, 0, red_rgba, border.depth, 2000, 2000, 1);
    raster_depth_tested_segment(border.layer, border.viewport, 0, 0, 0, 7, red_rgba, border.depth, 2000, 2000, 1);
    EXPECT_EQ(border.count(red_argb), 16u + 7u);
}

TEST(DepthTestedSegment, ZeroLengthSegmentIsStampedTwice) {
    GeometryScene s(8, 8);
    std::fill(s.layer.pixels.begin(), s.layer.pixels.end(), 0xFF000000u);
    raster_depth_tested_segment(s.layer, s.viewport, 4, 4, 4, 4, 0x80FFFFFFu, s.depth, 2000, 2000, 1);
    const std::uint32_t once = blend_pixel(0xFF000000u, 0x80FFFFFFu);
    EXPECT_EQ(s.at(4, 4), blend_pixel(once, 0x80FFFFFFu));
}

TEST(Brush, WidthOfTheRenderTarget) {
    // The line widths of the four render targets are 1, 2, 2 and 3.
    struct Case {
        std::int32_t width;
        std::initializer_list<std::string_view> picture;
    };
    const Case cases[] = {
        {1, {".....", ".....", "..#..", ".....", "....."}},
        {2, {".....", ".....", "..##.", "..##.", "....."}},
        {3, {".....", ".###.", ".###.", ".###.", "....."}},
    };
    for (const auto& c : cases) {
        GeometryScene s(5, 5);
        raster_depth_tested_point(s.layer, s.viewport, 2, 2, red_rgba, s.depth, 2000, c.width);
        EXPECT_TRUE(layers_match(s.layer, layer_from_picture(c.picture, {{'#', red_argb}, {'.', 0u}}), "brush"))
            << "width " << c.width;
    }
    // A one-pixel segment at width 3 covers a 3 x 3 square at each of its two samples.
    GeometryScene line(8, 5);
    raster_segment_no_depth(line.layer, line.viewport, 2, 2, 3, 2, red_rgba, 3);
    EXPECT_TRUE(layers_match(line.layer,
                             layer_from_picture({"........", ".####...", ".####...", ".####...", "........"},
                                                {{'#', red_argb}, {'.', 0u}}),
                             "segment_width_3"));
}

// Brushes of three pixels stamped, translucent, where the layer holds
// fewer rows than the viewport and the depths end inside a row: each pixel
// that has a layer pixel and a depth passing the soft test is blended once
// per stamp covering it, in order; nothing else is touched.
TEST(Brush, StampsReachingPastTheLayerOrTheDepthsDrawOnlyWhatTheyHold) {
    const ViewportRect viewport{0, 0, 16, 8};
    SoftFramebuffer layer;
    layer.resize(16, 5);
    for (std::size_t i = 0; i < layer.size(); ++i) layer.pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 997);
    std::vector<float> depth(16 * 4 + 7);
    for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = i % 3 == 0 ? 1000.0f : 4032.0f;
    const std::uint32_t colour = 0x80336699u;  // RGBA bytes
    struct Stamp {
        std::int32_t x, y;
    };
    const Stamp stamps[] = {{5, 4}, {6, 4}, {0, 0}, {15, 3}, {9, 5}, {3, 7}, {8, 2}, {8, 2}};
    SoftFramebuffer expected = layer;
    for (const Stamp& p : stamps) {
        for (std::int32_t dy = -1; dy <= 1; ++dy) {
            for (std::int32_t dx = -1; dx <= 1; ++dx) {
                const std::int64_t c = p.x + dx, r = p.y + dy;
                if (c < 0 || r < 0 || c >= 16 || r >= 5) continue;
                const auto i = static_cast<std::size_t>(r * 16 + c);
                if (i >= depth.size() || !(4096.0f <= depth[i] + 64.0f)) continue;
                expected.pixels[i] = blend_pixel(expected.pixels[i], swap_red_blue(colour));
            }
        }
    }
    for (const Stamp& p : stamps) raster_depth_tested_point(layer, viewport, p.x, p.y, colour, depth, 4096.0f, 3);
    EXPECT_TRUE(layer.pixels == expected.pixels);
}

TEST(Points, AlphaZeroChangesNothingAndOpaqueOverwrites) {
    GeometryScene s(4, 4);
    std::fill(s.layer.pixels.begin(), s.layer.pixels.end(), 0x80123456u);
    raster_depth_tested_point(s.layer, s.viewport, 1, 1, 0x00FFFFFFu, s.depth, 2000, 1);
    EXPECT_EQ(s.at(1, 1), 0x80123456u);
    raster_depth_tested_point(s.layer, s.viewport, 1, 1, 0xFF332211u, s.depth, 2000, 1);
    EXPECT_EQ(s.at(1, 1), 0xFF112233u);
}

TEST(SmokePuff, DitheredDiamond) {
    GeometryScene s(20, 20);
    raster_depth_tested_smoke_puff(s.layer, s.viewport, {8, 8, 2000, 8, 8, red_rgba}, s.depth);
    // Half width 4, half height 4, radius 8/2 + 8/4 = 6.
    for (int r = 0; r < 20; ++r) {
        for (int c = 0; c < 20; ++c) {
            const int dx = c - 8, dy = r - 8;
            const bool expected =
                (c + r) % 2 == 0 && std::abs(dx) <= 4 && std::abs(dy) <= 4 && std::abs(dx) + std::abs(dy) < 6;
            EXPECT_EQ(s.at(c, r) == red_argb, expected) << c << "," << r;
        }
    }
    GeometryScene tiny(20, 20);
    raster_depth_tested_smoke_puff(tiny.layer, tiny.viewport, {8, 8, 2000, 1, 1, red_rgba}, tiny.depth);
    EXPECT_EQ(tiny.count(red_argb), 0u);
    // Hidden behind a surface more than 64 mm nearer.
    GeometryScene behind(20, 20, 1000);
    raster_depth_tested_smoke_puff(behind.layer, behind.viewport, {8, 8, 2000, 8, 8, red_rgba}, behind.depth);
    EXPECT_EQ(behind.count(red_argb), 0u);
}

// The rows path against the pixel-by-pixel one: the same layer after the
// same puffs, drawn whole or in strips of any height, over depths that put
// the puffs in front, exactly 64 mm behind, just past that, on NaN and on
// empty depth; with opaque and translucent colours, discs clipped on every
// side, a viewport off the canvas origin, and a layer or depth buffer
// shorter than the viewport.
TEST(SmokePuff, RowsDrawTheSamePixelsAsOnePixelAtATime) {
    struct Case {
        const char* name;
        ViewportRect viewport;
        std::size_t layer_rows;  // of the viewport's height
        std::size_t depth_rows;
    };
    const Case cases[] = {
        {"whole", {0, 0, 61, 47}, 47, 47},
        {"offset viewport", {-13, 9, 64, 40}, 40, 40},
        {"short layer", {5, -3, 37, 29}, 20, 29},
        {"short depth", {0, 0, 45, 33}, 33, 17},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float stored_depths[] = {4032, 1000, 2000, nan, std::numeric_limits<float>::infinity(), 3968, 3967.9f};
    std::vector<ScreenSmokePuff> puffs;
    const std::uint32_t colours[] = {0xFF2040A0u, 0x80C01030u, 0x00FFFFFFu, 0xFE0A0B0Cu};
    for (int i = 0; i < 40; ++i) {
        const std::int32_t x = -20 + (i * 37) % 110, y = -15 + (i * 23) % 80;
        const std::int32_t w = 1 + (i * 13) % 90, h = 1 + (i * 29) % 70;
        const float d = i % 5 == 0 ? 4096.0f : i % 5 == 1 ? 4096.5f : i % 5 == 2 ? nan : 1500.0f + 50.0f * i;
        puffs.push_back({x, y, d, w, h, colours[i % 4]});
    }
    puffs.push_back({30, 20, 4096.0f, 400, 300, 0xFF102030u});  // over everything
    for (const Case& c : cases) {
        SoftFramebuffer base;
        base.resize(c.viewport.width, c.layer_rows);
        for (std::size_t i = 0; i < base.size(); ++i) base.pixels[i] = 0x01010101u * static_cast<std::uint32_t>(i % 251);
        std::vector<float> depth(std::size_t{c.viewport.width} * c.depth_rows);
        for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = stored_depths[(i * 7 + i / 5) % 7];
        SoftFramebuffer expected = base;
        for (const ScreenSmokePuff& puff : puffs) raster_depth_tested_smoke_puff(expected, c.viewport, puff, depth);
        for (const std::int64_t strip : {std::int64_t{1}, std::int64_t{3}, std::int64_t{32}, std::int64_t{1000}}) {
            SoftFramebuffer drawn = base;
            const RowStrip whole = RowStrip::whole(c.viewport);
            for (std::int64_t first = whole.first; first <= whole.last; first += strip)
                for (const ScreenSmokePuff& puff : puffs)
                    raster_depth_tested_smoke_puff_rows(drawn, c.viewport, puff, depth,
                                                        {first, std::min(whole.last, first + strip - 1)});
            EXPECT_TRUE(drawn.pixels == expected.pixels) << c.name << ", strips of " << strip;
        }
        SoftFramebuffer all = base;
        for (const ScreenSmokePuff& puff : puffs)
            raster_depth_tested_smoke_puff_rows(all, c.viewport, puff, depth, RowStrip::all());
        EXPECT_TRUE(all.pixels == expected.pixels) << c.name << ", every row";
    }
}

TEST(SegmentWithoutDepth, IgnoresDepthAndClipsLikeTheTestedOne) {
    GeometryScene s(16, 8, 1.0f);  // everything nearer than any line
    raster_segment_no_depth(s.layer, s.viewport, -10, 3, 25, 3, red_rgba, 1);
    EXPECT_EQ(s.count(red_argb), 16u);
    raster_segment_no_depth(s.layer, s.viewport, -10, -3, -1, -9, red_rgba, 1);
    EXPECT_EQ(s.count(red_argb), 16u);
}

}  // namespace
}  // namespace zorv_client::view3d
