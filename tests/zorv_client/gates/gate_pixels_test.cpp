// Gate screens on the window library's software renderer: the panel of an
// empty screen and the characters a long masked field shows, compared with
// the same text drawn on its own.
#include <gtest/gtest.h>

#include "zorv_client/gates/gate_blocks.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/platform/sdl_canvas.hpp"

namespace zorv_client::gate_ui {
namespace {

constexpr std::uint32_t background = 0xFF080B0F;
constexpr std::uint32_t panel_fill = 0xFF0B0F14;
constexpr std::uint32_t panel_outline = 0xFF1C2733;
constexpr std::uint32_t input_fill = 0xFF0E141B;
constexpr canvas::Color light_text{220, 231, 239, 255};

struct Picture {
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * 640 + x]; }
    // The pixels of a rectangle, row by row.
    std::vector<std::uint32_t> area(int x, int y, int w, int h) const {
        std::vector<std::uint32_t> out;
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col) out.push_back(at(col, row));
        return out;
    }
};

Picture draw_screen(const std::vector<GateBlock>& blocks) {
    auto made = platform::SdlCanvas::offscreen(640, 480);
    EXPECT_TRUE(made.has_value());
    EXPECT_TRUE(draw_gate_blocks(**made, blocks, layout::LayoutContext{0}, WallTime{}));
    auto pixels = (*made)->read_pixels();
    EXPECT_TRUE(pixels.has_value());
    return {pixels.value_or(std::vector<std::uint32_t>(640 * 480))};
}

// `text` in the light text colour at (x, y) on the input fill.
Picture draw_reference_text(std::int32_t x, std::int32_t y, const std::string& text) {
    auto made = platform::SdlCanvas::offscreen(640, 480);
    EXPECT_TRUE(made.has_value());
    (*made)->set_draw_color(canvas::Color::argb(input_fill));
    EXPECT_TRUE((*made)->clear());
    EXPECT_TRUE(text::draw_text_with_case(**made, x, y, text, light_text, 1, false));
    return {(*made)->read_pixels().value_or(std::vector<std::uint32_t>(640 * 480))};
}

TEST(GatePixels, AnEmptyScreenIsAPanelFortyHighInTheMiddle) {
    Picture p = draw_screen({});
    // Panel (120, 220) to (519, 259): outline, fill inside, background around.
    EXPECT_EQ(p.at(120, 220), panel_outline);
    EXPECT_EQ(p.at(519, 259), panel_outline);
    EXPECT_EQ(p.at(121, 221), panel_fill);
    EXPECT_EQ(p.at(518, 258), panel_fill);
    EXPECT_EQ(p.at(119, 240), background);
    EXPECT_EQ(p.at(300, 219), background);
    EXPECT_EQ(p.at(300, 260), background);
    EXPECT_EQ(p.at(0, 0), background);
}

TEST(GatePixels, AMaskedFortyCharacterFieldShowsThirtyTwoCharacters) {
    // One field alone: panel y (480 - 71) / 2 = 204, the box at y 237, the
    // text at (144 + 8, 237 + 5); 32 characters span 192 pixels.
    const std::string password(40, 'x');
    const int x = 152, y = 242, w = 32 * 6, h = 7;

    Picture focused = draw_screen({Field{password, std::nullopt, "PASSWORD", 40, true, true, false}});
    EXPECT_EQ(focused.area(x, y, w, h), draw_reference_text(x, y, std::string(32, '*')).area(x, y, w, h));
    // The caret follows the last asterisk.
    EXPECT_NE(focused.area(x + w, y, 6, h), std::vector<std::uint32_t>(6 * h, input_fill));

    Picture unfocused = draw_screen({Field{password, std::nullopt, "PASSWORD", 0, true, false, false}});
    EXPECT_EQ(unfocused.area(x, y, w, h),
              draw_reference_text(x, y, "..." + std::string(29, '*')).area(x, y, w, h));
    EXPECT_EQ(unfocused.area(x + w, y, 6, h), std::vector<std::uint32_t>(6 * h, input_fill));
}

}  // namespace
}  // namespace zorv_client::gate_ui
