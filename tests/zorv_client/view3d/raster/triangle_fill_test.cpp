#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "tests/zorv_client/view3d/pixel_harness.hpp"
#include "tests/zorv_client/view3d/raster/fill_fixture.hpp"
#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/screen_plane.hpp"
#include "zorv_client/view3d/raster/triangle_fill.hpp"
#include "zorv_client/view3d/raster/triangle_rows.hpp"

namespace zorv_client::view3d {

// The kernel set a case ran on, in a failure's message.
void PrintTo(FillKernels kernels, std::ostream* out) { *out << (kernels == FillKernels::best ? "best" : "portable"); }

namespace {

using testing::FillFixture;
using testing::layer_from_picture;
using testing::layers_match;
using testing::red_argb;
using testing::red_rgba;

const std::array<float, 3> depth_2000 = {2000, 2000, 2000};
const std::array<ScreenPoint2, 3> corner_triangle = {{{0, 0}, {4, 0}, {0, 4}}};

// The depth-tested fill's cases run on each kernel set: the widest the
// processor runs, and the portable ones.
class TriangleFill : public ::testing::TestWithParam<FillKernels> {
protected:
    // A viewport whose fills run the kernels under test.
    FillFixture fixture(std::uint32_t width, std::uint32_t height, std::int32_t x = 0, std::int32_t y = 0) const {
        FillFixture f(width, height, x, y);
        f.kernels = GetParam();
        return f;
    }
};
class TriangleFillHorizonClip : public TriangleFill {};

std::string kernels_name(const ::testing::TestParamInfo<FillKernels>& info) {
    return info.param == FillKernels::best ? "Best" : "Portable";
}
INSTANTIATE_TEST_SUITE_P(Kernels, TriangleFill, ::testing::Values(FillKernels::best, FillKernels::portable),
                         kernels_name);
INSTANTIATE_TEST_SUITE_P(Kernels, TriangleFillHorizonClip,
                         ::testing::Values(FillKernels::best, FillKernels::portable), kernels_name);

TEST_P(TriangleFill, CoversPixelCentresWithTheTopLeftRule) {
    FillFixture f = fixture(8, 8);
    FillStats stats = f.fill(corner_triangle, depth_2000, TriangleColors::flat(red_rgba));
    // Row 0 (centre 0.5): x from 0 to 3.5 covers columns 0-2; row 1: 0 to 2.5;
    // row 2: 0 to 1.5; row 3: 0 to 0.5 covers none (0.5 is the right edge).
    EXPECT_TRUE(layers_match(f.layer,
                             layer_from_picture({"###.....", "##......", "#.......", "........", "........",
                                                 "........", "........", "........"},
                                                {{'#', red_argb}, {'.', 0u}}),
                             "corner_triangle"));
    EXPECT_EQ(stats.depth_pixel_tests, 6u);
    EXPECT_EQ(stats.depth_pixel_writes, 6u);
    EXPECT_EQ(stats.depth_spans, 3u);
    EXPECT_EQ(stats.kept_side_writes, 6u);
    EXPECT_EQ(stats.rows, (RowPair{0, 3}));
    EXPECT_EQ(stats.clipped_rows, (RowPair{0, 3}));

    // Drawn again at the same depth: every test ties and nothing is written.
    FillStats again = f.fill(corner_triangle, depth_2000, TriangleColors::flat(0xFF00FF00u));
    EXPECT_EQ(again.depth_pixel_tests, 6u);
    EXPECT_EQ(again.depth_pixel_writes, 0u);
    EXPECT_EQ(again.depth_spans, 0u);
    EXPECT_EQ(again.rejected_margin_count, 6u);
    EXPECT_EQ(again.rejected_margin_sum, 0.0);
    EXPECT_EQ(f.pixel_at(0, 0), red_argb);
}

// The layer and the depth buffer hold the viewport's pixels only: a viewport
// away from the screen's origin draws the same picture as one at it, on
// every path that stores a flat colour (the terrain fast path stores an
// opaque one as it steps the depths).
TEST_P(TriangleFill, AnOffsetViewportDrawsItsOwnPixels) {
    const std::array<ScreenPoint2, 3> moved = {{{3, 5}, {7, 5}, {3, 9}}};
    for (const std::uint32_t rgba : {red_rgba, 0x800000FFu}) {
        for (const bool terrain : {false, true}) {
            FillFixture at_origin = fixture(16, 8), offset = fixture(16, 8, 3, 5);
            at_origin.fill(corner_triangle, depth_2000, TriangleColors::flat(rgba),
                           FillOptions{.terrain_fast_fill = terrain});
            const FillStats stats =
                offset.fill(moved, depth_2000, TriangleColors::flat(rgba), FillOptions{.terrain_fast_fill = terrain});
            EXPECT_EQ(stats.depth_pixel_writes, 6u);
            EXPECT_TRUE(layers_match(offset.layer, at_origin.layer, "offset_viewport"))
                << std::hex << rgba << " terrain " << terrain;
            for (std::size_t i = 0; i < offset.depth.size(); ++i)
                ASSERT_EQ(std::isinf(offset.depth[i]), std::isinf(at_origin.depth[i])) << "depth " << i;
        }
    }
}

// Triangles whose rows test the edge crossings: small and tall ones on a
// pseudo-random grid of quarter pixels, edges through pixel centres, level
// edges, edges too flat to cross a row, and ends far outside the viewport.
std::vector<std::array<ScreenPoint2, 3>> crossing_triangles() {
    std::vector<std::array<ScreenPoint2, 3>> out = {
        {{{1, 2.5f}, {60, 2.5f}, {1, 69.5f}}},
        {{{0.5f, 0.5f}, {70.5f, 35.5f}, {0.5f, 69.5f}}},
        {{{3, 10}, {50, 10.00000005f}, {20, 60}}},
        {{{-1e9f, -5}, {1e9f, 30}, {40, 75}}},
        {{{-5e9f, 20}, {-4e9f, 50}, {5e9f, 35}}},
        {{{-3e9f, 5}, {-3e9f + 1e3f, 60}, {-2.99e9f, 30}}},
        {{{40, -3e7f}, {41, 3e7f}, {-20, 33.5f}}},
        {{{10.25f, 31.5f}, {70, 32.5f}, {12, 64.5f}}},
    };
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(seed >> 20) % 400 - 60) / 4.0f;
    };
    for (int i = 0; i < 300; ++i) out.push_back({{{next(), next()}, {next(), next()}, {next(), next()}}});
    return out;
}

TEST_P(TriangleFill, EveryRowCoversTheSpanBetweenItsEdgeCrossings) {
    const ViewportRect viewport{0, 0, 80, 70};
    // The crossings of a run of rows, worked out together, are each row's own.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<std::array<ScreenPoint2, 3>> triangles = crossing_triangles();
    triangles.push_back({{{nan, 0}, {40, 10}, {0, 40}}});
    triangles.push_back({{{0, 0}, {40, inf}, {0, 40}}});
    for (const auto& t : triangles) {
        // Runs of one block, of a block and a part, and of all of them.
        for (const std::int32_t count : {1, 5, 8, 13, RowCrossings::max_rows}) {
            for (const std::int32_t first_row : {-7, 0, 31, 45}) {
                RowCrossings crossings;
                crossings.of_rows(t, first_row, count, viewport);
                for (std::int32_t i = 0; i < count; ++i)
                    EXPECT_EQ(crossings.span(i),
                              triangle_row_span(t, static_cast<float>(first_row + i) + 0.5f, viewport))
                        << t[0].x << "," << t[0].y << " " << t[1].x << "," << t[1].y << " " << t[2].x << ","
                        << t[2].y << " row " << first_row + i << " of " << count;
            }
        }
    }
    // The fill draws exactly those spans on the rows it keeps, rows taller
    // than a batch of crossings included.
    for (const auto& t : crossing_triangles()) {
        FillFixture f = fixture(80, 70);
        f.fill(t, depth_2000, TriangleColors::flat(red_rgba));
        const TriangleSetup setup = setup_triangle(f.viewport, t, depth_2000, TriangleColors::flat(red_rgba), false, nullptr);
        for (std::int32_t row = 0; row < 70; ++row) {
            std::optional<PixelRange> expected;
            if (setup.draws && setup.stats.clipped_rows.first <= row && row <= setup.stats.clipped_rows.last)
                expected = triangle_row_span(t, static_cast<float>(row) + 0.5f, f.viewport);
            for (std::int32_t column = 0; column < 80; ++column) {
                const bool inside = expected && expected->first <= column && column <= expected->last;
                ASSERT_EQ(f.pixel_at(column, row), inside ? red_argb : 0u)
                    << t[0].x << "," << t[0].y << " " << t[1].x << "," << t[1].y << " " << t[2].x << "," << t[2].y
                    << " at " << column << "," << row;
            }
        }
    }
}

TEST_P(TriangleFill, CentresOnTheLeftAndTopEdgesAreDrawnOnTheRightAndBottomNot) {
    FillFixture f = fixture(6, 6);
    // Edges through pixel centres: left x = 0.5, top y = 0.5, hypotenuse through (4.5, 0.5) and (0.5, 4.5).
    f.fill({{{0.5f, 0.5f}, {4.5f, 0.5f}, {0.5f, 4.5f}}}, depth_2000, TriangleColors::flat(red_rgba));
    EXPECT_TRUE(layers_match(f.layer,
                             layer_from_picture({"####..", "###...", "##....", "#.....", "......", "......"},
                                                {{'#', red_argb}, {'.', 0u}}),
                             "edge_centres"));
}

TEST_P(TriangleFill, SpansBesideTheViewportDrawNothing) {
    FillFixture f = fixture(8, 8, 10, 0);  // viewport columns 10-17
    // Left of the viewport, and a thin sliver inside it that covers no pixel centre.
    FillStats left = f.fill({{{0, 0}, {6, 0}, {0, 6}}}, depth_2000, TriangleColors::flat(red_rgba));
    FillStats right = f.fill({{{30, 0}, {36, 0}, {30, 6}}}, depth_2000, TriangleColors::flat(red_rgba));
    FillStats sliver = f.fill({{{12.6f, 0}, {12.9f, 0}, {12.6f, 8}}}, depth_2000, TriangleColors::flat(red_rgba));
    EXPECT_EQ(left.depth_pixel_tests + right.depth_pixel_tests + sliver.depth_pixel_tests, 0u);
    EXPECT_EQ(std::count(f.layer.pixels.begin(), f.layer.pixels.end(), 0u), 64);
}

TEST_P(TriangleFill, SharedEdgeIsDrawnOnce) {
    FillFixture f = fixture(8, 8);
    // A 5x5 square at (1.3, 1.3) split on its diagonal, both halves at one depth:
    // a pixel drawn by both would be rejected by the second.
    FillStats a = f.fill({{{1.3f, 1.3f}, {6.3f, 1.3f}, {1.3f, 6.3f}}}, depth_2000, TriangleColors::flat(red_rgba));
    FillStats b = f.fill({{{6.3f, 1.3f}, {6.3f, 6.3f}, {1.3f, 6.3f}}}, depth_2000, TriangleColors::flat(0xFF00FF00u));
    EXPECT_EQ(a.depth_pixel_writes + b.depth_pixel_writes, 25u);
    EXPECT_EQ(a.rejected_margin_count + b.rejected_margin_count, 0u);
}

TEST_P(TriangleFill, UndrawableTrianglesReturnAllZeroStatistics) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::array<ScreenPoint2, 3> cases[] = {
        {{{0, 0}, {2, 2}, {4, 4}}},               // collinear
        {{{0, 0}, {4, 4}, {8, 8.00001f}}},        // collinear within 2^-19 of the area terms
        {{{nan, 0}, {4, 0}, {0, 4}}},
        {{{0, 0}, {4, nan}, {0, 4}}},
        {{{0, 0}, {4, 0}, {inf, 4}}},
        {{{0, 0}, {4, 0}, {0, -inf}}},
    };
    for (const auto& triangle : cases) {
        FillFixture f = fixture(8, 8);
        FillStats stats = f.fill(triangle, depth_2000, TriangleColors::flat(red_rgba));
        EXPECT_EQ(stats, FillStats{}) << triangle[0].x << "," << triangle[1].y << "," << triangle[2].x;
        EXPECT_EQ(std::count(f.layer.pixels.begin(), f.layer.pixels.end(), 0u), 64);
    }
}

TEST_P(TriangleFill, ASetUpSlotReusedHoldsNothingOfItsLastTriangle) {
    // A drawn triangle of per-vertex colours fills every member of its
    // set-up; set up again in the same slot, a triangle that is dropped
    // early must leave the slot as a fresh one would.
    const ViewportRect viewport{0, 0, 8, 8};
    const std::array<ScreenPoint2, 3> drawn = {{{0, 0}, {8, 1}, {2, 7}}};
    const TriangleColors colours = TriangleColors::vertex(0xFF0000FFu, 0xFF00FF00u, 0x80FF0000u);
    const std::array<ScreenPoint2, 3> dropped[] = {
        {{{0, 0.6f}, {8, 0.6f}, {4, 1.4f}}},  // between two rows of pixel centres: no rows
        {{{0, 0}, {2, 2}, {4, 4}}},           // collinear: rows, no area
    };
    for (const auto& triangle : dropped) {
        TriangleSetup slot;
        setup_triangle_into(slot, viewport, drawn, {2000, 3000, 2500}, colours, true, nullptr);
        ASSERT_TRUE(slot.draws && slot.per_pixel_colour);
        setup_triangle_into(slot, viewport, triangle, depth_2000, TriangleColors::flat(red_rgba), false, nullptr);
        EXPECT_EQ(slot, setup_triangle(viewport, triangle, depth_2000, TriangleColors::flat(red_rgba), false, nullptr));
        EXPECT_FALSE(slot.draws);
    }
}

TEST_P(TriangleFill, DepthIsPerspectiveCorrectAndNeverNearerThanTheNearPlane) {
    {
        FillFixture f = fixture(10, 1);
        // Depth 1000 at x = -0.5, 4000 at x = 9.5: column 4's centre lies halfway, where
        // 1/d = (1/1000 + 1/4000) / 2 gives d = 1600 (linear interpolation would give 2500).
        f.fill({{{-0.5f, -10}, {9.5f, 0.5f}, {-0.5f, 10}}}, {1000, 4000, 1000}, TriangleColors::flat(red_rgba));
        EXPECT_NEAR(f.depth_at(4, 0), 1600.0f, 0.05f);
    }
    for (float near_depth : {0.0f, -50.0f, 999.0f, std::numeric_limits<float>::quiet_NaN()}) {
        FillFixture f = fixture(8, 8);
        f.fill(corner_triangle, {near_depth, near_depth, near_depth}, TriangleColors::flat(red_rgba));
        EXPECT_EQ(f.depth_at(0, 0), 1000.001f) << near_depth;
        EXPECT_EQ(f.depth_at(2, 0), 1000.001f) << near_depth;
    }
}

TEST_P(TriangleFill, NearerTrianglesWinAndFartherOnesAreHidden) {
    FillFixture f = fixture(8, 8);
    f.fill(corner_triangle, {3000, 3000, 3000}, TriangleColors::flat(red_rgba));
    FillStats nearer = f.fill(corner_triangle, depth_2000, TriangleColors::flat(0xFF00FF00u));
    EXPECT_EQ(nearer.depth_pixel_writes, 6u);
    EXPECT_EQ(f.pixel_at(1, 1), 0xFF00FF00u);
    FillStats farther = f.fill(corner_triangle, {2500, 2500, 2500}, TriangleColors::flat(0xFFFF0000u));
    EXPECT_EQ(farther.depth_pixel_writes, 0u);
    EXPECT_EQ(farther.rejected_margin_count, 6u);
    EXPECT_NEAR(farther.rejected_margin_min, 500.0f, 0.01f);
    EXPECT_NEAR(farther.rejected_margin_sum, 3000.0, 0.1);
    EXPECT_EQ(f.pixel_at(1, 1), 0xFF00FF00u);
}

TEST_P(TriangleFill, AlphaZeroWritesDepthButNoColour) {
    FillFixture f = fixture(8, 8);
    FillStats stats = f.fill(corner_triangle, depth_2000, TriangleColors::flat(0x00FFFFFFu));
    EXPECT_EQ(stats.depth_pixel_writes, 6u);
    EXPECT_EQ(std::count(f.layer.pixels.begin(), f.layer.pixels.end(), 0u), 64);
    EXPECT_LT(f.depth_at(0, 0), 2001.0f);
    // The invisible triangle now hides a farther one.
    EXPECT_EQ(f.fill(corner_triangle, {2500, 2500, 2500}, TriangleColors::flat(red_rgba)).depth_pixel_writes, 0u);
}

TEST_P(TriangleFill, TranslucentColourBlendsOverTheLayer) {
    FillFixture f = fixture(8, 8);
    std::fill(f.layer.pixels.begin(), f.layer.pixels.end(), 0xFF000000u);
    f.fill(corner_triangle, depth_2000, TriangleColors::flat(0x80FFFFFFu));
    EXPECT_EQ(f.pixel_at(0, 0), 0xFF808080u);
    EXPECT_EQ(f.pixel_at(3, 0), 0xFF000000u);
}

TEST_P(TriangleFill, PerVertexColoursInterpolateByChannel) {
    // Red 0 at x = 0 and y = 8, 240 at x = 8: the plane is R = 30 x, so the
    // centres of row 0 (columns 0-6) take 15, 45, ..., 195; alpha stays 255.
    for (bool subpixel : {false, true}) {
        FillFixture f = fixture(8, 8);
        FillStats stats = f.fill({{{0, 0}, {8, 0}, {0, 8}}}, depth_2000,
                                 TriangleColors::vertex(0xFF000000u, 0xFF0000F0u, 0xFF000000u),
                                 FillOptions{.subpixel_planes = subpixel});
        for (std::uint32_t c = 0; c < 7; ++c) EXPECT_EQ(f.pixel_at(c, 0), 0xFF000000u | ((15 + 30 * c) << 16)) << c;
        EXPECT_EQ(f.pixel_at(7, 0), 0u);
        EXPECT_EQ(stats.depth_spans, 7u);  // one run per row
    }
}

TEST_P(TriangleFill, PerVertexColoursAreEachChannelPlaneRoundedOnceAtThePixelCentre) {
    // Every channel varies (alpha too, opaque or not); steep channels run
    // into both clamps. Each pixel's channel is its plane a x + (b v + c),
    // each multiply-add rounded once, then rounded to 0..255, and the colour
    // is blended over the background.
    const std::array<ScreenPoint2, 3> triangle = {{{1.3f, 0.7f}, {62.9f, 9.2f}, {7.1f, 38.6f}}};
    const TriangleColors colour_sets[] = {
        TriangleColors::vertex(0xFF10C020u, 0xFFF00877u, 0xFF8030FFu),  // opaque
        TriangleColors::vertex(0x80FF0000u, 0xF000FF00u, 0x400000FFu),  // translucent
        TriangleColors::vertex(0xFF00FF00u, 0xFF00FF00u, 0xFFFFFFFFu),  // two equal corners
    };
    constexpr std::uint32_t background = 0xFF204060u;
    for (const TriangleColors& colours : colour_sets) {
        for (const bool terrain : {false, true}) {
            FillFixture f = fixture(64, 40);
            std::fill(f.layer.pixels.begin(), f.layer.pixels.end(), background);
            f.fill(triangle, depth_2000, colours, FillOptions{.terrain_fast_fill = terrain});
            ScreenPlane planes[4];
            for (unsigned ch = 0; ch < 4; ++ch) {
                std::array<float, 3> values;
                for (std::size_t i = 0; i < 3; ++i) values[i] = static_cast<float>((colours.colours[i] >> (8 * ch)) & 0xFF);
                planes[ch] = *screen_scalar_plane_from_triangle_values(triangle, values, false);
            }
            for (std::uint32_t row = 0; row < 40; ++row) {
                for (std::uint32_t column = 0; column < 64; ++column) {
                    if (std::isinf(f.depth_at(column, row))) {
                        ASSERT_EQ(f.pixel_at(column, row), background);
                        continue;
                    }
                    const float x = static_cast<float>(column) + 0.5f, v = static_cast<float>(row) + 0.5f;
                    auto channel = [&](unsigned ch) {
                        return channel_from_float(std::fma(planes[ch].a, x, std::fma(planes[ch].b, v, planes[ch].c)));
                    };
                    const std::uint32_t colour = channel(3) << 24 | channel(0) << 16 | channel(1) << 8 | channel(2);
                    ASSERT_EQ(f.pixel_at(column, row), blend_pixel(background, colour))
                        << std::hex << colours.colours[0] << " terrain " << terrain << std::dec << " at " << column
                        << "," << row;
                }
            }
        }
    }
}

TEST_P(TriangleFill, IdenticalVertexColoursDrawLikeOneFlatColour) {
    FillFixture flat = fixture(8, 8), vertex = fixture(8, 8);
    std::fill(flat.layer.pixels.begin(), flat.layer.pixels.end(), 0xFF203040u);
    vertex.layer.pixels = flat.layer.pixels;
    FillStats a = flat.fill(corner_triangle, depth_2000, TriangleColors::flat(0x80336699u));
    FillStats b = vertex.fill(corner_triangle, depth_2000, TriangleColors::vertex(0x80336699u, 0x80336699u, 0x80336699u),
                              FillOptions{.terrain_fast_fill = true});
    EXPECT_TRUE(layers_match(vertex.layer, flat.layer, "identical_vertex_colours"));
    EXPECT_EQ(b.depth_spans, a.depth_spans);
    EXPECT_EQ(b.terrain_depth_slow_color_plane_spans, 0u);  // took the flat fast path
    EXPECT_EQ(b.terrain_depth_fast_spans, 3u);
}

TEST_P(TriangleFill, TerrainFastPathSkipsTheTestOverEmptyDepth) {
    FillFixture f = fixture(8, 8);
    // Row 0 of the triangle covers columns 0-6; columns 2 and 3 already hold a
    // nearer surface, column 5 a farther one.
    f.depth[2] = 500;
    f.depth[3] = 500;
    f.depth[5] = 1e9f;
    FillStats stats = f.fill({{{0, 0}, {8, 0}, {0, 8}}}, depth_2000, TriangleColors::flat(red_rgba),
                             FillOptions{.terrain_fast_fill = true});
    // Rows 0-6 cover 7, 6, ..., 1 pixels: 28 in all, one eligible span per row.
    EXPECT_EQ(stats.terrain_depth_fast_eligible_spans, 7u);
    EXPECT_EQ(stats.terrain_depth_fast_eligible_pixels, 28u);
    // Row 0 splits into empty runs [0,1], [4], [6] and drawn runs [2,3], [5].
    EXPECT_EQ(stats.terrain_depth_fast_spans, 3u + 6u);
    EXPECT_EQ(stats.terrain_depth_fast_pixels, 4u + 21u);
    EXPECT_EQ(stats.terrain_depth_slow_existing_depth_spans, 2u);
    EXPECT_EQ(stats.terrain_depth_slow_existing_depth_pixels, 3u);
    EXPECT_EQ(stats.depth_pixel_tests, 3u);
    EXPECT_EQ(stats.depth_pixel_writes, 26u);
    // Without a horizon clip every write is on the kept side.
    EXPECT_EQ(stats.kept_side_writes, 26u);
    EXPECT_EQ(stats.clip_side_writes, 0u);
    EXPECT_EQ(stats.depth_spans, 10u);
    EXPECT_EQ(stats.rejected_margin_count, 2u);
    EXPECT_EQ(f.pixel_at(2, 0), 0u);
    EXPECT_EQ(f.pixel_at(3, 0), 0u);
    EXPECT_EQ(f.pixel_at(5, 0), red_argb);
    EXPECT_EQ(f.depth[2], 500.0f);
    EXPECT_LT(f.depth[5], 3000.0f);
}

// A terrain span of a few pixels over empty depth is stored as the tested
// fill stores it, and the row's pixels and depths beside it, drawn or not,
// stay as they were to the bit.
TEST_P(TriangleFill, ShortTerrainSpansLeaveTheRestOfTheirRowAsItWas) {
    const std::array<ScreenPoint2, 3> small = {{{1, 1}, {6, 1}, {1, 3}}};  // row 1: columns 1-4, row 2: column 1
    const std::array<float, 3> sloped = {2000, 3100, 2600};
    FillFixture tested = fixture(16, 4);
    tested.fill(small, sloped, TriangleColors::flat(red_rgba));

    FillFixture f = fixture(16, 4);
    const float beside[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-42f, 500.0f, 7.0e9f};
    for (std::size_t row : {1u, 2u}) {
        for (std::size_t k = 0; k < 5; ++k) {
            const std::size_t column = (row == 1 ? 6 : 4) + k;
            f.depth[row * 16 + column] = beside[k];
            f.layer.pixels[row * 16 + column] = 0x11223300u + static_cast<std::uint32_t>(k);
        }
        f.layer.pixels[row * 16] = 0x44556677u;
    }
    const FillFixture before = f;
    const FillStats stats = f.fill(small, sloped, TriangleColors::flat(red_rgba), FillOptions{.terrain_fast_fill = true});
    EXPECT_EQ(stats.terrain_depth_fast_spans, 2u);
    EXPECT_EQ(stats.terrain_depth_fast_pixels, 5u);
    EXPECT_EQ(stats.depth_pixel_tests, 0u);
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t column = 0; column < 16; ++column) {
            SCOPED_TRACE(::testing::Message() << column << "," << row);
            const bool drawn = !std::isinf(tested.depth_at(column, row));
            EXPECT_EQ(drawn, (row == 1 && column >= 1 && column <= 4) || (row == 2 && column == 1));
            const FillFixture& expected = drawn ? tested : before;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(f.depth_at(column, row)),
                      std::bit_cast<std::uint32_t>(expected.depth_at(column, row)));
            EXPECT_EQ(f.pixel_at(column, row), expected.pixel_at(column, row));
        }
    }
}

// Terrain spans of every length from 1 to 32 pixels, beside drawn and
// odd depths and with drawn depth inside some, and spans that end at the
// row's end: the fast path stores what the tested fill stores, to the bit,
// and leaves every other pixel as it was.
TEST_P(TriangleFill, TerrainSpansOfAnyLengthStoreWhatTheTestedFillStores) {
    const std::array<float, 3> sloped = {2000, 3100, 2600};
    const float beside[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-42f, 500.0f, 7.0e9f, 0.0f, 1e9f};
    const std::array<std::array<ScreenPoint2, 3>, 4> triangles = {{
        {{{1, 1}, {33, 1}, {1, 33}}},    // rows 1-32, spans of 32 down to 1 pixels
        {{{8, 2}, {40, 2}, {40, 30}}},   // spans that end at the row's end
        {{{0, 34}, {40, 34}, {0, 36}}},  // two rows of 40 and 20 pixels, in whole eights
        {{{5, 38}, {40, 38}, {40, 40}}},  // the buffer's last rows (26 and 9 pixels), to its last pixel
    }};
    // One flat colour, and opaque colours per vertex (the channel planes).
    const std::array<TriangleColors, 2> colourings = {TriangleColors::flat(red_rgba),
                                                      TriangleColors::vertex(0xFF0000F0u, 0xFF00F000u, 0xFFF00000u)};
    for (const TriangleColors& colours : colourings) {
        for (const auto& triangle : triangles) {
            SCOPED_TRACE(::testing::Message() << triangle[0].x << "," << triangle[0].y << " per vertex "
                                              << colours.per_vertex);
            FillFixture tested = fixture(40, 40);
            tested.fill(triangle, sloped, colours);
            // Around each row's span, and at a few pixels inside spans,
            // values already drawn (or not numbers).
            FillFixture prepared = fixture(40, 40);
            for (std::size_t row = 0; row < 40; ++row) {
                std::size_t last = 0;
                for (std::size_t column = 0; column < 40; ++column)
                    if (!std::isinf(tested.depth_at(column, row))) last = column;
                for (std::size_t k = 1; k <= 8 && last + k < 40; ++k) {
                    prepared.depth[row * 40 + last + k] = beside[(row + k) % 7];
                    prepared.layer.pixels[row * 40 + last + k] = 0x11223300u + static_cast<std::uint32_t>(k);
                }
                if (row % 5 == 3) prepared.depth[row * 40 + 9 + row % 3] = beside[row % 7];
                if (row % 4 == 1 && last >= 2) prepared.depth[row * 40 + last - 1] = beside[row % 7];
            }
            tested = prepared;
            tested.fill(triangle, sloped, colours);
            FillFixture fast = prepared;
            const FillStats stats = fast.fill(triangle, sloped, colours, FillOptions{.terrain_fast_fill = true});
            EXPECT_GT(stats.terrain_depth_fast_pixels + stats.terrain_depth_slow_color_plane_pixels, 20u);
            for (std::size_t i = 0; i < fast.depth.size(); ++i) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.depth[i]), std::bit_cast<std::uint32_t>(tested.depth[i])) << i;
                EXPECT_EQ(fast.layer.pixels[i], tested.layer.pixels[i]) << i;
            }
        }
    }
}

TEST_P(TriangleFill, PerVertexColourKeepsTerrainSpansOffTheFastPath) {
    FillFixture f = fixture(8, 8);
    FillStats stats = f.fill(corner_triangle, depth_2000, TriangleColors::vertex(0xFF000000u, 0xFF0000F0u, 0xFF000000u),
                             FillOptions{.terrain_fast_fill = true});
    EXPECT_EQ(stats.terrain_depth_slow_color_plane_spans, 3u);
    EXPECT_EQ(stats.terrain_depth_slow_color_plane_pixels, 6u);
    EXPECT_EQ(stats.terrain_depth_fast_eligible_spans, 0u);
    EXPECT_EQ(stats.depth_pixel_tests, 6u);
}

// A colour-plane triangle whose every depth lies beyond reach (1/q is
// unusable, the fallback infinite) is tested at each pixel and stored at
// none, over empty depth too.
TEST_P(TriangleFill, ColourPlanesAtAnInfiniteDepthAreTestedAndRejected) {
    FillFixture f = fixture(8, 8);
    const float infinity = std::numeric_limits<float>::infinity();
    FillStats stats = f.fill(corner_triangle, {infinity, infinity, infinity},
                             TriangleColors::vertex(0xFF000000u, 0xFF0000F0u, 0xFF000000u),
                             FillOptions{.terrain_fast_fill = true});
    EXPECT_EQ(stats.terrain_depth_slow_color_plane_pixels, 6u);
    EXPECT_EQ(stats.depth_pixel_tests, 6u);
    EXPECT_EQ(stats.depth_pixel_writes, 0u);
    EXPECT_EQ(stats.depth_spans, 0u);
    for (std::size_t i = 0; i < f.depth.size(); ++i) {
        EXPECT_EQ(f.layer.pixels[i], 0u) << i;
        EXPECT_TRUE(std::isinf(f.depth[i])) << i;
    }
}

TEST_P(TriangleFill, CoverageRecordsEachWrittenPixelOnce) {
    FillFixture f = fixture(8, 8);
    CoverageRecord coverage;
    f.fill(corner_triangle, {3000, 3000, 3000}, TriangleColors::flat(red_rgba), FillOptions{.coverage = &coverage});
    // One run per row, as written.
    EXPECT_EQ(coverage.runs, (std::vector<PixelRun>{{0, 0, 2}, {1, 0, 1}, {2, 0, 0}}));
    f.fill(corner_triangle, depth_2000, TriangleColors::flat(red_rgba), FillOptions{.coverage = &coverage});
    EXPECT_EQ(coverage.runs.size(), 6u);
    EXPECT_EQ(covered_pixels(coverage, 8), (std::vector<std::size_t>{0, 1, 2, 8, 9, 16}));
}

TEST_P(TriangleFill, PartlyHiddenSpansDrawTheSameInStripsAsWhole) {
    // A 12 x 2 rectangle at depth 1024 (exact in 1/depth) over stored depth
    // that is nearer (1010) in columns 3, 4 and 9, and NaN in column 6
    // (never replaced).
    const std::array<float, 3> depth_1024 = {1024, 1024, 1024};
    const std::array<std::array<ScreenPoint2, 3>, 2> rectangle = {{{{{0, 0}, {12, 0}, {0, 2}}}, {{{12, 0}, {12, 2}, {0, 2}}}}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto prepared = [&] {
        FillFixture f = fixture(12, 2);
        for (std::size_t row = 0; row < 2; ++row) {
            for (std::size_t column : {3, 4, 9}) f.depth[row * 12 + column] = 1010;
            f.depth[row * 12 + 6] = nan;
        }
        return f;
    };
    FillFixture whole = prepared(), strips = prepared();
    CoverageRecord whole_coverage, strip_coverage;
    FillCounts counts;
    std::uint32_t whole_writes = 0, whole_spans = 0;
    for (const auto& t : rectangle) {
        const FillStats stats = whole.fill(t, depth_1024, TriangleColors::flat(red_rgba), FillOptions{.coverage = &whole_coverage});
        whole_writes += stats.depth_pixel_writes;
        whole_spans += stats.depth_spans;
        const TriangleSetup setup = setup_triangle(strips.viewport, t, depth_1024, TriangleColors::flat(red_rgba), false, nullptr);
        for (const RowStrip strip : {RowStrip{0, 0}, RowStrip{1, 1}})
            fill_triangle_rows(setup, strips.layer, strips.viewport, DepthTarget{strips.depth, 12},
                               FillOptions{.coverage = &strip_coverage, .kernels = GetParam()}, strip, counts);
    }
    // Runs 0-2, 5, 7-8 and 10-11 of each row.
    const std::vector<PixelRun> runs = {{0, 0, 2}, {0, 5, 5}, {0, 7, 8}, {0, 10, 11},
                                        {1, 0, 2}, {1, 5, 5}, {1, 7, 8}, {1, 10, 11}};
    for (const CoverageRecord* coverage : {&whole_coverage, &strip_coverage}) {
        std::vector<PixelRun> merged = coverage->runs;
        merge_pixel_runs(merged);
        EXPECT_EQ(merged, runs);
    }
    EXPECT_EQ(whole_writes, 16u);
    EXPECT_EQ(counts.writes, 16u);
    EXPECT_EQ(counts.depth_spans, whole_spans);
    EXPECT_EQ(counts.tests, 24u);
    EXPECT_TRUE(layers_match(strips.layer, whole.layer, "strips"));
    for (std::size_t i = 0; i < whole.depth.size(); ++i) {
        const float expected = i % 12 == 6 ? nan : (i % 12 == 3 || i % 12 == 4 || i % 12 == 9) ? 1010.0f : 1024.0f;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(strips.depth[i]), std::bit_cast<std::uint32_t>(expected)) << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(whole.depth[i]), std::bit_cast<std::uint32_t>(expected)) << i;
    }
}

TEST_P(TriangleFill, TestedSpansStoreEveryNearerPixelAndOnlyThose) {
    // Two triangles that leave a gap between them, one with spans to the
    // row's end (a width that is not a whole number of eights), one with
    // spans from the row's start, long enough to step in runs, drawn over
    // depth that is empty, nearer, farther or not a number, alone and in
    // clusters, at the ends of spans and just past them. Each pixel must end
    // as the same triangles drawn over empty depth say: the new depth where
    // it is nearer than the stored one, else the stored depth and colour.
    constexpr std::uint32_t width = 45, height = 12;
    const std::array<std::array<ScreenPoint2, 3>, 2> triangles = {{{{{1, 0}, {45, 0}, {45, 12}}},
                                                                   {{{0, 0}, {30, 12}, {0, 12}}}}};
    const std::array<float, 3> sloped = {2000, 3300, 2600};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FillFixture fresh = fixture(width, height);
    for (const auto& t : triangles) fresh.fill(t, sloped, TriangleColors::flat(red_rgba));
    FillFixture prepared = fixture(width, height);
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            const std::size_t i = row * width + column;
            prepared.layer.pixels[i] = 0x11223300u + static_cast<std::uint32_t>(i % 256);
            if (row == 0 || row == 7) continue;  // rows over empty depth only
            if ((column * 7 + row * 3) % 11 == 0) prepared.depth[i] = 1500.0f;  // nearer
            if ((column + row) % 17 == 0) prepared.depth[i] = nan;
            if ((column * 5 + row) % 13 == 0) prepared.depth[i] = 9000.0f;  // farther
            if (row == 4 && column >= 20 && column < 28) prepared.depth[i] = 1200.0f;  // a whole eight nearer
            if (row == 9 && column + 3 >= width) prepared.depth[i] = 1000.5f;  // the last pixels of the row
        }
    }
    FillFixture drawn = prepared;
    CoverageRecord coverage;
    std::uint64_t writes = 0, tests = 0;
    for (const auto& t : triangles) {
        const FillStats stats = drawn.fill(t, sloped, TriangleColors::flat(red_rgba), FillOptions{.coverage = &coverage});
        writes += stats.depth_pixel_writes;
        tests += stats.depth_pixel_tests;
    }
    std::vector<PixelRun> expected_runs;
    std::uint64_t expected_writes = 0, covered = 0;
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            const std::size_t i = row * width + column;
            const float new_depth = fresh.depth[i];
            if (!std::isinf(new_depth)) ++covered;
            const bool nearer = new_depth < prepared.depth[i];
            EXPECT_EQ(std::bit_cast<std::uint32_t>(drawn.depth[i]),
                      std::bit_cast<std::uint32_t>(nearer ? new_depth : prepared.depth[i]))
                << column << "," << row;
            EXPECT_EQ(drawn.layer.pixels[i], nearer ? red_argb : prepared.layer.pixels[i]) << column << "," << row;
            if (!nearer) continue;
            ++expected_writes;
            const auto c = static_cast<std::int32_t>(column);
            if (!expected_runs.empty() && expected_runs.back().row == static_cast<std::int32_t>(row) &&
                expected_runs.back().last + 1 == c)
                expected_runs.back().last = c;
            else
                expected_runs.push_back({static_cast<std::int32_t>(row), c, c});
        }
    }
    EXPECT_GT(expected_writes, 250u);
    EXPECT_LT(expected_writes, covered);
    EXPECT_EQ(writes, expected_writes);
    EXPECT_EQ(tests, covered);
    std::vector<PixelRun> runs = coverage.runs;
    merge_pixel_runs(runs);
    EXPECT_EQ(runs, expected_runs);
}

// Over every kind of stored depth, each path writes a pixel exactly where
// its rule says: where the new depth is strictly nearer, and, on the
// terrain's fast path of one flat colour, wherever the stored depth is an
// infinity of either sign. Colour planes are tested on the terrain's path
// too, so minus infinity rejects them as it rejects the tested fill.
TEST_P(TriangleFill, EveryPathWritesWhereItsDepthRuleSays) {
    constexpr std::uint32_t width = 40, height = 12;
    const std::array<std::array<ScreenPoint2, 3>, 2> rectangle = {
        {{{{0, 0}, {40, 0}, {0, 12}}}, {{{40, 0}, {40, 12}, {0, 12}}}}};
    const std::array<float, 3> sloped = {2000, 3300, 2600};
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float kinds[] = {inf, -inf, nan, 1500.0f, 9000.0f};
    const TriangleColors colourings[] = {
        TriangleColors::flat(red_rgba),
        TriangleColors::flat(0x80FF8040u),
        TriangleColors::vertex(0xFF0000F0u, 0xFF00F000u, 0xFFF00000u),  // opaque planes
        TriangleColors::vertex(0x800000F0u, 0xC000F000u, 0xFFF00000u),  // translucent planes
    };
    // Each kind of stored depth over the whole buffer, then all of them
    // mixed in runs of one to four pixels.
    for (std::size_t kind = 0; kind <= std::size(kinds); ++kind) {
        auto stored_at = [&](std::size_t column, std::size_t row) {
            return kind < std::size(kinds) ? kinds[kind] : kinds[(column / (1 + row % 4) + row) % std::size(kinds)];
        };
        for (const TriangleColors& colours : colourings) {
            for (const bool terrain : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "stored kind " << kind << " colour " << std::hex
                                                  << colours.colours[0] << std::dec << " terrain " << terrain);
                FillFixture fresh = fixture(width, height), prepared = fixture(width, height);
                for (std::size_t i = 0; i < fresh.layer.pixels.size(); ++i)
                    fresh.layer.pixels[i] = prepared.layer.pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 40503u);
                for (std::size_t row = 0; row < height; ++row)
                    for (std::size_t column = 0; column < width; ++column)
                        prepared.depth[row * width + column] = stored_at(column, row);
                FillFixture drawn = prepared;
                std::uint64_t writes = 0;
                for (const auto& t : rectangle) {
                    fresh.fill(t, sloped, colours, FillOptions{.terrain_fast_fill = terrain});
                    writes += drawn.fill(t, sloped, colours, FillOptions{.terrain_fast_fill = terrain}).depth_pixel_writes;
                }
                const bool untested = terrain && !colours.per_vertex;
                std::uint64_t expected_writes = 0;
                for (std::size_t i = 0; i < drawn.depth.size(); ++i) {
                    const float stored = prepared.depth[i];
                    ASSERT_FALSE(std::isinf(fresh.depth[i])) << i;
                    const bool written = (untested && std::isinf(stored)) || fresh.depth[i] < stored;
                    expected_writes += written ? 1 : 0;
                    const FillFixture& expected = written ? fresh : prepared;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(drawn.depth[i]), std::bit_cast<std::uint32_t>(expected.depth[i]))
                        << i;
                    ASSERT_EQ(drawn.layer.pixels[i], expected.layer.pixels[i]) << i;
                }
                EXPECT_EQ(writes, expected_writes);
            }
        }
    }
}

TEST_P(TriangleFill, DrawsIntoTheViewportRelativeLayer) {
    FillFixture f = fixture(4, 3, 2, 1);  // viewport at (2, 1), 4 x 3
    FillStats stats = f.fill({{{-100, -100}, {300, -100}, {-100, 300}}}, depth_2000, TriangleColors::flat(red_rgba));
    EXPECT_EQ(stats.rows, (RowPair{1, 3}));
    EXPECT_EQ(stats.depth_pixel_writes, 12u);
    EXPECT_EQ(stats.depth_spans, 3u);
    EXPECT_EQ(std::count(f.layer.pixels.begin(), f.layer.pixels.end(), red_argb), 12);
}

TEST_P(TriangleFill, OpaqueRunsReachingPastANarrowerLayerAreClippedToIt) {
    // A 4 x 3 viewport over a layer of 3 x 3: the far triangle's runs reach
    // past the layer's last column, the nearer one's lie inside it.
    FillFixture f = fixture(4, 3);
    f.layer.resize(3, 3);
    f.layer.pixels.assign(12, 0u);  // three guard pixels after the last row
    const FillStats far = f.fill({{{-100, -100}, {300, -100}, {-100, 300}}}, depth_2000, TriangleColors::flat(red_rgba));
    EXPECT_EQ(far.depth_pixel_writes, 12u);
    EXPECT_EQ(far.depth_spans, 3u);
    constexpr std::uint32_t green = 0xFF00FF00u;
    const FillStats near = f.fill({{{0, 0}, {3, 0}, {0, 3}}}, {1000, 1000, 1000}, TriangleColors::flat(green));
    EXPECT_EQ(near.depth_pixel_writes, 3u);
    const std::uint32_t r = red_argb;
    EXPECT_EQ(f.layer.pixels, (std::vector<std::uint32_t>{green, green, r, green, r, r, r, r, r, 0, 0, 0}));
    EXPECT_LT(f.depth_at(3, 2), 2001.0f);  // the depth past the layer is still written
}

TEST_P(TriangleFill, SpansOutsideTheDepthBufferAreSkippedUncounted) {
    FillFixture f = fixture(8, 8);
    f.depth.resize(10);  // rows 1 and beyond do not fit
    FillStats stats = f.fill(corner_triangle, depth_2000, TriangleColors::flat(red_rgba));
    EXPECT_EQ(stats.depth_pixel_tests, 3u);
    EXPECT_EQ(stats.depth_pixel_writes, 3u);
    EXPECT_EQ(f.pixel_at(0, 1), 0u);
}

// A rolled camera's horizon: H = (x - 32) / 64 - (y - 24) / 32 over a 64 x 48
// viewport, so the line runs through y = 24 + (x - 32) / 2 and the sky lies above it.
TerrainHorizonClip rolled_clip(std::int32_t margin) {
    return {.center_x = 32, .center_y = 24, .x_coef = 1.0f / 64, .y_coef = -1.0f / 32, .base = 0, .margin_px = margin};
}

TEST_P(TriangleFillHorizonClip, SkyTriangleKeepsOnlyPixelsWithinTheMarginOfTheLine) {
    FillFixture f = fixture(64, 48);
    TerrainHorizonClip clip = rolled_clip(4);
    // Wholly on the sky side. Rows 10-26; the row range keeps 15-26 (5 skipped).
    // Row r crosses the line at x = 32 + 2 (r + 0.5 - 24), kept up to floor(x) + 4.
    // Rows 15-23 lose their whole span; row 24 keeps column 37 of 37-39 (clipped);
    // row 25 keeps 38-39; row 26 keeps 39.
    FillStats stats = f.fill({{{20, 10}, {40, 10}, {40, 27}}}, depth_2000, TriangleColors::flat(red_rgba),
                             FillOptions{.horizon_clip = &clip});
    EXPECT_EQ(stats.rows, (RowPair{10, 26}));
    EXPECT_EQ(stats.clipped_rows, (RowPair{15, 26}));
    EXPECT_EQ(stats.terrain_horizon_rows_skipped, 5u);
    EXPECT_EQ(stats.terrain_horizon_spans_skipped, 9u);
    EXPECT_EQ(stats.terrain_horizon_spans_clipped, 1u);
    EXPECT_EQ(stats.depth_pixel_writes, 4u);
    EXPECT_EQ(stats.clip_side_writes, 4u);
    EXPECT_EQ(stats.kept_side_writes, 0u);
    EXPECT_EQ(f.pixel_at(37, 24), red_argb);
    EXPECT_EQ(f.pixel_at(38, 24), 0u);
    EXPECT_EQ(f.pixel_at(38, 25), red_argb);
    EXPECT_EQ(f.pixel_at(39, 25), red_argb);
    EXPECT_EQ(f.pixel_at(39, 26), red_argb);
}

TEST_P(TriangleFillHorizonClip, TrianglesCrossingTheLineOrBelowItAreDrawnWhole) {
    TerrainHorizonClip level{.center_x = 32, .center_y = 24, .x_coef = 0, .y_coef = -1.0f / 32, .base = 0, .margin_px = 0};
    const std::array<ScreenPoint2, 3> crossing = {{{10, 10}, {30, 10}, {10, 40}}};
    const std::array<ScreenPoint2, 3> below = {{{10, 30}, {30, 30}, {10, 40}}};
    for (const auto& triangle : {crossing, below}) {
        FillFixture clipped = fixture(64, 48), plain = fixture(64, 48);
        FillStats a = clipped.fill(triangle, depth_2000, TriangleColors::flat(red_rgba), FillOptions{.horizon_clip = &level});
        FillStats b = plain.fill(triangle, depth_2000, TriangleColors::flat(red_rgba));
        EXPECT_EQ(a, b);
        EXPECT_TRUE(layers_match(clipped.layer, plain.layer, "clip_dropped"));
    }
}

TEST_P(TriangleFillHorizonClip, TriangleWhollyAboveALevelHorizonDrawsNothing) {
    TerrainHorizonClip level{.center_x = 32, .center_y = 24, .x_coef = 0, .y_coef = -1.0f / 32, .base = 0, .margin_px = 0};
    FillFixture f = fixture(64, 48);
    FillStats stats = f.fill({{{10, 2}, {30, 2}, {10, 20}}}, depth_2000, TriangleColors::flat(red_rgba),
                             FillOptions{.horizon_clip = &level});
    EXPECT_EQ(stats.rows, (RowPair{2, 19}));
    EXPECT_EQ(stats.clipped_rows, (RowPair{1, 0}));
    EXPECT_EQ(stats.terrain_horizon_rows_skipped, 18u);
    EXPECT_EQ(stats.depth_pixel_writes, 0u);
}

// The two kernel sets draw the same: triangles of every shape, flat or
// per vertex, opaque or not, on every path (tested, terrain, horizon clip,
// coverage record, subpixel planes), one over another on depth that holds
// every kind of value (in bands of rows of one kind, and mixed), give the
// same pixels, depths, counts and coverage.
TEST(TriangleFillKernels, BothSetsGiveTheSamePixelsDepthsAndCounts) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float stored_kinds[] = {inf, -inf, nan, 1500.0f, 9000.0f, -0.0f, 1e-42f, inf, inf};
    const std::array<std::array<float, 3>, 4> depth_sets = {{{2000, 3300, 2600}, {1200, 9000, 4000}, {5000, 5000, 5000},
                                                             {0, 4000, nan}}};
    const TriangleColors colourings[] = {
        TriangleColors::vertex(0xFF0000F0u, 0xFF00F000u, 0xFFF00000u),
        TriangleColors::flat(red_rgba),
        TriangleColors::vertex(0x800000F0u, 0xC000F000u, 0xFFF00000u),
        TriangleColors::flat(0x80FF8040u),
    };
    const TerrainHorizonClip clip{.center_x = 40, .center_y = 35, .x_coef = 1.0f / 80, .y_coef = -1.0f / 35, .base = 0,
                                  .margin_px = 3};
    const FillOptions paths[] = {
        FillOptions{},
        FillOptions{.terrain_fast_fill = true},
        FillOptions{.subpixel_planes = true, .terrain_fast_fill = true},
        FillOptions{.horizon_clip = &clip},
        FillOptions{.horizon_clip = &clip, .terrain_fast_fill = true},
        FillOptions{.coverage = nullptr},  // given a record of its own below
    };
    const auto triangles = crossing_triangles();
    for (std::size_t path = 0; path < std::size(paths); ++path) {
        SCOPED_TRACE(::testing::Message() << "path " << path);
        FillFixture best(80, 70), portable(80, 70);
        portable.kernels = FillKernels::portable;
        for (std::size_t i = 0; i < best.depth.size(); ++i) {
            const std::size_t band = i / 80 / 6;
            const std::size_t kind = band % 2 == 0 ? band / 2 : i / (1 + i % 5) + i / 80;
            best.depth[i] = portable.depth[i] = stored_kinds[kind % std::size(stored_kinds)];
            best.layer.pixels[i] = portable.layer.pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 40503u);
        }
        CoverageRecord best_coverage, portable_coverage;
        const bool record = path + 1 == std::size(paths);
        for (std::size_t n = 0; n < triangles.size(); ++n) {
            const TriangleColors& colours = colourings[n % std::size(colourings)];
            const std::array<float, 3>& depths = depth_sets[n / std::size(colourings) % depth_sets.size()];
            FillOptions best_options = paths[path], portable_options = paths[path];
            if (record) {
                best_options.coverage = &best_coverage;
                portable_options.coverage = &portable_coverage;
            }
            const FillStats a = best.fill(triangles[n], depths, colours, best_options);
            const FillStats b = portable.fill(triangles[n], depths, colours, portable_options);
            ASSERT_EQ(a, b) << "triangle " << n;
        }
        EXPECT_TRUE(layers_match(best.layer, portable.layer, "kernel_sets"));
        for (std::size_t i = 0; i < best.depth.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(best.depth[i]), std::bit_cast<std::uint32_t>(portable.depth[i])) << i;
        EXPECT_EQ(best_coverage.runs, portable_coverage.runs);
    }
}

TEST(RenderStatsFromFill, AddsToTotalsAndToTheLane) {
    RenderStats stats;
    stats.depth_pixel_writes_by_phase[1] = 0xFFFFFFFEu;
    FillStats fill;
    fill.depth_spans = 2;
    fill.depth_pixel_tests = 9;
    fill.depth_pixel_writes = 5;
    fill.terrain_horizon_rows_skipped = 3;
    fill.terrain_depth_fast_pixels = 4;
    add_fill_stats(stats, RenderLane::Terrain, fill);
    add_fill_stats(stats, RenderLane::Aircraft, fill);
    EXPECT_EQ(stats.rasterized, 2u);
    EXPECT_EQ(stats.depth_spans, 4u);
    EXPECT_EQ(stats.depth_pixel_tests, 18u);
    EXPECT_EQ(stats.depth_pixel_writes_by_phase[1], 0xFFFFFFFFu);
    EXPECT_EQ(stats.depth_pixel_tests_by_phase[5], 9u);
    EXPECT_EQ(stats.terrain_horizon_rows_skipped, 6u);
    EXPECT_EQ(stats.terrain_depth_fast_pixels, 8u);
}

TEST(ScreenPlane, SolvesAPlaneThroughThreeValuesInEitherPrecision) {
    for (bool subpixel : {false, true}) {
        auto plane = screen_scalar_plane_from_triangle_values({{{0, 0}, {8, 0}, {0, 4}}}, {1, 17, 9}, subpixel);
        ASSERT_TRUE(plane);
        EXPECT_EQ(*plane, (ScreenPlane{2, 2, 1}));
    }
    EXPECT_FALSE(screen_scalar_plane_from_triangle_values({{{0, 0}, {1, 1}, {2, 2}}}, {1, 2, 3}, false));
    EXPECT_FALSE(screen_scalar_plane_from_triangle_values({{{0, 0}, {8, 0}, {0, 4}}},
                                                          {1, std::numeric_limits<float>::infinity(), 3}, true));
}

TEST(ScreenPlane, OneTrianglesTermsServeEveryPlaneThroughIt) {
    const std::array<ScreenPoint2, 3> triangle{{{0, 0}, {8, 0}, {0, 4}}};
    for (bool subpixel : {false, true}) {
        const auto planes = TrianglePlanes::of(triangle, subpixel);
        ASSERT_TRUE(planes);
        // A value that is not finite spoils its own plane only.
        EXPECT_FALSE(planes->plane({1, std::numeric_limits<float>::quiet_NaN(), 3}));
        struct Case {
            std::array<float, 3> values;
            ScreenPlane plane;
        };
        for (const Case& c : {Case{{1, 17, 9}, {2, 2, 1}}, Case{{0, 8, -4}, {1, -1, 0}}, Case{{5, 5, 5}, {0, 0, 5}}}) {
            EXPECT_EQ(planes->plane(c.values), c.plane) << subpixel;
            EXPECT_EQ(planes->plane(c.values), screen_scalar_plane_from_triangle_values(triangle, c.values, subpixel));
        }
    }
    EXPECT_FALSE(TrianglePlanes::of({{{0, 0}, {1, 1}, {2, 2}}}, false));
    EXPECT_FALSE(TrianglePlanes::of({{{0, 0}, {1, 1}, {2, 2}}}, true));
    EXPECT_FALSE(TrianglePlanes::of({{{0, 0}, {std::numeric_limits<float>::infinity(), 0}, {0, 4}}}, true));
}

}  // namespace
}  // namespace zorv_client::view3d

namespace zorv_client::view3d {
namespace {

TEST(TriangleFillNoDepth, TopLeftRuleSharedEdgesAndUndrawableTriangles) {
    SoftFramebuffer layer;
    layer.resize(8, 8);
    const ViewportRect clip{0, 0, 8, 8};
    // A horizontal top edge on the centre line of row 2 covers row 2 ...
    fill_triangle_no_depth(layer, clip, {{{1, 2.5f}, {6, 2.5f}, {1, 7}}}, 0xFF0000FFu);
    EXPECT_EQ(layer.pixels[2 * 8 + 1], 0xFFFF0000u);
    // ... a horizontal bottom edge on it does not.
    layer.clear();
    fill_triangle_no_depth(layer, clip, {{{1, 0}, {6, 2.5f}, {1, 2.5f}}}, 0xFF0000FFu);
    EXPECT_EQ(layer.pixels[1 * 8 + 1], 0xFFFF0000u);
    EXPECT_EQ(layer.pixels[2 * 8 + 1], 0u);

    // The two halves of a square, translucent: every pixel blended exactly once.
    layer.clear();
    std::fill(layer.pixels.begin(), layer.pixels.end(), 0xFF000000u);
    fill_triangle_no_depth(layer, clip, {{{1.3f, 1.3f}, {6.3f, 1.3f}, {1.3f, 6.3f}}}, 0x80FFFFFFu);
    fill_triangle_no_depth(layer, clip, {{{6.3f, 1.3f}, {6.3f, 6.3f}, {1.3f, 6.3f}}}, 0x80FFFFFFu);
    EXPECT_EQ(std::count(layer.pixels.begin(), layer.pixels.end(), 0xFF808080u), 25);
    EXPECT_EQ(std::count(layer.pixels.begin(), layer.pixels.end(), 0xFF000000u), 64 - 25);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& t : {std::array<ScreenPoint2, 3>{{{0, 0}, {2, 2}, {4, 4}}},
                          std::array<ScreenPoint2, 3>{{{nan, 0}, {4, 0}, {0, 4}}},
                          std::array<ScreenPoint2, 3>{{{0, 0}, {4, 0}, {0, std::numeric_limits<float>::infinity()}}}}) {
        layer.clear();
        fill_triangle_no_depth(layer, clip, t, 0xFF0000FFu);
        EXPECT_EQ(std::count(layer.pixels.begin(), layer.pixels.end(), 0u), 64);
    }
}

// A viewport without columns or rows draws nothing, even where the layer
// is larger and the triangle covers the viewport's corner.
TEST(TriangleFillNoDepth, AViewportWithoutColumnsOrRowsDrawsNothing) {
    for (const ViewportRect clip : {ViewportRect{0, 0, 0, 8}, ViewportRect{0, 0, 8, 0}, ViewportRect{3, 2, 0, 4},
                                    ViewportRect{3, 2, 4, 0}, ViewportRect{0, 0, 0, 0}}) {
        SoftFramebuffer layer;
        layer.resize(8, 8);
        fill_triangle_no_depth(layer, clip, {{{-10, -10}, {30, -10}, {-10, 30}}}, 0xFF0000FFu);
        EXPECT_EQ(std::count(layer.pixels.begin(), layer.pixels.end(), 0u), 64)
            << clip.x << "," << clip.y << " " << clip.width << "x" << clip.height;
    }
}

}  // namespace
}  // namespace zorv_client::view3d
