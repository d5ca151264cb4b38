#include <gtest/gtest.h>

#include <limits>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/cockpit/glyph_fixture.hpp"
#include "zorv_client/view3d/cockpit/cockpit_text.hpp"

namespace zorv_client::view3d {
namespace {

using testing::glyph_sheet;
using recording_canvas::RecordingCanvas;

TEST(CockpitFade, ByDelayAndDirection) {
    struct Case {
        bool down;
        std::uint32_t elapsed, delay;
        float fade;
    };
    const Case cases[] = {
        {false, 39, 40, 0},      {false, 40, 40, 1.0f / 18}, {false, 56, 40, 17.0f / 18},
        {false, 57, 40, 1},      {false, 10, 0, 11.0f / 18}, {true, 39, 40, 1},
        {true, 40, 40, 17.0f / 18}, {true, 57, 40, 0},       {true, 90, 40, 0},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(cockpit_element_fade({c.down, c.elapsed}, c.delay), c.fade) << c.elapsed << " " << c.delay;

    state::ClientState client("p", "t", "/nonexistent");
    EXPECT_FALSE(cockpit_power(client));
    client.tick = 30;
    client.cockpit_power_on_tick = 10;
    EXPECT_EQ(cockpit_power(client), (CockpitPower{false, 20}));
    client.cockpit_power_off_tick = 40;  // tested first; elapsed never below 0
    EXPECT_EQ(cockpit_power(client), (CockpitPower{true, 0}));
}

TEST(CockpitText, CentringUsesAdvancesAndTracking) {
    assets::CockpitGlyphAssets glyphs;
    glyphs.sheets.emplace("s", glyph_sheet({{"A", 10}, {"B", 12}, {" ", 5}}, 255, 0, 0, 2));
    const auto& sheet = *glyphs.sheet("s");
    EXPECT_FLOAT_EQ(cockpit_text_width(sheet, "AB", 0.5f), 12.0f);  // 0.5 x (22 + 2)
    // A character without a glyph takes the space's.
    EXPECT_FLOAT_EQ(cockpit_text_width(sheet, "AZ", 0.5f), 0.5f * (10 + 5 + 2));

    // Centred at 100: moved left by 6, then drawn 62 units lower. The core
    // layer is the last fill: the "B" at pen 94 + 0.5 x (10 + 2) = 100.
    RecordingCanvas canvas;
    const ViewportRect viewport{0, 0, 640, 480};
    ASSERT_TRUE(draw_cockpit_text(canvas, viewport, glyphs, {"s", 100, 10, 0.5f, 0, true}, "AB", 1.0f));
    const auto& fills = canvas.fills();
    ASSERT_EQ(fills.size(), 6u);  // two glyphs in three layers
    EXPECT_EQ(fills[0].rect, (canvas::Rect{93, 73, 1, 1}));  // the offset glow: (93, 73) and half a unit wide
    EXPECT_EQ(fills[0].blend, canvas::BlendMode::add);
    EXPECT_EQ(fills[4].rect, (canvas::Rect{94, 72, 1, 1}));
    EXPECT_EQ(fills[4].blend, canvas::BlendMode::blend);
    EXPECT_EQ(fills[5].rect, (canvas::Rect{100, 72, 1, 1}));
    EXPECT_EQ(canvas.blend_mode(), canvas::BlendMode::none);  // restored

    // Not yet faded in, or a sheet that is missing: nothing.
    canvas.clear_log();
    ASSERT_TRUE(draw_cockpit_text(canvas, viewport, glyphs, {"s", 0, 0, 1, 0, false}, "A", 0.0f));
    ASSERT_TRUE(draw_cockpit_text(canvas, viewport, glyphs, {"none", 0, 0, 1, 0, false}, "A", 1.0f));
    EXPECT_TRUE(canvas.log().empty());
}

TEST(CockpitBitmap, AlphaColourTintAndPixelEdges) {
    assets::RgbaImage bitmap;
    bitmap.width = 2;
    bitmap.height = 1;
    bitmap.pixels = {200, 100, 50, 128, 9, 9, 9, 0};
    RecordingCanvas canvas;
    // 1280 x 960: one logical unit is two pixels.
    const ViewportRect viewport{10, 20, 1280, 960};
    ASSERT_TRUE(draw_cockpit_bitmap_region_with_tint(canvas, viewport, bitmap, {0, 0, 2, 1}, std::nullopt, 5, 6, 1.5f,
                                                     0.5f));
    ASSERT_EQ(canvas.fills().size(), 1u);  // the transparent pixel is skipped
    EXPECT_EQ(canvas.fills()[0].color, (canvas::Color{100, 50, 25, 64}));
    // Left edge round(5 x 2 + 10) = 20, next round(6.5 x 2 + 10) = 23.
    EXPECT_EQ(canvas.fills()[0].rect, (canvas::Rect{20, 32, 3, 3}));

    canvas.clear_log();
    ASSERT_TRUE(draw_cockpit_bitmap_region_with_tint(canvas, viewport, bitmap, {0, 0, 2, 1},
                                                     CockpitTint{0x5E, 0xF2, 0xFF, 0xFF}, 5, 6, 1.5f, 1.0f));
    EXPECT_EQ(canvas.fills()[0].color, (canvas::Color{0x5E, 0xF2, 0xFF, 128}));
    // A tint's alpha scales the drawn alpha.
    canvas.clear_log();
    ASSERT_TRUE(draw_cockpit_bitmap_region_with_tint(canvas, viewport, bitmap, {0, 0, 2, 1},
                                                     CockpitTint{10, 20, 30, 51}, 5, 6, 1.5f, 1.0f));
    EXPECT_EQ(canvas.fills()[0].color, (canvas::Color{10, 20, 30, 26}));  // 128 x 0.2 = 25.6
    // Cells reaching past the bitmap draw what lies inside it.
    canvas.clear_log();
    ASSERT_TRUE(draw_cockpit_bitmap_region_with_tint(canvas, viewport, bitmap, {-1, -1, 4, 4}, std::nullopt, 0, 0, 1,
                                                     1.0f));
    EXPECT_EQ(canvas.fills().size(), 1u);
}

// Cells far outside the bitmap, or a bitmap holding fewer texels than its
// size says, draw the texels that are there and nothing else.
TEST(CockpitBitmap, CellsAndBitmapsOutOfBoundsDrawOnlyWhatIsThere) {
    assets::RgbaImage bitmap;
    bitmap.width = 2;
    bitmap.height = 2;
    bitmap.pixels = {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255};  // the fourth texel is missing
    const ViewportRect viewport{0, 0, 640, 480};
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    const std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::array<std::int32_t, 4> cell;
        std::vector<std::uint8_t> drawn;  // the red bytes of the texels filled, in order
    };
    const Case cases[] = {
        {{0, 0, 2, 2}, {1, 2, 3}},
        {{-5, 0, 7, 2}, {1, 2, 3}},
        {{1, 0, 5, 2}, {2}},
        {{lowest, 0, highest, 2}, {}},
        {{0, lowest, 2, highest}, {}},
        {{highest, 0, highest, 2}, {}},
        {{0, 0, -3, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cell));
        RecordingCanvas canvas;
        ASSERT_TRUE(draw_cockpit_bitmap_region_with_tint(canvas, viewport, bitmap, c.cell, std::nullopt, 0, 0, 1, 1.0f));
        std::vector<std::uint8_t> drawn;
        for (const auto& fill : canvas.fills()) drawn.push_back(fill.color.r);
        EXPECT_EQ(drawn, c.drawn);
    }
}

// Texels of one value side by side take one colour; a texel of another
// value, even one differing only in alpha or one drawn with no alpha, takes
// its own. At alpha 0.4: channels 200, 100, 50 -> 80, 40, 20; 10, 20, 30 ->
// 4, 8, 12; alpha 255 -> 102, 128 -> 51, 1 -> 0 (not drawn).
TEST(CockpitBitmap, RunsOfOneTexelValueAndTheirNeighbours) {
    assets::RgbaImage bitmap;
    bitmap.width = 7;
    bitmap.height = 1;
    bitmap.pixels = {200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 128, 200, 100, 50, 255,
                     10,  20,  30, 1,   10,  20,  30, 255, 200, 100, 50, 255};
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_cockpit_bitmap_region_with_tint(canvas, {0, 0, 640, 480}, bitmap, {0, 0, 7, 1}, std::nullopt, 0,
                                                     0, 1, 0.4f));
    const canvas::Color a{80, 40, 20, 102}, half{80, 40, 20, 51}, other{4, 8, 12, 102};
    const std::vector<canvas::Color> want = {a, a, half, a, other, a};
    const std::vector<std::int32_t> columns = {0, 1, 2, 3, 5, 6};
    ASSERT_EQ(canvas.fills().size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(canvas.fills()[k].color, want[k]) << k;
        EXPECT_EQ(canvas.fills()[k].rect, (canvas::Rect{columns[k], 0, 1, 1})) << k;
    }
}

// A cell of more texels than one batch of fills: every visible texel is
// filled once, row by row, left to right.
TEST(CockpitBitmap, LargeCellsFillEveryTexelInOrder) {
    assets::RgbaImage bitmap;
    bitmap.width = 40;
    bitmap.height = 9;
    for (std::uint32_t i = 0; i < bitmap.width * bitmap.height; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        bitmap.pixels.insert(bitmap.pixels.end(), {v, 255, 0, static_cast<std::uint8_t>(i % 7 == 0 ? 0 : 255)});
    }
    RecordingCanvas canvas;
    const ViewportRect viewport{0, 0, 640, 480};
    ASSERT_TRUE(draw_cockpit_bitmap_region_with_tint(canvas, viewport, bitmap, {0, 0, 40, 9}, std::nullopt, 0, 0, 1,
                                                     1.0f));
    std::vector<canvas::Rect> expected;
    for (std::int32_t i = 0; i < 40 * 9; ++i)
        if (i % 7 != 0) expected.push_back({i % 40, i / 40, 1, 1});
    ASSERT_EQ(canvas.fills().size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(canvas.fills()[k].rect, expected[k]) << k;
        EXPECT_EQ(canvas.fills()[k].color.r, static_cast<std::uint8_t>(expected[k].y * 40 + expected[k].x)) << k;
    }
}

}  // namespace
}  // namespace zorv_client::view3d
