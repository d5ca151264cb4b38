/*
 * Checks, with tables of display sizes, how large a 4:3 window is made in points, both for whole
 * multiples of 640x480 pixels and for the default box.
 */
#include "zorv_client/platform/window_sizing.hpp"

#include <gtest/gtest.h>

namespace zorv_client::render_target {
namespace {

TEST(WindowSizing, WindowedPointsAreWholeMultiplesOfTheBaseline) {
    struct Case {
        DisplayBounds bounds;
        std::uint32_t scale;
        canvas::Size want;
    };
    // The display is converted to pixels, n is the largest multiple that fits, and the result is
    // divided by the scale. 1440x900 at 2 is 2880x1800 pixels, so n = 3 and 1920x1440 pixels make
    // 960x720 points. At scale 3, n = 2 would give 1280 / 3, not a whole number.
    const Case cases[] = {
        {canvas::Size{1440, 900}, 2, {960, 720}},     // 3 x 640x480 pixels
        {std::nullopt, 2, {1280, 960}},               // unknown display
        {std::nullopt, 0, {1280, 960}},
        {canvas::Size{600, 400}, 1, {640, 480}},      // n = 0 raised to 1 (the caller checks the fit)
        {canvas::Size{600, 450}, 3, {213, 160}},      // n = 2 is no multiple of 3: down to 1
        {canvas::Size{700, 500}, 3, {640, 480}},      // n = 3
        {canvas::Size{1400, 1000}, 3, {1280, 960}},   // n = 6
        {canvas::Size{2560, 1440}, 1, {1920, 1440}},  // not capped at 1280x960
        {canvas::Size{1440, 900}, 0, {1200, 900}},    // scale 0: the default box
        {canvas::Size{1024, 768}, 1, {640, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.bounds ? c.bounds->width : 0) << "x"
                                        << (c.bounds ? c.bounds->height : 0) << " @" << c.scale);
        EXPECT_EQ(windowed_window_points(c.bounds, c.scale), c.want);
    }
}

TEST(WindowSizing, DefaultBoxIsTheLargest4By3InsideDisplayAnd1280x960) {
    struct Case {
        DisplayBounds bounds;
        canvas::Size want;
    };
    // Height limits the first case: 900 * 4 / 3 = 1200. For 600x400 the width 533.3 is cut to 533.
    const Case cases[] = {
        {canvas::Size{1440, 900}, {1200, 900}},
        {canvas::Size{1920, 1080}, {1280, 960}},
        {canvas::Size{600, 400}, {533, 400}},
        {canvas::Size{800, 1200}, {800, 600}},
        {std::nullopt, {1280, 960}},
    };
    for (const auto& c : cases) EXPECT_EQ(default_windowed_box(c.bounds), c.want);
}

}  // namespace
}  // namespace zorv_client::render_target
