// The merged, batched text drawing against one fill per lit cell, on the
// window library's software renderer: the pixels must be identical in every
// blend mode, also with translucent colours.
#include <gtest/gtest.h>

#include <string>

#include "zorv_client/hud/text.hpp"
#include "zorv_client/platform/sdl_canvas.hpp"

namespace zorv_client::text {
namespace {

using canvas::BlendMode;
using canvas::Color;

std::string glyph_sheet() {
    std::string sheet;
    for (char c = 0x20; c < 0x7F; ++c) sheet += c;
    sheet += "\xC2\xB7\xE2\x80\x93\xE2\x80\x94\xE2\x80\xA6\xE2\x96\xB8\xE2\x9C\x93\xC3\xA9\t\xE3\x80\x80";
    return sheet;
}

using DrawText = canvas::Result (*)(canvas::Canvas&, std::int32_t, std::int32_t, std::string_view, Color,
                                    std::int32_t, bool);

std::vector<std::uint32_t> draw_sheet(DrawText draw, BlendMode mode, Color color) {
    auto made = platform::SdlCanvas::offscreen(1920, 140);
    EXPECT_TRUE(made.has_value());
    auto& c = **made;
    c.set_draw_color(Color::argb(0xFF203040));
    EXPECT_TRUE(c.clear());
    c.set_blend_mode(mode);
    const std::string sheet = glyph_sheet();
    std::int32_t y = 1;
    for (std::int32_t scale = 1; scale <= 3; ++scale)
        for (bool fold : {false, true}) {
            EXPECT_TRUE(draw(c, scale == 2 ? -5 : 1, y, sheet, color, scale, fold));
            y += 8 * scale;
        }
    // Overlapping texts blend over each other the same way.
    EXPECT_TRUE(draw(c, 3, 120, "OVERLAP", color, 2, true));
    EXPECT_TRUE(draw(c, 4, 121, "OVERLAP", color, 2, true));
    auto pixels = c.read_pixels();
    EXPECT_TRUE(pixels.has_value());
    return pixels.value_or(std::vector<std::uint32_t>{});
}

TEST(TextPixels, FastPathMatchesCellByCellOnTheWholeGlyphSheet) {
    for (BlendMode mode : {BlendMode::none, BlendMode::blend, BlendMode::add})
        for (Color color : {Color::argb(0xFFFFFFFF), Color::argb(0x80FF8040), Color::argb(0x30FFB848)}) {
            auto fast = draw_sheet(&draw_text_with_case, mode, color);
            auto cells = draw_sheet(&draw_text_cell_by_cell, mode, color);
            ASSERT_EQ(fast.size(), cells.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < fast.size(); ++i) differing += fast[i] != cells[i];
            EXPECT_EQ(differing, 0u) << "blend " << static_cast<int>(mode) << " colour " << std::hex << color.to_argb();
            // The sheet drew something.
            EXPECT_NE(fast[static_cast<std::size_t>(1 * 1920 + 1 + 6 + 2)], 0xFF203040u);
        }
}

}  // namespace
}  // namespace zorv_client::text
