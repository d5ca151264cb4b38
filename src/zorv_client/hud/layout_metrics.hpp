// The named layout metrics of the 2D layers: every position, size, inset,
// line pitch, text scale and line width of the HUD, the map, the menus and
// overlays, the start-up and gate screens and the 3D view's 2D marks, one
// hand-chosen value per render target (640x480, 1024x768, 1280x960,
// 1920x1440). Layout code reads the value for the active render target at
// every use and never computes sizes from the window size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorv_client::layout {

enum class Metric : std::uint8_t {
    // Half the screen width.
    HALF_SCREEN_WIDTH,
    // A quarter of the screen width.
    QUARTER_SCREEN_WIDTH,
    // Last pixel row (screen height minus 1): end of the rail's left edge line.
    SCREEN_BOTTOM,
    // Height of the render target (the canvas's logical height).
    SCREEN_HEIGHT,
    // Last pixel column (screen width minus 1): end of the rail's section border lines.
    SCREEN_RIGHT,
    // Width of the render target (the canvas's logical width).
    SCREEN_WIDTH,
    // Screen width plus 1: start column of the rail's section border lines.
    SCREEN_WIDTH_PLUS_ONE,
    // Scale of body text and width of drawn lines (1, 2, 2, 3).
    TEXT_SCALE,
    // Scale of title text (twice the body scale at 640 and 1280); also a 2-pixel padding of the rail badges.
    TEXT_SCALE_LARGE,
    // Height of one line of body text (7 cells at `TEXT_SCALE`): rail line spacing.
    TEXT_HEIGHT,
    // Distance of corner panels from the screen edge (legend box, start-up panel); rail metric.
    PANEL_MARGIN,
    // Start-up and gate metric (2 at 640, 4 at 1024).
    SPACE_2_WIDE,
    // Small marks: map side tab width and tally pitch, rail and 3D-view marks.
    SPACE_3,
    // Small inset: rail text rows, map marks, start-up and gate screens.
    SPACE_4,
    // Text inset from a panel edge (rail, legend, map marks, gates).
    SPACE_6,
    // Rail, help and frame composition metric.
    SPACE_8,
    // Frame composition metric.
    SPACE_8_NARROW,
    // Row step of the control help overlay; gunsight offset.
    SPACE_11,
    // Text inset of menu panels, start-up and gate screens.
    SPACE_12,
    // Title row of menu panels; rail and help metric; gunsight offset.
    SPACE_14,
    // Frame composition metric.
    SPACE_14_NARROW,
    // Frame composition metric.
    SPACE_15,
    // Top of the ready-room panel; left column of the control help overlay; rail and menu metric.
    SPACE_16,
    // Second text line of the legend box and start-up panel; label column of the control help band.
    SPACE_18,
    // Left padding of menu panels; gate and help metric.
    SPACE_20,
    // Cursor column on the window-mode page; gunsight and gate offsets.
    SPACE_22,
    // Gate input-field metric (22 at 640, 44 at 1024).
    SPACE_22_WIDE,
    // Cursor and hint column of the game menu; gate screen offsets.
    SPACE_24,
    // Third text line of the legend box; column gap of the control help overlay; rail and menu metric.
    SPACE_28,
    // Ready-room panel and account gate metric.
    SPACE_30,
    // Frame composition and account gate metric.
    SPACE_34,
    // Option column of the game menu; gate screen offsets.
    SPACE_40,
    // Row of the message in the keep-or-revert prompt; vertical offset of the rail's weapon pills.
    SPACE_42,
    // First row of the control help sections; menu and frame composition metric.
    SPACE_46,
    // Top of the start-up and gate panel.
    SPACE_48,
    // Height of the controller picture; column of the REVERT answer of the keep-or-revert prompt.
    SPACE_150,
    // Frame composition and 3D-view offsets.
    OFFSET_MINUS_2,
    // Frame composition, map and 3D-view offsets.
    OFFSET_MINUS_3,
    // Frame composition, map and 3D-view offsets.
    OFFSET_MINUS_4,
    // Right inset of the rail's state badge; frame composition offsets.
    OFFSET_MINUS_6,
    // Roster and frame composition metric.
    OFFSET_MINUS_8,
    // Frame composition offset.
    OFFSET_MINUS_8_NARROW,
    // Gate input-field metric.
    OFFSET_MINUS_10,
    // Width reduction of the rail's notice text; frame composition metric.
    OFFSET_MINUS_12,
    // Frame composition and gate metric.
    OFFSET_MINUS_14,
    // Width reductions of text columns.
    OFFSET_MINUS_16,
    // Start-up and gate panel metric.
    OFFSET_MINUS_24,
    // Roster and frame composition metric.
    OFFSET_MINUS_28,
    // Frame composition metric.
    OFFSET_MINUS_32,
    // Account gate metric.
    OFFSET_MINUS_36,
    // Session roster column metric.
    OFFSET_MINUS_62,
    // Frame composition metric.
    OFFSET_MINUS_82,
    // Top of the rail's armament section.
    RAIL_ARMAMENT_SECTION_TOP,
    // Row pitch of the rail's damage diagnostic section.
    RAIL_DAMAGE_ROW_PITCH,
    // Top of the rail's damage diagnostic section, when that section is shown.
    RAIL_DAMAGE_SECTION_TOP,
    // Width of the rail's fuel bar.
    RAIL_FUEL_BAR_WIDTH,
    // End of full-width lines one pixel short of the rail (x = SCREEN_WIDTH + this).
    RAIL_GAP_OFFSET_X,
    // Height of the rail's vertical gauge bars.
    RAIL_GAUGE_BAR_HEIGHT,
    // Top of the rail's throttle and height gauge section.
    RAIL_GAUGE_SECTION_TOP,
    // Left edge of the HUD right rail relative to the screen width (rail x = SCREEN_WIDTH + RAIL_OFFSET_X).
    RAIL_OFFSET_X,
    // Negative gap term of the rail's weapon pill width (a signed 16-bit value).
    RAIL_PILL_GAP,
    // Negative inset term of the rail's weapon pill width (a signed 16-bit value).
    RAIL_PILL_INSETS,
    // Top of the rail's session section.
    RAIL_SESSION_SECTION_TOP,
    // Width of the HUD right rail.
    RAIL_WIDTH,
    // Rail width minus 1 (damage diagnostic section).
    RAIL_WIDTH_MINUS_ONE,
    // Column of the first answer of the quit confirmation.
    MENU_CONFIRM_NO_X,
    // Row of the two answers of the quit confirmation.
    MENU_CONFIRM_ROW_Y,
    // Column of the second answer of the quit confirmation.
    MENU_CONFIRM_YES_X,
    // Width term of the window-mode and resolution panels.
    MENU_PANEL_EXTRA_WIDTH,
    // Row of the KEEP and REVERT answers of the keep-or-revert prompt.
    MENU_PROMPT_BUTTON_Y,
    // Row of the key hint on the resolution page.
    MENU_RESOLUTION_HINT_Y,
    // Width term of the resolution page's panel.
    MENU_RESOLUTION_PANEL_PAD,
    // First option row of the game menu's main page.
    MENU_ROW_1_Y,
    // Second option row of the game menu's main page.
    MENU_ROW_2_Y,
    // Third row (key hint) of the game menu's main page.
    MENU_ROW_3_Y,
    // Row of the key hint on the window-mode page.
    MENU_WINDOW_HINT_Y,
    // Second option row on the window-mode page.
    MENU_WINDOW_ROW_2_Y,
    // Row of the divider line at the top of the control help band.
    HELP_BAND_DIVIDER_Y,
    // Width of a column of the control help overlay.
    HELP_COLUMN_WIDTH,
    // Lowest end of the column divider of the control help overlay.
    HELP_DIVIDER_BOTTOM,
    // Top of the column divider of the control help overlay.
    HELP_DIVIDER_TOP,
    // Right edge of the right-aligned names in the left label column.
    HELP_LEFT_NAME_RIGHT_X,
    // First row of the left label column of the control help band.
    HELP_LEFT_ROWS_Y,
    // Row pitch of the left label column.
    HELP_LEFT_ROW_PITCH,
    // Width of the controller picture.
    HELP_PICTURE_WIDTH,
    // Left edge of the controller picture in the control help band.
    HELP_PICTURE_X,
    // Top edge of the controller picture.
    HELP_PICTURE_Y,
    // Column of the key names in the right label column.
    HELP_RIGHT_KEY_X,
    // First row of the right label column of the control help band.
    HELP_RIGHT_ROWS_Y,
    // Column of the descriptions in the right label column.
    HELP_RIGHT_TEXT_X,
    // Gap after a section title of the control help overlay.
    HELP_SECTION_GAP,
    // Smallest width of the 3D-view legend box.
    LEGEND_BOX_MIN_WIDTH,
    // Width added to the widest line of the 3D-view legend box.
    LEGEND_BOX_PADDING,
    // Height of the ready-room panel.
    READY_PANEL_HEIGHT,
    // Width of the ready-room panel.
    READY_PANEL_WIDTH,
    // First row (field) of the ready-room panel; a game-menu row.
    READY_ROW_1_Y,
    // Second row of the ready-room panel.
    READY_ROW_2_Y,
    // Third row of the ready-room panel.
    READY_ROW_3_Y,
    // Fourth row of the ready-room panel.
    READY_ROW_4_Y,
    // Fifth row of the ready-room panel.
    READY_ROW_5_Y,
    // Width of the session roster panel.
    ROSTER_PANEL_WIDTH,
    // Line pitch of the start-up and update screens' status lines.
    STARTUP_LINE_PITCH,
    // Height of the start-up and gate panel.
    STARTUP_PANEL_HEIGHT,
    // Width of the start-up and gate panel.
    STARTUP_PANEL_WIDTH,
    // Side of the square kept clear around each airfield marker when the map places field labels.
    MAP_LABEL_ANCHOR_SIZE,
    // Height of the airfield marker box and offset of the second side's tab; line pitch of the gate screens' small text; a 3D-view label offset.
    MAP_MARKER_BOX_HEIGHT,
    // Width of the dark backing box of an airfield marker on the map; an offset on the gate screens.
    MAP_MARKER_BOX_WIDTH,
    // Height of a side tab beside an airfield marker.
    MAP_SIDE_TAB_HEIGHT,
    // Horizontal offset of the first side's tab beside an airfield marker.
    MAP_SIDE_TAB_OFFSET_LEFT,
    // Vertical offset of the enemy tally ticks under an airfield marker; a 3D-view label offset.
    MAP_TALLY_OFFSET_Y,
};

inline constexpr std::size_t metric_count = 110;
inline constexpr std::size_t target_count = 4;

// One row per metric, in the order of `Metric`; columns by render-target
// index. RAIL_PILL_GAP and RAIL_PILL_INSETS are signed 16-bit quantities
// kept as their 16-bit two's-complement patterns (65532 for -4); their one
// user adds them to the rail width and keeps the low 15 bits of half the sum.
extern const std::array<std::array<std::int32_t, target_count>, metric_count> LAYOUT_METRICS;

// The metric's name as written in `Metric`.
std::string_view metric_name(Metric metric);

// The value at a render-target index; any index past 3 reads the 640x480
// column.
inline std::int32_t metric_value(Metric metric, std::uint8_t target_index) {
    return LAYOUT_METRICS[static_cast<std::size_t>(metric)][target_index < target_count ? target_index : 0];
}

// The layout state of the running client: the index of the render target
// the canvas currently uses, set by the shell whenever it builds or rebuilds
// the canvas for a target. Every 2D layer reads its metrics through it.
struct LayoutContext {
    std::uint8_t active_target_index = 0;

    std::int32_t operator()(Metric metric) const { return metric_value(metric, active_target_index); }
    std::int32_t text_scale() const { return (*this)(Metric::TEXT_SCALE); }
    std::int32_t text_scale_large() const { return (*this)(Metric::TEXT_SCALE_LARGE); }
    // A 640-wide design value scaled to the screen width, rounded half away
    // from zero.
    std::int32_t scale_x(std::int32_t design_value) const;
    // A 480-high design value scaled to the screen height, the same way.
    std::int32_t scale_y(std::int32_t design_value) const;
};

}  // namespace zorv_client::layout
