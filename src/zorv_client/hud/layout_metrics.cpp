/*
 * Supplies pixel sizes for the interface at four screen sizes: 640x480, 1024x768, 1280x960 and
 * 1920x1440. Hand-set values sit in a table with one row per metric and one column per size, while
 * scale_x and scale_y compute a value from design units for positions that have no row. Both
 * scalers read the screen size through the context's own metric lookup, so a computed value and a
 * table value belong to the same target. A parallel list gives each metric's name, and its order
 * has to stay in step with the table.
 */
#include "zorv_client/hud/layout_metrics.hpp"

#include <algorithm>
#include <limits>

namespace zorv_client::layout {

// Row order is the contract: the trailing comments are not checked, so a row inserted or moved
// here must move in the Metric enum and in the names as well. If a row is left out, the code still
// compiles; the later rows shift up and the last one is filled with zeros. Values need not be
// proportional: SPACE_15 is 25 in the 1024 column where scale_x(15) gives 24, and SPACE_22_WIDE is
// 44 beside 35 for SPACE_22. Replacing a row by a scaled value can therefore move things by a
// pixel or more.
const std::array<std::array<std::int32_t, target_count>, metric_count> LAYOUT_METRICS = {{
    {{320, 512, 640, 960}},  // HALF_SCREEN_WIDTH
    {{160, 256, 320, 480}},  // QUARTER_SCREEN_WIDTH
    {{479, 767, 959, 1439}},  // SCREEN_BOTTOM
    {{480, 768, 960, 1440}},  // SCREEN_HEIGHT
    {{639, 1023, 1279, 1919}},  // SCREEN_RIGHT
    {{640, 1024, 1280, 1920}},  // SCREEN_WIDTH
    {{641, 1025, 1281, 1921}},  // SCREEN_WIDTH_PLUS_ONE
    {{1, 2, 2, 3}},  // TEXT_SCALE
    {{2, 3, 4, 6}},  // TEXT_SCALE_LARGE
    {{7, 14, 14, 21}},  // TEXT_HEIGHT
    {{10, 16, 20, 30}},  // PANEL_MARGIN
    {{2, 4, 4, 6}},  // SPACE_2_WIDE
    {{3, 5, 6, 9}},  // SPACE_3
    {{4, 6, 8, 12}},  // SPACE_4
    {{6, 10, 12, 18}},  // SPACE_6
    {{8, 13, 16, 24}},  // SPACE_8
    {{8, 12, 16, 24}},  // SPACE_8_NARROW
    {{11, 18, 22, 33}},  // SPACE_11
    {{12, 19, 24, 36}},  // SPACE_12
    {{14, 22, 28, 42}},  // SPACE_14
    {{14, 21, 28, 42}},  // SPACE_14_NARROW
    {{15, 25, 31, 47}},  // SPACE_15
    {{16, 26, 32, 48}},  // SPACE_16
    {{18, 29, 36, 54}},  // SPACE_18
    {{20, 32, 40, 60}},  // SPACE_20
    {{22, 35, 44, 66}},  // SPACE_22
    {{22, 44, 44, 66}},  // SPACE_22_WIDE
    {{24, 38, 48, 72}},  // SPACE_24
    {{28, 45, 56, 84}},  // SPACE_28
    {{30, 48, 60, 90}},  // SPACE_30
    {{34, 54, 68, 102}},  // SPACE_34
    {{40, 64, 80, 120}},  // SPACE_40
    {{42, 67, 84, 126}},  // SPACE_42
    {{46, 74, 92, 138}},  // SPACE_46
    {{48, 77, 96, 144}},  // SPACE_48
    {{150, 240, 300, 450}},  // SPACE_150
    {{-2, -3, -4, -6}},  // OFFSET_MINUS_2
    {{-3, -5, -6, -9}},  // OFFSET_MINUS_3
    {{-4, -6, -8, -12}},  // OFFSET_MINUS_4
    {{-6, -10, -12, -18}},  // OFFSET_MINUS_6
    {{-8, -13, -16, -24}},  // OFFSET_MINUS_8
    {{-8, -12, -16, -24}},  // OFFSET_MINUS_8_NARROW
    {{-10, -20, -20, -30}},  // OFFSET_MINUS_10
    {{-12, -19, -24, -36}},  // OFFSET_MINUS_12
    {{-14, -22, -28, -42}},  // OFFSET_MINUS_14
    {{-16, -26, -32, -48}},  // OFFSET_MINUS_16
    {{-24, -38, -48, -72}},  // OFFSET_MINUS_24
    {{-28, -45, -56, -84}},  // OFFSET_MINUS_28
    {{-32, -51, -64, -96}},  // OFFSET_MINUS_32
    {{-36, -58, -72, -108}},  // OFFSET_MINUS_36
    {{-62, -99, -124, -186}},  // OFFSET_MINUS_62
    {{-82, -123, -164, -246}},  // OFFSET_MINUS_82
    {{120, 192, 240, 360}},  // RAIL_ARMAMENT_SECTION_TOP
    {{26, 42, 52, 78}},  // RAIL_DAMAGE_ROW_PITCH
    {{440, 704, 880, 1320}},  // RAIL_DAMAGE_SECTION_TOP
    {{62, 99, 124, 186}},  // RAIL_FUEL_BAR_WIDTH
    {{-125, -199, -249, -373}},  // RAIL_GAP_OFFSET_X
    {{36, 58, 72, 108}},  // RAIL_GAUGE_BAR_HEIGHT
    {{50, 80, 100, 150}},  // RAIL_GAUGE_SECTION_TOP
    {{-124, -198, -248, -372}},  // RAIL_OFFSET_X
    {{65532, 65530, 65528, 65524}},  // RAIL_PILL_GAP
    {{65524, 65516, 65512, 65500}},  // RAIL_PILL_INSETS
    {{200, 320, 400, 600}},  // RAIL_SESSION_SECTION_TOP
    {{124, 198, 248, 372}},  // RAIL_WIDTH
    {{123, 197, 247, 371}},  // RAIL_WIDTH_MINUS_ONE
    {{76, 122, 152, 228}},  // MENU_CONFIRM_NO_X
    {{56, 90, 112, 168}},  // MENU_CONFIRM_ROW_Y
    {{154, 246, 308, 462}},  // MENU_CONFIRM_YES_X
    {{41, 82, 82, 123}},  // MENU_PANEL_EXTRA_WIDTH
    {{74, 118, 148, 222}},  // MENU_PROMPT_BUTTON_Y
    {{156, 250, 312, 468}},  // MENU_RESOLUTION_HINT_Y
    {{82, 123, 164, 246}},  // MENU_RESOLUTION_PANEL_PAD
    {{52, 83, 104, 156}},  // MENU_ROW_1_Y
    {{104, 166, 208, 312}},  // MENU_ROW_2_Y
    {{132, 211, 264, 396}},  // MENU_ROW_3_Y
    {{108, 173, 216, 324}},  // MENU_WINDOW_HINT_Y
    {{72, 115, 144, 216}},  // MENU_WINDOW_ROW_2_Y
    {{305, 488, 610, 915}},  // HELP_BAND_DIVIDER_Y
    {{290, 464, 580, 870}},  // HELP_COLUMN_WIDTH
    {{446, 734, 926, 1406}},  // HELP_DIVIDER_BOTTOM
    {{42, 70, 88, 134}},  // HELP_DIVIDER_TOP
    {{166, 266, 332, 498}},  // HELP_LEFT_NAME_RIGHT_X
    {{326, 522, 652, 978}},  // HELP_LEFT_ROWS_Y
    {{33, 53, 66, 99}},  // HELP_LEFT_ROW_PITCH
    {{300, 480, 600, 900}},  // HELP_PICTURE_WIDTH
    {{170, 272, 340, 510}},  // HELP_PICTURE_X
    {{318, 509, 636, 954}},  // HELP_PICTURE_Y
    {{468, 749, 936, 1404}},  // HELP_RIGHT_KEY_X
    {{315, 504, 630, 945}},  // HELP_RIGHT_ROWS_Y
    {{490, 784, 980, 1470}},  // HELP_RIGHT_TEXT_X
    {{17, 27, 34, 51}},  // HELP_SECTION_GAP
    {{212, 339, 424, 636}},  // LEGEND_BOX_MIN_WIDTH
    {{12, 20, 24, 36}},  // LEGEND_BOX_PADDING
    {{190, 304, 380, 570}},  // READY_PANEL_HEIGHT
    {{164, 262, 328, 492}},  // READY_PANEL_WIDTH
    {{78, 125, 156, 234}},  // READY_ROW_1_Y
    {{90, 144, 180, 270}},  // READY_ROW_2_Y
    {{105, 168, 210, 315}},  // READY_ROW_3_Y
    {{122, 195, 244, 366}},  // READY_ROW_4_Y
    {{140, 224, 280, 420}},  // READY_ROW_5_Y
    {{608, 973, 1216, 1824}},  // ROSTER_PANEL_WIDTH
    {{44, 70, 88, 132}},  // STARTUP_LINE_PITCH
    {{384, 614, 768, 1152}},  // STARTUP_PANEL_HEIGHT
    {{620, 992, 1240, 1860}},  // STARTUP_PANEL_WIDTH
    {{21, 34, 42, 63}},  // MAP_LABEL_ANCHOR_SIZE
    {{9, 14, 18, 27}},  // MAP_MARKER_BOX_HEIGHT
    {{13, 21, 26, 39}},  // MAP_MARKER_BOX_WIDTH
    {{5, 8, 10, 15}},  // MAP_SIDE_TAB_HEIGHT
    {{-9, -14, -18, -27}},  // MAP_SIDE_TAB_OFFSET_LEFT
    {{7, 11, 14, 21}},  // MAP_TALLY_OFFSET_Y
}};

namespace {

// Same order as the table's rows, since metric_name indexes this list with the enum value alone. A
// missing entry compiles too: the names after it shift by one and the last becomes an empty view.
constexpr std::array<std::string_view, metric_count> names = {
    "HALF_SCREEN_WIDTH",
    "QUARTER_SCREEN_WIDTH",
    "SCREEN_BOTTOM",
    "SCREEN_HEIGHT",
    "SCREEN_RIGHT",
    "SCREEN_WIDTH",
    "SCREEN_WIDTH_PLUS_ONE",
    "TEXT_SCALE",
    "TEXT_SCALE_LARGE",
    "TEXT_HEIGHT",
    "PANEL_MARGIN",
    "SPACE_2_WIDE",
    "SPACE_3",
    "SPACE_4",
    "SPACE_6",
    "SPACE_8",
    "SPACE_8_NARROW",
    "SPACE_11",
    "SPACE_12",
    "SPACE_14",
    "SPACE_14_NARROW",
    "SPACE_15",
    "SPACE_16",
    "SPACE_18",
    "SPACE_20",
    "SPACE_22",
    "SPACE_22_WIDE",
    "SPACE_24",
    "SPACE_28",
    "SPACE_30",
    "SPACE_34",
    "SPACE_40",
    "SPACE_42",
    "SPACE_46",
    "SPACE_48",
    "SPACE_150",
    "OFFSET_MINUS_2",
    "OFFSET_MINUS_3",
    "OFFSET_MINUS_4",
    "OFFSET_MINUS_6",
    "OFFSET_MINUS_8",
    "OFFSET_MINUS_8_NARROW",
    "OFFSET_MINUS_10",
    "OFFSET_MINUS_12",
    "OFFSET_MINUS_14",
    "OFFSET_MINUS_16",
    "OFFSET_MINUS_24",
    "OFFSET_MINUS_28",
    "OFFSET_MINUS_32",
    "OFFSET_MINUS_36",
    "OFFSET_MINUS_62",
    "OFFSET_MINUS_82",
    "RAIL_ARMAMENT_SECTION_TOP",
    "RAIL_DAMAGE_ROW_PITCH",
    "RAIL_DAMAGE_SECTION_TOP",
    "RAIL_FUEL_BAR_WIDTH",
    "RAIL_GAP_OFFSET_X",
    "RAIL_GAUGE_BAR_HEIGHT",
    "RAIL_GAUGE_SECTION_TOP",
    "RAIL_OFFSET_X",
    "RAIL_PILL_GAP",
    "RAIL_PILL_INSETS",
    "RAIL_SESSION_SECTION_TOP",
    "RAIL_WIDTH",
    "RAIL_WIDTH_MINUS_ONE",
    "MENU_CONFIRM_NO_X",
    "MENU_CONFIRM_ROW_Y",
    "MENU_CONFIRM_YES_X",
    "MENU_PANEL_EXTRA_WIDTH",
    "MENU_PROMPT_BUTTON_Y",
    "MENU_RESOLUTION_HINT_Y",
    "MENU_RESOLUTION_PANEL_PAD",
    "MENU_ROW_1_Y",
    "MENU_ROW_2_Y",
    "MENU_ROW_3_Y",
    "MENU_WINDOW_HINT_Y",
    "MENU_WINDOW_ROW_2_Y",
    "HELP_BAND_DIVIDER_Y",
    "HELP_COLUMN_WIDTH",
    "HELP_DIVIDER_BOTTOM",
    "HELP_DIVIDER_TOP",
    "HELP_LEFT_NAME_RIGHT_X",
    "HELP_LEFT_ROWS_Y",
    "HELP_LEFT_ROW_PITCH",
    "HELP_PICTURE_WIDTH",
    "HELP_PICTURE_X",
    "HELP_PICTURE_Y",
    "HELP_RIGHT_KEY_X",
    "HELP_RIGHT_ROWS_Y",
    "HELP_RIGHT_TEXT_X",
    "HELP_SECTION_GAP",
    "LEGEND_BOX_MIN_WIDTH",
    "LEGEND_BOX_PADDING",
    "READY_PANEL_HEIGHT",
    "READY_PANEL_WIDTH",
    "READY_ROW_1_Y",
    "READY_ROW_2_Y",
    "READY_ROW_3_Y",
    "READY_ROW_4_Y",
    "READY_ROW_5_Y",
    "ROSTER_PANEL_WIDTH",
    "STARTUP_LINE_PITCH",
    "STARTUP_PANEL_HEIGHT",
    "STARTUP_PANEL_WIDTH",
    "MAP_LABEL_ANCHOR_SIZE",
    "MAP_MARKER_BOX_HEIGHT",
    "MAP_MARKER_BOX_WIDTH",
    "MAP_SIDE_TAB_HEIGHT",
    "MAP_SIDE_TAB_OFFSET_LEFT",
    "MAP_TALLY_OFFSET_Y",
};

// (v * size + half) / design with truncating division, half taken with the
// sign of v: proportional scaling rounded half away from zero.
std::int32_t scale_proportional(std::int32_t v, std::int32_t size, std::int64_t design) {
    // Widened before multiplying, because the product of two 32-bit values can exceed 32 bits; in
    // 64 bits even the extreme product plus half fits.
    std::int64_t product = std::int64_t{v} * size;
    // Both design sizes are even, so half is exact: 320 for widths, 240 for heights.
    std::int64_t half = design / 2;
    // Division truncates towards zero, so half must push away from zero on both sides. For -3 at
    // width 1024 the product is -3072; minus 320 it is -3392, and dividing by 640 gives -5, the
    // nearest to -4.8. Adding half instead would give -4, and offsets to the left would no longer
    // mirror those to the right.
    std::int64_t scaled = (v >= 0 ? product + half : product - half) / design;
    // Clamped while still 64 bits wide, so an oversized result stops at the int32 limit and keeps
    // its sign instead of wrapping in the cast.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// The enum value is used directly as an index without a range check, so the argument must be one
// of the listed metrics. The view refers to a string literal and stays valid for the whole run.
std::string_view metric_name(Metric metric) { return names[static_cast<std::size_t>(metric)]; }

// Converts a horizontal design value, measured on a 640-wide screen, into pixels of this context's
// target. On the 640-wide target the value comes back unchanged; at 1024, 264 gives 422. Each call
// rounds by itself, so the scaled sum of two values can differ by a pixel from the sum of the
// scaled values.
std::int32_t LayoutContext::scale_x(std::int32_t design_value) const {
    return scale_proportional(design_value, (*this)(Metric::SCREEN_WIDTH), 640);
}

// The vertical counterpart, on a base of 480: a design height of 96 becomes 154 on a 768-high
// screen. The four listed sizes are all 4:3, so both axes scale by the same factor there; a table
// column of another shape would make the choice between the two functions visible.
std::int32_t LayoutContext::scale_y(std::int32_t design_value) const {
    return scale_proportional(design_value, (*this)(Metric::SCREEN_HEIGHT), 480);
}

}  // namespace zorv_client::layout
