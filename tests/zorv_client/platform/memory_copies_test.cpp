#include "zorv_client/platform/memory_copies.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

// The library's two alpha blends of one pixel: stretched, and unscaled as
// it draws on this machine.
TEST(MemoryCopies, BlendsOfOnePixel) {
    using Blend = std::uint32_t (*)(std::uint32_t, std::uint32_t);
    struct Case {
        Blend blend;
        std::uint32_t source, destination, result;
    };
    const Blend stretched = stretched_blend_pixel, unscaled = unscaled_blend_pixel;
    const Case cases[] = {
        // Alpha 0 leaves the pixel, alpha 255 replaces it.
        {stretched, 0x00FFFFFFu, 0x12345678u, 0x12345678u},
        {stretched, 0xFF102030u, 0x12345678u, 0xFF102030u},
        {unscaled, 0x00FFFFFFu, 0x12345678u, 0x12345678u},
        {unscaled, 0xFF102030u, 0x12345678u, 0xFF102030u},
        // Stretched: 255 * 128 / 255 = 128 of white over black; alpha
        // 128 + 127 = 255.
        {stretched, 0x80FFFFFFu, 0xFF000000u, 0xFF808080u},
        {stretched, 0x80FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        // a = 64, 191 kept: red 16 * 64 / 255 = 4 and 191 * 64 / 255 = 47,
        // green 8 + 59, blue 12 + 71 (each division truncated apart).
        {stretched, 0x40102030u, 0xFF405060u, 0xFF334353u},
        // Over a transparent pixel the colour is weighed by its alpha.
        {stretched, 0x01FFFFFFu, 0x00000000u, 0x01010101u},
        // Unscaled, a = 1 of white over white: 255 * 1 >> 8 = 0 and
        // 255 * 254 >> 8 = 253, the alpha too: each product shifted down on
        // its own.
        {unscaled, 0x01FFFFFFu, 0xFFFFFFFFu, 0xFDFDFDFDu},
        // a = 128 of white over black: 255 * 128 >> 8 = 127; the alpha
        // 127 + (255 * 127 >> 8) = 127 + 126.
        {unscaled, 0x80FFFFFFu, 0xFF000000u, 0xFD7F7F7Fu},
        // a = 64, 191 kept: red (16 * 64 >> 8) + (64 * 191 >> 8) = 4 + 47,
        // green 8 + 59, blue 12 + 71, alpha 63 + 190.
        {unscaled, 0x40102030u, 0xFF405060u, 0xFD334353u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.blend(c.source, c.destination), c.result)
            << (c.blend == stretched ? "stretched " : "unscaled ") << std::hex << c.source;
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
    plan.draw_blended_rows(target, 1, 1, 0, plan.height());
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

// An opaque fill sets exactly the rectangle's pixels inside the target,
// whatever its width (set one by one, or copied from those already set).
TEST(MemoryCopies, OpaqueFillsSetTheirRectangleOnly) {
    const canvas::Rect rects[] = {{3, 2, 1, 1},   {0, 0, 15, 2},   {1, 1, 16, 3},   {2, 0, 17, 1},
                                  {0, 5, 33, 4},  {-7, 3, 120, 2}, {90, 7, 40, 9},  {5, -3, 2, 5}};
    for (const canvas::Rect& rect : rects) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>{rect.x, rect.y, rect.w, rect.h}));
        std::vector<std::uint32_t> pixels(100 * 12);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x01000000u + static_cast<std::uint32_t>(i);
        const std::vector<std::uint32_t> before = pixels;
        // Rows of 100 pixels, 96 of them in the target.
        fill_rect(MemoryTarget{pixels.data(), 100, 96, 12}, rect, canvas::Color::argb(0x80C0FFEE),
                  canvas::BlendMode::none);
        for (std::int32_t y = 0; y < 12; ++y)
            for (std::int32_t x = 0; x < 100; ++x) {
                const bool inside = x < 96 && x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
                const std::size_t i = static_cast<std::size_t>(y) * 100 + static_cast<std::size_t>(x);
                EXPECT_EQ(pixels[i], inside ? 0x80C0FFEEu : before[i]) << x << "," << y;
            }
    }
}

// Each channel of a blended or added fill follows its own rule, whatever
// the other channels hold: blended, c * a / 255 + (255 - a) * d / 255 (the
// alpha a + (255 - a) * d / 255); added, min(255, d + c * a / 255) with the
// alpha kept. Every channel value under every colour alpha and channel.
TEST(MemoryCopies, BlendedAndAddedFillsWorkEachChannelAlone) {
    std::vector<std::uint32_t> colours;
    for (std::uint32_t v = 0; v < 256; ++v) {
        colours.push_back(0xFF000000u | v << 16 | (255 - v) << 8 | (v * 37 & 255));  // every added channel
        colours.push_back(v << 24 | (v * 53 & 255) << 16 | (255 - v) << 8 | (v * 101 & 255));  // every alpha
    }
    for (const canvas::BlendMode mode : {canvas::BlendMode::blend, canvas::BlendMode::add})
        for (const std::uint32_t colour : colours) {
            SCOPED_TRACE(::testing::PrintToString(std::pair{static_cast<int>(mode), colour}));
            // Rows of 256 + 3 pixels: each channel takes every value across a row.
            constexpr std::int32_t width = 259;
            std::vector<std::uint32_t> pixels(width * 2);
            for (std::uint32_t i = 0; i < pixels.size(); ++i) {
                const std::uint32_t v = i % width & 255;
                pixels[i] = (255 - v) << 24 | v << 16 | (v * 7 & 255) << 8 | (v * 5 & 255);
            }
            const std::vector<std::uint32_t> before = pixels;
            fill_rect(MemoryTarget{pixels.data(), width, width, 2}, canvas::Rect{0, 0, width, 2},
                      canvas::Color::argb(colour), mode);
            const std::uint32_t a = colour >> 24;
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                const std::uint32_t d = before[i];
                std::uint32_t want = mode == canvas::BlendMode::add ? d & 0xFF000000u
                                                                    : (a + (255 - a) * (d >> 24) / 255) << 24;
                for (const unsigned shift : {16u, 8u, 0u}) {
                    const std::uint32_t c = (colour >> shift & 255) * a / 255, under = d >> shift & 255;
                    want |= (mode == canvas::BlendMode::add ? std::min<std::uint32_t>(255, under + c)
                                                            : c + (255 - a) * under / 255)
                            << shift;
                }
                ASSERT_EQ(pixels[i], want) << i;
            }
        }
}

// A batch of rectangles is filled in order, each in its own colour: runs of
// one colour and colour changes, one-pixel rectangles inside the target, on
// its edges, outside it and in the row padding past its width, larger ones
// clipped. Each pixel is worked out by the channel rules above.
TEST(MemoryCopies, ColouredRectanglesFilledInOrder) {
    constexpr std::int32_t pitch = 8, width = 6, height = 4;
    const canvas::Color red = canvas::Color::argb(0x80FF2010), green = canvas::Color::argb(0xFF10E040),
                        faint = canvas::Color::argb(0x10FFFFFF);
    const canvas::ColoredRect rects[] = {
        {{0, 0, 1, 1}, red},   {{1, 0, 1, 1}, red},    {{1, 0, 1, 1}, red},    {{5, 3, 1, 1}, green},
        {{6, 1, 1, 1}, green}, {{-1, 2, 1, 1}, green}, {{2, 4, 1, 1}, faint},  {{2, -1, 1, 1}, faint},
        {{4, 2, 1, 1}, faint}, {{3, 1, 4, 2}, red},    {{-2, -2, 4, 3}, faint}, {{0, 3, 1, 1}, red},
    };
    auto reference = [](std::uint32_t d, canvas::Color colour, canvas::BlendMode mode) {
        const std::uint32_t a = colour.a, c = colour.to_argb();
        if (mode == canvas::BlendMode::none) return c;
        std::uint32_t out = mode == canvas::BlendMode::add ? d & 0xFF000000u : (a + (255 - a) * (d >> 24) / 255) << 24;
        for (const unsigned shift : {16u, 8u, 0u}) {
            const std::uint32_t v = (c >> shift & 255) * a / 255, under = d >> shift & 255;
            const std::uint32_t drawn =
                mode == canvas::BlendMode::add ? std::min<std::uint32_t>(255, under + v) : v + (255 - a) * under / 255;
            out |= drawn << shift;
        }
        return out;
    };
    for (const canvas::BlendMode mode : {canvas::BlendMode::none, canvas::BlendMode::blend, canvas::BlendMode::add}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::vector<std::uint32_t> pixels(pitch * height);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0x40000000u + static_cast<std::uint32_t>(i) * 0x050709u;
        std::vector<std::uint32_t> want = pixels;
        for (const canvas::ColoredRect& r : rects)
            for (std::int32_t y = std::max(r.rect.y, 0); y < std::min(r.rect.y + r.rect.h, height); ++y)
                for (std::int32_t x = std::max(r.rect.x, 0); x < std::min(r.rect.x + r.rect.w, width); ++x) {
                    std::uint32_t& d = want[static_cast<std::size_t>(y * pitch + x)];
                    d = reference(d, r.color, mode);
                }
        fill_colored_rects(MemoryTarget{pixels.data(), pitch, width, height}, rects, mode);
        EXPECT_EQ(pixels, want);
    }
}

// The stretched blend works each channel alone: s * a / 255 + (255 - a) *
// d / 255, the alpha a + (255 - a) * d / 255; every source alpha, with
// each channel of source and destination taking every value.
TEST(MemoryCopies, StretchedBlendsWorkEachChannelAlone) {
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t v = 0; v < 256; ++v) {
            const std::uint32_t source = a << 24 | v << 16 | (255 - v) << 8 | (v * 37 & 255);
            const std::uint32_t destination = (v * 101 & 255) << 24 | (v * 53 & 255) << 16 | (a ^ v) << 8 | (255 - a);
            std::uint32_t want = destination;
            if (a == 255) want = source;
            if (a != 0 && a != 255) {
                want = (a + (255 - a) * (destination >> 24) / 255) << 24;
                for (const unsigned shift : {16u, 8u, 0u})
                    want |= ((source >> shift & 255) * a / 255 + (255 - a) * (destination >> shift & 255) / 255)
                            << shift;
            }
            ASSERT_EQ(stretched_blend_pixel(source, destination), want) << std::hex << source << " " << destination;
        }
}

// A layer written around a cover leaves the target as it was exactly under
// the cover's opaque runs; once the cover is drawn the pixels are those of
// the whole layer written and then covered.
TEST(MemoryCopies, LayersWrittenAroundACover) {
    // A 6 x 4 texture: opaque, translucent and transparent pixels.
    const std::vector<std::uint32_t> texture = {
        0xFF0000A0u, 0xFF0000A1u, 0x00000000u, 0x800000A3u, 0xFF0000A4u, 0xFF0000A5u,  //
        0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u,  //
        0xFF0000C0u, 0xFF0000C1u, 0xFF0000C2u, 0xFF0000C3u, 0xFF0000C4u, 0xFF0000C5u,  //
        0x400000D0u, 0xFF0000D1u, 0x400000D2u, 0xFF0000D3u, 0xFF0000D4u, 0x00000000u,
    };
    struct Case {
        const char* name;
        canvas::Rect layer;          // where the layer goes on the 16 x 12 target
        canvas::Rect cover;          // where the texture is drawn
    };
    const Case cases[] = {
        {"the cover over the whole layer", {0, 0, 16, 12}, {0, 0, 16, 12}},
        {"a cover unscaled inside the layer", {0, 0, 16, 12}, {5, 3, 6, 4}},
        {"a cover stretched across the layer's edges", {3, 2, 8, 7}, {1, 0, 13, 11}},
        {"a cover shrunk beside the layer", {0, 0, 7, 12}, {7, 1, 3, 2}},
        {"a cover below the layer", {0, 0, 16, 5}, {2, 6, 12, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto width = static_cast<std::uint32_t>(c.cover.w), height = static_cast<std::uint32_t>(c.cover.h);
        const CopyPlan plan(texture, 6, {0, 0, 6, 4}, width, height);
        std::vector<std::uint32_t> layer(static_cast<std::size_t>(c.layer.w) * c.layer.h + 3);
        for (std::size_t i = 0; i < layer.size(); ++i) layer[i] = 0xFF100000u + static_cast<std::uint32_t>(i);
        const std::size_t pitch = static_cast<std::size_t>(c.layer.w) + 1;  // rows one pixel apart
        const auto rows = static_cast<std::uint32_t>(std::min<std::size_t>(c.layer.h, layer.size() / pitch));
        const auto columns = static_cast<std::uint32_t>(c.layer.w);

        std::vector<std::uint32_t> whole(16 * 12, 0x12345678u), around(16 * 12, 0x12345678u);
        const MemoryTarget whole_target{whole.data(), 16, 16, 12}, around_target{around.data(), 16, 16, 12};
        write_rows(whole_target, c.layer.x, c.layer.y, layer, pitch, columns, rows);
        write_rows_around(around_target, c.layer.x, c.layer.y, layer, pitch, columns, rows,
                          PlannedCover{&plan, c.cover.x, c.cover.y});
        // Before the cover: the old pixel exactly where an opaque one goes.
        std::vector<std::uint32_t> opaque_under(16 * 12, 0);
        for (std::uint32_t line = 0; line < height; ++line)
            for (const CopyPlan::Run& run : plan.runs_of_line(line))
                for (std::uint32_t k = 0; run.opaque && k < run.length; ++k)
                    opaque_under[(c.cover.y + line) * 16 + c.cover.x + run.x + k] = 1;
        for (std::size_t i = 0; i < whole.size(); ++i)
            EXPECT_EQ(around[i], opaque_under[i] ? 0x12345678u : whole[i]) << "pixel " << i;
        plan.draw_blended_rows(whole_target, c.cover.x, c.cover.y, 0, plan.height());
        plan.draw_blended_rows(around_target, c.cover.x, c.cover.y, 0, plan.height());
        EXPECT_EQ(around, whole);
    }
}

}  // namespace
}  // namespace zorv_client::platform
