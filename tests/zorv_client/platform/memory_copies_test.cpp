#include "zorv_client/platform/memory_copies.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zorv_client::platform {
namespace {

TEST(MemoryCopies, NearestStepping) {
    struct Case {
        std::uint32_t source, destination;
        std::vector<std::uint32_t> picked;  // per destination pixel
    };
    const Case cases[] = {
        // step 2/3 of a pixel (43690 / 65536), half a step ahead: 0, 0, 1
        // (a centre-sampled scaling would take 0, 1, 1).
        {2, 3, {0, 0, 1}},
        {3, 2, {0, 2}},  // step 98304: 49152 -> 0, 147456 -> 2
        {1, 5, {0, 0, 0, 0, 0}},
        {4, 4, {0, 1, 2, 3}},
        {4, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " -> " + std::to_string(c.destination));
        std::vector<std::uint32_t> picked;
        for (std::uint32_t i = 0; i < c.destination; ++i)
            picked.push_back(nearest_source_index(i, c.source, c.destination));
        EXPECT_EQ(picked, c.picked);
    }
    // 640 -> 1920: step 21845, a little under a third of a pixel; the half
    // step ahead keeps every source column three destination columns wide
    // (1916: 10922 + 1916 * 21845 = 41865942, 638.8 -> 638).
    EXPECT_EQ(nearest_source_index(2, 640, 1920), 0u);
    EXPECT_EQ(nearest_source_index(3, 640, 1920), 1u);
    EXPECT_EQ(nearest_source_index(1916, 640, 1920), 638u);
    EXPECT_EQ(nearest_source_index(1917, 640, 1920), 639u);
    EXPECT_EQ(nearest_source_index(1919, 640, 1920), 639u);
}

TEST(MemoryCopies, StretchedBlend) {
    struct Case {
        std::uint32_t source, destination, result;
    };
    const Case cases[] = {
        {0x00FFFFFFu, 0x12345678u, 0x12345678u},  // alpha 0 leaves the pixel
        {0xFF102030u, 0x12345678u, 0xFF102030u},  // alpha 255 replaces it
        // 255 * 128 / 255 = 128 of white over black; alpha 128 + 127 = 255.
        {0x80FFFFFFu, 0xFF000000u, 0xFF808080u},
        {0x80FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        // a = 64, 191 kept: red 16 * 64 / 255 = 4 and 191 * 64 / 255 = 47,
        // green 8 + 59, blue 12 + 71 (each division truncated apart).
        {0x40102030u, 0xFF405060u, 0xFF334353u},
        // Over a transparent pixel the colour is weighed by its alpha.
        {0x01FFFFFFu, 0x00000000u, 0x01010101u},
    };
    for (const Case& c : cases) EXPECT_EQ(stretched_blend_pixel(c.source, c.destination), c.result) << std::hex << c.source;
}

TEST(MemoryCopies, AdditiveCopy) {
    struct Case {
        std::uint32_t source, destination;
        std::uint8_t alpha;
        std::uint32_t result;
    };
    const Case cases[] = {
        // Channels stop at 255; the destination's alpha stays.
        {0xFF102030u, 0x80F0F0F0u, 255, 0x80FFFFFFu},
        // a = 255 * 115 / 255 = 115; 128 * 115 / 255 = 57.
        {0xFF808080u, 0xFF000000u, 115, 0xFF393939u},
        // The glow's colour at alpha 37 under the texture alpha 115:
        // a = 37 * 115 / 255 = 16; 255 -> 16, 124 -> 7, 30 -> 1.
        {0x25FF7C1Eu, 0xFF000000u, 115, 0xFF100701u},
        {0x00FFFFFFu, 0xFF010203u, 255, 0xFF010203u},
        {0xFFFFFFFFu, 0xFF010203u, 0, 0xFF010203u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(additive_pixel(c.source, c.destination, c.alpha), c.result) << std::hex << c.source;
}

// A 4 x 2 texture: a transparent pixel, opaque ones and a translucent one.
const std::vector<std::uint32_t> texture = {
    0x00000000u, 0xFF110000u, 0xFF220000u, 0x80FFFFFFu,  //
    0xFF000033u, 0x00FFFFFFu, 0x00FFFFFFu, 0xFF000044u,
};

TEST(MemoryCopies, PlanHoldsTheCoveredRunsOfEachDestinationRow) {
    const CopyPlan doubled(texture, 4, {0, 0, 4, 2}, 8, 4);
    EXPECT_TRUE(doubled.has_translucent());
    EXPECT_EQ(doubled.covered_pixels(), 2u * (6 + 4));  // two rows of each source row

    const CopyPlan opaque_part(texture, 4, {1, 0, 2, 1}, 4, 2);
    EXPECT_FALSE(opaque_part.has_translucent());
    EXPECT_EQ(opaque_part.covered_pixels(), 8u);
}

TEST(MemoryCopies, BlendedAndAddedDrawsTouchOnlyCoveredPixels) {
    constexpr std::uint32_t background = 0xFF406080u;
    std::vector<std::uint32_t> pixels(10 * 5, background);
    const MemoryTarget target{pixels.data(), 10, 10, 5};
    const CopyPlan plan(texture, 4, {0, 0, 4, 2}, 8, 4);
    plan.draw_blended(target, 1, 1);
    const std::uint32_t white_half = stretched_blend_pixel(0x80FFFFFFu, background);
    const std::vector<std::uint32_t> row0 = {background,  background,  background,  0xFF110000u, 0xFF110000u,
                                             0xFF220000u, 0xFF220000u, white_half,  white_half,  background};
    const std::vector<std::uint32_t> row2 = {background, 0xFF000033u, 0xFF000033u, background,  background,
                                             background, background,  0xFF000044u, 0xFF000044u, background};
    auto row = [&](std::size_t y) { return std::vector<std::uint32_t>(pixels.begin() + y * 10, pixels.begin() + y * 10 + 10); };
    EXPECT_EQ(row(0), std::vector<std::uint32_t>(10, background));
    EXPECT_EQ(row(1), row0);
    EXPECT_EQ(row(2), row0);
    EXPECT_EQ(row(3), row2);
    EXPECT_EQ(row(4), row2);

    std::vector<std::uint32_t> added(10 * 5, background);
    plan.draw_added({added.data(), 10, 10, 5}, 0, 0, 115);
    EXPECT_EQ(added[0], background);  // transparent
    EXPECT_EQ(added[2], additive_pixel(0xFF110000u, background, 115));
    EXPECT_EQ(added[6], additive_pixel(0x80FFFFFFu, background, 115));
    EXPECT_EQ(added[8], background);  // outside the copy
}

TEST(MemoryCopies, RowsAreWrittenAtTheirPlace) {
    std::vector<std::uint32_t> pixels(4 * 3, 0);
    const std::vector<std::uint32_t> layer = {1, 2, 99, 3, 4, 99};  // rows of 2, pitch 3
    write_rows({pixels.data(), 4, 4, 3}, 1, 1, layer, 3, 2, 2);
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0}));
}

}  // namespace
}  // namespace zorv_client::platform
