/*
 * Guards the table of layout metrics, which holds one row per metric and one column per screen
 * target, and the LayoutContext that reads it. Lookups go through the context's active target
 * index, while the scaling functions turn a length designed at 640x480 into one for the active
 * screen. The table is checked against arithmetic rules instead of a second copy of its numbers,
 * so a mistyped entry breaks the rule it should follow.
 */
#include "zorv_client/hud/layout_metrics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string_view>

namespace zorv_client::layout {
namespace {

using enum Metric;

TEST(LayoutMetrics, LookupFollowsTheActiveTarget) {
    // The index is read at lookup time, so changing it on an existing context takes effect at
    // once.
    LayoutContext layout{2};
    EXPECT_EQ(layout(RAIL_WIDTH), 248);
    EXPECT_EQ(layout.text_scale(), 2);
    // An index of 4 or more falls back to column 0, the 640 layout. The counter is an int because
    // a std::uint8_t would wrap from 255 to 0 and never end the loop.
    for (int index = 4; index < 256; ++index) {
        layout.active_target_index = static_cast<std::uint8_t>(index);
        for (std::size_t m = 0; m < metric_count; ++m)
            ASSERT_EQ(layout(static_cast<Metric>(m)), LAYOUT_METRICS[m][0]) << index;
    }
    layout.active_target_index = 7;
    EXPECT_EQ(layout(SCREEN_WIDTH), 640);
    EXPECT_EQ(layout.text_scale(), 1);
}

TEST(LayoutMetrics, RailLeftEdgeAtEveryTarget) {
    // The offset is negative and counts from the right screen edge: 640 - 124 = 516 and 1920 - 372
    // = 1548.
    const std::int32_t expected[] = {516, 826, 1032, 1548};
    for (std::uint8_t i = 0; i < 4; ++i) {
        LayoutContext layout{i};
        EXPECT_EQ(layout(SCREEN_WIDTH) + layout(RAIL_OFFSET_X), expected[i]);
    }
}

TEST(LayoutMetrics, ProportionalScalingRoundsHalfAwayFromZero) {
    struct Case {
        std::uint8_t target;
        std::int32_t value;
        std::int32_t x;
        std::int32_t y;
    };
    // Half the divisor is added with the sign of the value before the division truncates. Adding a
    // positive half to -5 at target 2 would give -6080 / 640 = -9 instead of -10. Both axes agree
    // because 1024 / 640 and 768 / 480 are the same ratio.
    const Case cases[] = {
        {1, 288, 461, 461},  // (288 * 1024 + 320) / 640 = 461.3; (288 * 768 + 240) / 480 = 461.3
        {2, -5, -10, -10},   // (-5 * 1280 - 320) / 640 = -10.5 truncated
        {1, 190, 304, 304},  // 304.5 truncated after adding the half
        {3, -1, -3, -3},     // -3.5
        {0, 17, 17, 17},
        {3, 0, 0, 0},
    };
    for (const auto& c : cases) {
        LayoutContext layout{c.target};
        EXPECT_EQ(layout.scale_x(c.value), c.x) << c.value;
        EXPECT_EQ(layout.scale_y(c.value), c.y) << c.value;
    }
}

TEST(LayoutMetrics, TableHas110UniquelyNamedMetrics) {
    EXPECT_EQ(metric_count, 110u);
    EXPECT_EQ(LAYOUT_METRICS.size(), 110u);
    std::set<std::string_view> names;
    // The set drops duplicates, so two metrics sharing a name would leave it smaller than 110.
    for (std::size_t m = 0; m < metric_count; ++m) names.insert(metric_name(static_cast<Metric>(m)));
    EXPECT_EQ(names.size(), 110u);
    EXPECT_EQ(metric_name(RAIL_WIDTH), "RAIL_WIDTH");
    EXPECT_EQ(metric_name(MAP_TALLY_OFFSET_Y), "MAP_TALLY_OFFSET_Y");
}

TEST(LayoutMetrics, SixteenBitPillTermsAreStoredAsTheirPatterns) {
    // A negative term is kept as its unsigned 16-bit pattern, 65536 - 4 = 65532. Code that wants
    // the signed number has to cast to std::int16_t first.
    EXPECT_EQ(metric_value(RAIL_PILL_GAP, 0), 65532);   // -4
    EXPECT_EQ(metric_value(RAIL_PILL_GAP, 3), 65524);   // -12
    EXPECT_EQ(metric_value(RAIL_PILL_INSETS, 1), 65516);  // -20
}

// Values designed at 640 and scaled by 1.6, 2 and 3, except the listed
// ones, which follow their own rules.
TEST(LayoutMetrics, ValuesFollowTheDesignRuleOrTheirOwn) {
    // A metric in this set skips the column checks of the first loop, so it needs a rule in one of
    // the two blocks after it.
    const std::set<Metric> own_rule = {
        SCREEN_RIGHT, SCREEN_BOTTOM, SCREEN_WIDTH_PLUS_ONE, RAIL_WIDTH_MINUS_ONE, RAIL_GAP_OFFSET_X,
        HELP_DIVIDER_BOTTOM, TEXT_HEIGHT, MENU_PANEL_EXTRA_WIDTH, SPACE_22_WIDE, OFFSET_MINUS_10, SPACE_2_WIDE,
        MENU_RESOLUTION_PANEL_PAD, OFFSET_MINUS_82, SPACE_14_NARROW, SPACE_8_NARROW, OFFSET_MINUS_8_NARROW,
        LEGEND_BOX_PADDING, RAIL_PILL_INSETS, RAIL_PILL_GAP, SPACE_15, HELP_DIVIDER_TOP};
    for (std::size_t m = 0; m < metric_count; ++m) {
        auto metric = static_cast<Metric>(m);
        if (own_rule.contains(metric)) continue;
        const auto& v = LAYOUT_METRICS[m];
        // A whole number times 1.6 ends in fifths and never in a half, so the direction in which
        // ties round does not matter here.
        EXPECT_EQ(v[1], static_cast<std::int32_t>(std::round(v[0] * 1.6))) << metric_name(metric);
        EXPECT_EQ(v[2], v[0] * 2) << metric_name(metric);
        EXPECT_EQ(v[3], v[0] * 3) << metric_name(metric);
    }
    for (std::uint8_t i = 0; i < 4; ++i) {
        LayoutContext l{i};
        // Edges are derived after scaling. Scaling 639 itself would give 1022 at 1024 wide, one
        // pixel short of the last column, 1023.
        EXPECT_EQ(l(SCREEN_RIGHT), l(SCREEN_WIDTH) - 1);
        EXPECT_EQ(l(SCREEN_BOTTOM), l(SCREEN_HEIGHT) - 1);
        EXPECT_EQ(l(SCREEN_WIDTH_PLUS_ONE), l(SCREEN_WIDTH) + 1);
        EXPECT_EQ(l(RAIL_WIDTH_MINUS_ONE), l(RAIL_WIDTH) - 1);
        // At 1024 this is -(198 + 1) = -199, where scaling -125 would give -200.
        EXPECT_EQ(l(RAIL_GAP_OFFSET_X), -(l(RAIL_WIDTH) + 1));
        EXPECT_EQ(l(HELP_DIVIDER_BOTTOM), l(SCREEN_HEIGHT) - 34);
        // Lengths tied to glyphs grow with the whole-number text scale, so at target 2 a text is
        // 14 high.
        EXPECT_EQ(l(TEXT_HEIGHT), 7 * l.text_scale());
        EXPECT_EQ(l(MENU_PANEL_EXTRA_WIDTH), 41 * l.text_scale());
        EXPECT_EQ(l(SPACE_22_WIDE), 22 * l.text_scale());
        EXPECT_EQ(l(OFFSET_MINUS_10), -10 * l.text_scale());
        EXPECT_EQ(l(SPACE_2_WIDE), 2 * l.text_scale());
        EXPECT_EQ(static_cast<std::int16_t>(l(RAIL_PILL_GAP)), l(OFFSET_MINUS_4));
    }
    // Several of these are 1.5 times the number in the metric's name and not 1.6 times: 82 gives
    // 123 where 1.6 would give 131, 14 gives 21 and 8 gives 12. The pill insets are cast because
    // the table holds 65516 for -20.
    const std::int32_t at_1024[][2] = {
        {metric_value(MENU_RESOLUTION_PANEL_PAD, 1), 123}, {metric_value(OFFSET_MINUS_82, 1), -123},
        {metric_value(SPACE_14_NARROW, 1), 21},            {metric_value(SPACE_8_NARROW, 1), 12},
        {metric_value(OFFSET_MINUS_8_NARROW, 1), -12},     {metric_value(LEGEND_BOX_PADDING, 1), 20},
        {static_cast<std::int16_t>(metric_value(RAIL_PILL_INSETS, 1)), -20},
        {metric_value(SPACE_15, 1), 25},                   {metric_value(HELP_DIVIDER_TOP, 1), 70},
    };
    for (const auto& [value, expected] : at_1024) EXPECT_EQ(value, expected);
}

}  // namespace
}  // namespace zorv_client::layout
