// The in-game menu drawn as one centred panel per page: the main menu, the
// quit confirmation, the resolution and window-mode pages and the
// keep-or-revert prompt. The menu's state lives in the game menu; this draws
// its read-only view.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "zorv_client/hud/widgets.hpp"
#include "zorv_client/menu/game_menu.hpp"

namespace zorv_client::hud {

// One text of a panel, for the panel's minimum width: its x in 640-wide
// design units and its scale.
struct MenuTextItem {
    std::string_view text;
    std::int32_t design_x = 0;
    std::int32_t scale = 1;
};

// The larger of `initial` and, per item, its scaled x + its width + the
// panel's text inset.
std::int32_t menu_min_width(const LayoutContext& layout, std::int32_t initial, std::span<const MenuTextItem> items);

// Fills and outlines a centred panel of a design size in 640x480 units,
// at least `min_width` wide, and gives its rectangle.
std::expected<Rect, std::string> draw_menu_panel(Canvas& canvas, const LayoutContext& layout,
                                                 std::int32_t design_width, std::int32_t design_height,
                                                 std::int32_t min_width);

// "<new>  REVERTS TO <previous> IN <seconds, two wide>S".
std::string keep_or_revert_message(std::string_view new_label, std::string_view previous_label,
                                   std::uint64_t seconds_left);

// Draws the page of a view that is not closed (a closed view draws nothing).
Result draw_game_menu_overlay(Canvas& canvas, const LayoutContext& layout,
                              const game_menu::GameMenuOverlay& overlay);

}  // namespace zorv_client::hud
