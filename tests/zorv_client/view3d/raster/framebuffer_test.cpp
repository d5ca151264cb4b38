#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/zorv_client/view3d/pixel_harness.hpp"
#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"

namespace zorv_client::view3d {
namespace {

using testing::layer_from_picture;
using testing::layers_match;

SoftFramebuffer blank(std::size_t width, std::size_t height) {
    SoftFramebuffer layer;
    layer.resize(width, height);
    return layer;
}

TEST(FillSpan, ClipsToTheLayer) {
    struct Case {
        std::int32_t row, x0, x1;
        std::string_view row0;  // the first row afterwards ('#' filled)
        std::string_view row1;
    };
    const Case cases[] = {
        {0, -5, 3, "####......", ".........."},
        {0, 8, 20, "........##", ".........."},
        {1, 0, 9, "..........", "##########"},
        {0, 10, 12, "..........", ".........."},  // starts past the right edge
        {0, 5, 4, "..........", ".........."},    // x1 < x0, both inside
        {0, -3, -1, "..........", ".........."},
        {-1, 0, 9, "..........", ".........."},
        {2, 0, 9, "..........", ".........."},    // below the last row
        {0, 4, 4, "....#.....", ".........."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " x0 " << c.x0 << " x1 " << c.x1);
        SoftFramebuffer layer = blank(10, 2);
        layer.fill_span(c.row, c.x0, c.x1, 0xFF112233u);
        EXPECT_TRUE(layers_match(layer, layer_from_picture({c.row0, c.row1}, {{'#', 0xFF112233u}, {'.', 0u}}),
                                 "fill_span_clip"));
    }
}

TEST(FillValues, SetsExactlyTheRunAtEveryLengthAndOffset) {
    // Runs around the widths of the vector stores, at every alignment.
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t count = 0; count <= 41; ++count) {
            std::vector<std::uint32_t> pixels(64, 7u);
            std::vector<float> depth(64, 1.5f);
            fill_values(pixels.data() + offset, count, 0xFF102030u);
            fill_values(depth.data() + offset, count, inf);
            for (std::size_t i = 0; i < 64; ++i) {
                const bool inside = offset <= i && i < offset + count;
                ASSERT_EQ(pixels[i], inside ? 0xFF102030u : 7u) << offset << " " << count << " " << i;
                ASSERT_EQ(depth[i], inside ? inf : 1.5f) << offset << " " << count << " " << i;
            }
        }
    }
}

TEST(LayerColumns, ClipsLikeASpanTurnedOnItsSide) {
    struct Case {
        std::int64_t column, first, last;
        std::vector<std::uint32_t> expected_column0;
    };
    const std::uint32_t c = 0xFF445566u;
    const Case cases[] = {
        {0, -2, 1, {c, c, 0, 0}},
        {0, 2, 9, {0, 0, c, c}},
        {0, 0, 3, {c, c, c, c}},
        {0, 1, 1, {0, c, 0, 0}},
        {0, 4, 9, {0, 0, 0, 0}},
        {0, 3, 2, {0, 0, 0, 0}},
        {0, -5, -1, {0, 0, 0, 0}},
        {-1, 0, 3, {0, 0, 0, 0}},
        {1, 0, 3, {0, 0, 0, 0}},  // another column: column 0 untouched
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << "column " << k.column << " first " << k.first << " last " << k.last);
        SoftFramebuffer layer = blank(2, 4);
        LayerColumns(layer).blend(k.column, k.first, k.last, c);
        for (std::size_t y = 0; y < 4; ++y) EXPECT_EQ(layer.pixels[y * 2], k.expected_column0[y]) << "row " << y;
    }
    SoftFramebuffer layer = blank(2, 4);
    LayerColumns(layer).blend(2, 0, 3, c);  // just past the right edge
    LayerColumns(layer).blend(5, 0, 3, c);
    EXPECT_EQ(layer.pixels, std::vector<std::uint32_t>(8, 0u));
}

// Half white over opaque black is 0xFF808080 (see Blend below); over that
// once more, (255 * 128 + 128 * 127 + 127) / 255 = 192: 0xFFC0C0C0. A pixel
// blended twice, or missed, shows.
TEST(LayerColumns, BlendsEachPixelOfTheRunOnceTopDownWithItsRowsColour) {
    constexpr std::uint32_t black = 0xFF000000u, half_white = 0x80FFFFFFu, green = 0xFF00FF00u;
    SoftFramebuffer layer = blank(3, 5);
    std::fill(layer.pixels.begin(), layer.pixels.end(), black);
    std::vector<std::int64_t> rows_asked;
    LayerColumns(layer).blend(1, -1, 3, [&](std::int64_t row) {
        rows_asked.push_back(row);
        return row == 2 ? green : half_white;
    });
    EXPECT_EQ(rows_asked, (std::vector<std::int64_t>{0, 1, 2, 3}));
    LayerColumns(layer).blend(2, 3, 9, half_white);
    LayerColumns(layer).blend(2, 4, 4, half_white);
    EXPECT_EQ(layer.pixels, (std::vector<std::uint32_t>{
                                black, 0xFF808080u, black,  //
                                black, 0xFF808080u, black,  //
                                black, green, black,        //
                                black, 0xFF808080u, 0xFF808080u,  //
                                black, black, 0xFFC0C0C0u,
                            }));
}

// The rows taken are those whose every pixel the layer's storage holds.
TEST(LayerColumns, KeepsToTheRowsTheStorageHolds) {
    const std::uint32_t c = 0xFF445566u;
    SoftFramebuffer layer;
    layer.width = 2;
    layer.height = 4;
    layer.pixels.assign(5, 0u);  // two whole rows and one pixel of the third
    LayerColumns(layer).blend(0, 0, 3, c);
    LayerColumns(layer).blend(1, 0, 3, c);
    EXPECT_EQ(layer.pixels, (std::vector<std::uint32_t>{c, c, c, c, 0u}));

    SoftFramebuffer empty;
    empty.height = 4;
    LayerColumns(empty).blend(0, 0, 3, c);
    EXPECT_TRUE(empty.pixels.empty());
}

TEST(ColumnBlockRows, PutAtMostEightRowsInOneCacheSet) {
    // Row strides in bytes: a 4 KiB row puts every row in one set, a row a
    // little longer moves to the next set every sixteen rows; the render
    // targets' other widths spread their rows over four or eight sets.
    const struct {
        std::size_t stride;
        std::int64_t rows;
    } cases[] = {
        {1024 * 4, 8},  {2048 * 4, 8},   {1025 * 4, 8},    {1280 * 4, 32}, {1920 * 4, 64},
        {640 * 4, 64},  {16 * 4, 256},   {6 * 4, 256},     {0, 8},
    };
    for (const auto& c : cases) EXPECT_EQ(column_block_rows(c.stride), c.rows) << c.stride << " bytes a row";
}

TEST(Blend, StraightAlphaOverComposite) {
    struct Case {
        std::uint32_t destination, source, expected;
    };
    const Case cases[] = {
        {0xFF000000u, 0x80FFFFFFu, 0xFF808080u},  // half white over opaque black
        {0xFF123456u, 0x00FFFFFFu, 0xFF123456u},  // alpha 0 leaves the pixel
        {0x80123456u, 0xFFABCDEFu, 0xFFABCDEFu},  // alpha 255 replaces, alpha included
        {0x00123456u, 0x40ABCDEFu, 0x40ABCDEFu},  // over an empty pixel: stored unchanged
        // 0x40 red over opaque blue: w = 255 * 191 = 48705, ra = 64 + 191 = 255;
        // red (255 * 64 + 0 + 127) / 255 = 64, blue (0 + 48705 + 127) / 255 = 191.
        {0xFF0000FFu, 0x40FF0000u, 0xFF4000BFu},
        // Translucent over translucent: da = 0x80, sa = 0x80: w = 128 * 127 = 16256,
        // ra = 128 + (16256 + 127) / 255 = 192; red (255 * 128 + 0 + 96) / 192 = 170,
        // green (0 + (255 * 16256) / 255 + 96) / 192 = 85.
        {0x8000FF00u, 0x80FF0000u, 0xC0AA5500u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.source << " over " << c.destination);
        EXPECT_EQ(blend_pixel(c.destination, c.source), c.expected);
        SoftFramebuffer layer = blank(3, 1);
        std::fill(layer.pixels.begin(), layer.pixels.end(), c.destination);
        layer.fill_span(0, 0, 2, c.source);
        EXPECT_EQ(layer.pixels, std::vector<std::uint32_t>(3, c.expected));
        layer.pixels.assign(3, c.destination);
        LayerColumns(layer).blend(0, 0, 0, c.source);
        EXPECT_EQ(layer.pixels, (std::vector<std::uint32_t>{c.expected, c.destination, c.destination}));
    }
}

TEST(BlendArgbToward, InterpolatesEachChannelWithClampedFraction) {
    struct Case {
        std::uint32_t from, to;
        float t;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0xFF000000u, 0xFFFFFFFFu, 0.5f, 0xFF808080u},  // 127.5 rounds away from zero
        {0xFF000000u, 0xFFFFFFFFu, -1.0f, 0xFF000000u},
        {0xFF000000u, 0xFFFFFFFFu, 2.0f, 0xFFFFFFFFu},
        {0xFF000000u, 0xFFFFFFFFu, 0.0f, 0xFF000000u},
        {0xFF000000u, 0xFFFFFFFFu, 1.0f, 0xFFFFFFFFu},
        // Alpha moves like the colours; a falling channel rounds away from zero too:
        // 255 + (0 - 255) * 0.5 = 127.5 -> 128.
        {0x00FF0000u, 0xFF000000u, 0.5f, 0x80800000u},
        // 10 + (20 - 10) * 0.25 = 12.5 -> 13
        {0xFF0A0A0Au, 0xFF141414u, 0.25f, 0xFF0D0D0Du},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "t " << c.t);
        EXPECT_EQ(blend_argb_toward(c.from, c.to, c.t), c.expected);
    }
}

TEST(SoftFramebuffer, ResizeKeepsPixelsAtTheirLinearPositions) {
    SoftFramebuffer layer = blank(2, 2);
    layer.pixels = {1, 2, 3, 4};
    layer.resize(3, 2);
    EXPECT_EQ(layer.pixels, (std::vector<std::uint32_t>{1, 2, 3, 4, 0, 0}));
    layer.resize(1, 2);
    EXPECT_EQ(layer.pixels, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(layer.width, 1u);
    layer.clear();
    EXPECT_EQ(layer.pixels, (std::vector<std::uint32_t>{0, 0}));
}

// A loan: drawing lands in the lent memory, not in the own pixels, until
// it ends; a resize to the same size keeps it, a new size ends it; at its
// end the own pixels take a copy of the lent ones only when asked to.
TEST(SoftFramebuffer, DrawsIntoLentMemoryUntilTheLoanEnds) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        SoftFramebuffer layer = blank(2, 2);
        layer.pixels = {1, 2, 3, 4};
        std::vector<std::uint32_t> memory(4, 9u);
        layer.lend(memory.data());
        layer.resize(2, 2);
        ASSERT_TRUE(layer.lent());
        EXPECT_EQ(layer.data(), memory.data());
        EXPECT_EQ(layer.size(), 4u);
        layer.fill_span(1, 0, 1, 0xFF112233u);
        LayerColumns(layer).blend(0, 0, 0, 0xFF445566u);
        EXPECT_EQ(memory, (std::vector<std::uint32_t>{0xFF445566u, 9u, 0xFF112233u, 0xFF112233u}));
        EXPECT_EQ(layer.pixels, (std::vector<std::uint32_t>{1, 2, 3, 4}));
        layer.end_loan(keep);
        EXPECT_FALSE(layer.lent());
        EXPECT_EQ(layer.data(), layer.pixels.data());
        EXPECT_EQ(layer.pixels, keep ? memory : (std::vector<std::uint32_t>{1, 2, 3, 4}));
    }
    SoftFramebuffer layer = blank(2, 2);
    std::vector<std::uint32_t> memory(4, 9u);
    layer.lend(memory.data());
    layer.resize(1, 2);
    EXPECT_FALSE(layer.lent());
    layer.clear();
    EXPECT_EQ(memory, std::vector<std::uint32_t>(4, 9u));
}

TEST(SwapRedBlue, TurnsRasteriserBytesIntoLayerPixels) {
    EXPECT_EQ(swap_red_blue(0xFF0000FFu), 0xFFFF0000u);
    EXPECT_EQ(swap_red_blue(0x80332211u), 0x80112233u);
}

TEST(ChannelMeanOfThree, RoundsEachChannelsMeanOnItsOwn) {
    // Byte by byte: (a + b + c + 1) / 3, no carry between channels.
    EXPECT_EQ(channel_mean_of_three(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(channel_mean_of_three(0u, 0u, 0u), 0u);
    // 1 + 1 + 0 + 1 = 3 -> 1; 2 + 0 + 0 + 1 = 3 -> 1; 1 + 0 + 0 + 1 = 2 -> 0;
    // 255 + 255 + 254 + 1 = 765 -> 255.
    EXPECT_EQ(channel_mean_of_three(0xFF010201u, 0xFF000001u, 0xFE000000u), 0xFF000101u);
    // Channels at the top of their range beside channels at the bottom.
    EXPECT_EQ(channel_mean_of_three(0x00FF00FFu, 0x00FF00FFu, 0x00FE00FEu), 0x00FF00FFu);
    EXPECT_EQ(channel_mean_of_three(0xFF00FF00u, 0x0000FF00u, 0x00000000u), 0x5500AA00u);
    // 10 + 20 + 31 + 1 = 62 -> 20 in every channel.
    EXPECT_EQ(channel_mean_of_three(0x0A0A0A0Au, 0x14141414u, 0x1F1F1F1Fu), 0x14141414u);
}

}  // namespace
}  // namespace zorv_client::view3d
