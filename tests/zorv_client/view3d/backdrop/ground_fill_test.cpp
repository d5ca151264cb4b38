#include <gtest/gtest.h>

#include "zorv_client/view3d/backdrop/ground_fill.hpp"

namespace zorv_client::view3d {
namespace {

std::uint32_t abgr(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return 0xFF000000u | (b << 16) | (g << 8) | r; }

// A level horizon at row 240, ground below it.
const HorizonPlane level{.center_x = 320, .center_y = 240, .slope_x = 0, .slope_y = -0.01f, .center_value = 0};

TEST(GroundFillColor, FlatBandThenSmoothstepIntoTheBottomColour) {
    const GroundFillSettings defaults;
    struct Case {
        std::int32_t row;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {240, abgr(81, 115, 87)},  // on the horizon
        {265, abgr(81, 115, 87)},  // 25 rows below: still the horizon colour
        {375, abgr(73, 106, 79)},  // 135 rows: s = 0.5, means rounded away from zero
        {485, abgr(64, 96, 70)},   // 245 rows: the bottom colour
        {900, abgr(64, 96, 70)},
        {100, abgr(81, 115, 87)},  // above the horizon: distance 0
    };
    for (const auto& c : cases) EXPECT_EQ(horizon_ground_fill_color(level, c.row, 0, 639, defaults), c.colour) << c.row;
    // Upside down (slope_y > 0): the ground lies above the horizon row.
    HorizonPlane flipped = level;
    flipped.slope_y = 0.01f;
    EXPECT_EQ(horizon_ground_fill_color(flipped, 240 - 245, 0, 639, defaults), abgr(64, 96, 70));
    // A vertical horizon paints the bottom colour.
    HorizonPlane vertical = level;
    vertical.slope_y = 0;
    EXPECT_EQ(horizon_ground_fill_color(vertical, 241, 0, 639, defaults), abgr(64, 96, 70));
}

TEST(GroundFillColor, HorizonRowIsTakenAtTheSpanCentre) {
    // Tilted: the horizon row at column m is 240 + (m - 320) / 2.
    const HorizonPlane tilted{.center_x = 320, .center_y = 240, .slope_x = 1.0f / 128, .slope_y = -1.0f / 64, .center_value = 0};
    const GroundFillSettings defaults;
    // Span 0..0: centre 0, horizon at row 80; 245 rows below it the bottom colour.
    EXPECT_EQ(horizon_ground_fill_color(tilted, 325, 0, 0, defaults), abgr(64, 96, 70));
    EXPECT_EQ(horizon_ground_fill_color(tilted, 105, 0, 0, defaults), abgr(81, 115, 87));
    // Span 0..640: centre 320, horizon at row 240.
    EXPECT_EQ(horizon_ground_fill_color(tilted, 485, 0, 640, defaults), abgr(64, 96, 70));
    EXPECT_EQ(horizon_ground_fill_color(tilted, 265, 0, 640, defaults), abgr(81, 115, 87));
}

TEST(GroundFillSettings, ReadOnceFromUntrimmedFloats) {
    struct Channel {
        std::optional<std::string_view> text;
        std::uint8_t value;
    };
    const Channel channels[] = {{std::nullopt, 64}, {" 200", 64}, {"300", 255}, {"-5", 0},
                                {"127.5", 128},     {"nan", 64},  {"inf", 64},  {"12", 12}};
    for (const auto& c : channels) EXPECT_EQ(bottom_channel_from_text(c.text, 64), c.value) << c.text.value_or("<unset>");
    struct Height {
        std::optional<std::string_view> text;
        float value;
    };
    const Height heights[] = {{std::nullopt, 220}, {"0", 1}, {"5000", 1080}, {"inf", 220}, {"100.5", 100.5f}, {"x", 220}};
    for (const auto& h : heights) EXPECT_EQ(gradient_height_from_text(h.text), h.value) << h.text.value_or("<unset>");

    std::optional<GroundFillSettings> kept;
    const Environment env = Environment::from_map({{"ZORV_HORIZON_GROUND_FILL_BOTTOM_COLOR_G", "10"},
                                                   {"ZORV_HORIZON_GROUND_FILL_GRADIENT_HEIGHT_PX", "100"}});
    EXPECT_EQ(ground_fill_settings(kept, env), (GroundFillSettings{abgr(64, 10, 70), 100}));
    // Kept for the run: a later change of the environment has no effect.
    EXPECT_EQ(ground_fill_settings(kept, Environment::from_map({})).gradient_height_px, 100.0f);
}

}  // namespace
}  // namespace zorv_client::view3d
