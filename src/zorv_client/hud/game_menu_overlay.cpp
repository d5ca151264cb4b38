/*
 * Turns the menu's current view into draw calls: std::visit picks the overload of one painter that
 * matches the page. A page measures its texts first, because the panel has to be wide enough
 * before it is filled; then it draws the panel and places texts relative to the panel's corner.
 * The rectangle returned by the panel step is therefore the origin for everything after it. Each
 * step hands back its error and the first failure ends the page, leaving what was already drawn.
 * No state outlives a draw call.
 */
#include "zorv_client/hud/game_menu_overlay.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "zorv_client/hud/hud_colors.hpp"
#include "zorv_client/hud/text.hpp"

namespace zorv_client::hud {
namespace {

using enum layout::Metric;
using render_target::RenderTarget;
using text::text_width;

// Alpha 0xF2 is 242 of 255, so a trace of the scene still shows through the panel.
constexpr Color panel_fill = Color::argb(0xF2080C18);
// Shared so that the text measured for a page's width is the same text drawn at its foot.
constexpr std::string_view apply_hint = "ENTER APPLY   ESC BACK";

std::string_view mode_label(WindowMode mode) { return mode == WindowMode::fullscreen ? "FULLSCREEN" : "WINDOWED"; }

Color option_color(bool selected) { return selected ? colors::light_blue : colors::label; }

// Visitor with one overload per view type; a new alternative in the overlay variant needs an
// overload here or std::visit does not compile. It keeps references to the canvas and layout, so
// it must not outlive the call that builds it.
class MenuPainter {
public:
    MenuPainter(Canvas& canvas, const LayoutContext& layout)
        : canvas_(canvas), m_(layout), large_(layout.text_scale_large()), small_(layout.text_scale()) {}

    Result operator()(const game_menu::ClosedView&) { return {}; }

    Result operator()(const game_menu::QuitConfirmationView& view) {
        // The x values are design units and must match the metrics used for drawing below: 28 is
        // SPACE_28, 76 MENU_CONFIRM_NO_X, 154 MENU_CONFIRM_YES_X. If only one side is changed, the
        // measured width no longer covers the drawn text.
        const MenuTextItem items[] = {{"QUIT GAME?", 28, large_}, {"NO", 76, large_}, {"YES", 154, large_}};
        auto panel = panel_of(260, 96, menu_min_width(m_, 59 * large_ + m_(SPACE_28) + m_(SPACE_12), items));
        if (!panel) return std::unexpected(panel.error());
        if (auto r = text(*panel, m_(SPACE_28), m_(SPACE_20), "QUIT GAME?", colors::amber, large_); !r) return r;
        const std::int32_t row = m_(MENU_CONFIRM_ROW_Y);
        // Each answer is compared with the selection on its own, so a selection equal to neither
        // leaves both in the unselected colour.
        if (auto r = text(*panel, m_(MENU_CONFIRM_NO_X), row, "NO", option_color(view.selection == game_menu::answer_no),
                          large_);
            !r)
            return r;
        return text(*panel, m_(MENU_CONFIRM_YES_X), row, "YES",
                    option_color(view.selection == game_menu::answer_yes), large_);
    }

    Result operator()(const game_menu::MainMenuView& view) {
        // The order is the meaning of view.selection: index 0 is the first option. Reordering the
        // labels here changes which one is highlighted, not what the menu does.
        constexpr std::string_view options[] = {"CHANGE RESOLUTION", "CHANGE WINDOW MODE", "QUIT GAME"};
        constexpr std::string_view hint = "ENTER SELECT   ESC BACK";
        const MenuTextItem items[] = {{"GAME MENU", 24, large_},
                                      {options[0], 40, large_},
                                      {options[1], 40, large_},
                                      {options[2], 40, large_},
                                      {hint, 24, small_}};
        auto panel = panel_of(264, 154, menu_min_width(m_, 53 * large_ + m_(SPACE_24) + m_(SPACE_12), items));
        if (!panel) return std::unexpected(panel.error());
        if (auto r = text(*panel, m_(SPACE_24), m_(SPACE_18), "GAME MENU", colors::amber, large_); !r) return r;
        // The middle row borrows READY_ROW_1_Y, which gives an even pitch: 52, 78, 104 at 640x480.
        // Changing that metric for the ready room also moves this option.
        const std::int32_t rows[] = {m_(MENU_ROW_1_Y), m_(READY_ROW_1_Y), m_(MENU_ROW_2_Y)};
        for (std::size_t i = 0; i < 3; ++i) {
            const bool selected = view.selection == i;
            if (selected) {
                if (auto r = text(*panel, m_(SPACE_24), rows[i], ">", colors::light_blue, large_); !r) return r;
            }
            if (auto r = text(*panel, m_(SPACE_40), rows[i], options[i], option_color(selected), large_); !r) return r;
        }
        return text(*panel, m_(SPACE_24), m_(MENU_ROW_3_Y), hint, colors::label, small_);
    }

    Result operator()(const game_menu::WindowModePageView& view) {
        const MenuTextItem items[] = {{"WINDOW MODE", 24, large_}, {"FULLSCREEN", 40, large_}, {apply_hint, 24, small_}};
        // WINDOWED is missing from the items because the option column is measured with the wider
        // of both labels.
        const std::int32_t min_width =
            std::max(menu_min_width(m_, 65 * large_ + m_(SPACE_24) + m_(SPACE_12), items),
                     option_column_width(std::max(text_width("WINDOWED", large_), text_width("FULLSCREEN", large_))));
        auto panel = panel_of(264, 128, min_width);
        if (!panel) return std::unexpected(panel.error());
        if (auto r = text(*panel, m_(SPACE_24), m_(SPACE_16), "WINDOW MODE", colors::amber, large_); !r) return r;
        const WindowMode modes[] = {WindowMode::windowed, WindowMode::fullscreen};
        const std::int32_t rows[] = {m_(SPACE_46), m_(MENU_WINDOW_ROW_2_Y)};
        // Selected puts the cursor on a row and shown adds the CURRENT marker; they can fall on
        // the same row or on different ones.
        for (std::size_t i = 0; i < 2; ++i)
            if (auto r = option(*panel, rows[i], mode_label(modes[i]), view.selected == modes[i], view.shown == modes[i]);
                !r)
                return r;
        return text(*panel, m_(SPACE_24), m_(MENU_WINDOW_HINT_Y), apply_hint, colors::label, small_);
    }

    Result operator()(const game_menu::ResolutionPageView& view) {
        // A floor for the width before any label is measured: 82 + 40 + 12 = 134 at 640x480.
        std::int32_t label_fold = m_(MENU_RESOLUTION_PANEL_PAD) + m_(SPACE_40) + m_(SPACE_12);
        std::int32_t widest = 0;
        // All labels are measured before the panel is drawn, since the widest one helps to set its
        // width.
        for (std::uint8_t i = 0; i < RenderTarget::count; ++i) {
            const std::int32_t w = text_width(RenderTarget::from_index(i).label(), large_);
            label_fold = std::max(label_fold, m_(SPACE_40) + w + m_(SPACE_12));
            widest = std::max(widest, w);
        }
        const MenuTextItem items[] = {{"RESOLUTION", 24, large_}, {apply_hint, 24, small_}};
        const std::int32_t min_width =
            std::max({label_fold, menu_min_width(m_, 59 * large_ + m_(SPACE_24) + m_(SPACE_12), items),
                      option_column_width(widest)});
        auto panel = panel_of(264, 176, min_width);
        if (!panel) return std::unexpected(panel.error());
        if (auto r = text(*panel, m_(SPACE_24), m_(SPACE_16), "RESOLUTION", colors::amber, large_); !r) return r;
        for (std::uint8_t i = 0; i < RenderTarget::count; ++i) {
            const RenderTarget target = RenderTarget::from_index(i);
            // Rows are computed instead of read from the table, so they follow the number of
            // targets. For i = 1 the design y is 72, which gives 115 on a 768-high screen. The
            // panel height and the hint's y are fixed and do not grow with the rows.
            const std::int32_t row = m_.scale_y(46 + 26 * i);
            if (auto r = option(*panel, row, target.label(), view.selected == target, view.shown == target); !r)
                return r;
        }
        return text(*panel, m_(SPACE_24), m_(MENU_RESOLUTION_HINT_Y), apply_hint, colors::label, small_);
    }

    Result operator()(const game_menu::ResolutionPromptView& view) {
        // 288 is the least design width; long labels in the message can widen the panel.
        return prompt(288, keep_or_revert_message(view.selected.label(), view.previous.label(), view.seconds_left),
                      view.revert_chosen);
    }

    Result operator()(const game_menu::WindowModePromptView& view) {
        return prompt(300, keep_or_revert_message(mode_label(view.selected), mode_label(view.previous), view.seconds_left),
                      view.revert_chosen);
    }

private:
    std::expected<Rect, std::string> panel_of(std::int32_t design_w, std::int32_t design_h, std::int32_t min_width) {
        return draw_menu_panel(canvas_, m_, design_w, design_h, min_width);
    }
    // At (dx, dy) from the panel's corner.
    Result text(Rect panel, std::int32_t dx, std::int32_t dy, std::string_view s, Color color, std::int32_t scale) {
        return text_at(canvas_, panel.x + dx, panel.y + dy, s, color, scale);
    }
    // The room an option column needs: cursor, option, "CURRENT" marker.
    std::int32_t option_column_width(std::int32_t widest_label) const {
        // At 640x480 this is 40 + 12 + 41 + 12 = 105 plus the label. It reserves the marker's room
        // even when no row carries it, so the panel does not change width with the applied option.
        return m_(SPACE_40) + m_(SPACE_12) + m_(MENU_PANEL_EXTRA_WIDTH) + m_(SPACE_12) + widest_label;
    }
    Result option(Rect panel, std::int32_t row, std::string_view label, bool selected, bool applied) {
        if (selected) {
            if (auto r = text(panel, m_(SPACE_22), row, ">", colors::light_blue, large_); !r) return r;
        }
        // The label's x does not depend on the cursor, so moving the selection never shifts the
        // text.
        if (auto r = text(panel, m_(SPACE_40), row, label, option_color(selected), large_); !r) return r;
        if (!applied) return {};
        // The marker starts after this row's own label, measured at the large scale the label is
        // drawn in, though the marker itself is small.
        return text(panel, m_(SPACE_40) + text_width(label, large_) + m_(SPACE_12), row, "CURRENT", colors::green,
                    small_);
    }
    Result prompt(std::int32_t design_w, const std::string& message, bool revert_chosen) {
        // The message is among the items, so the panel is measured again with the current
        // countdown text on each draw.
        const MenuTextItem items[] = {
            {"KEEP THESE SETTINGS?", 20, large_}, {message, 20, small_}, {"KEEP", 40, large_}, {"REVERT", 150, large_}};
        auto panel = panel_of(design_w, 120, menu_min_width(m_, 119 * large_ + m_(SPACE_20) + m_(SPACE_12), items));
        if (!panel) return std::unexpected(panel.error());
        if (auto r = text(*panel, m_(SPACE_20), m_(SPACE_14), "KEEP THESE SETTINGS?", colors::amber, large_); !r)
            return r;
        if (auto r = text(*panel, m_(SPACE_20), m_(SPACE_42), message, colors::value, small_); !r) return r;
        const std::int32_t row = m_(MENU_PROMPT_BUTTON_Y);
        // One flag colours both buttons, so exactly one of them is highlighted.
        if (auto r = text(*panel, m_(SPACE_40), row, "KEEP", option_color(!revert_chosen), large_); !r) return r;
        return text(*panel, m_(SPACE_150), row, "REVERT", option_color(revert_chosen), large_);
    }

    Canvas& canvas_;
    const LayoutContext& m_;
    const std::int32_t large_;
    const std::int32_t small_;
};

}  // namespace

std::int32_t menu_min_width(const LayoutContext& layout, std::int32_t initial, std::span<const MenuTextItem> items) {
    std::int32_t width = initial;
    // The design x is scaled with the same rounding as most table metrics: 28 becomes 45 on a
    // 1024-wide screen, equal to SPACE_28 there. With no items the result is the initial width.
    for (const auto& item : items)
        width = std::max(width, layout.scale_x(item.design_x) + text_width(item.text, item.scale) + layout(SPACE_12));
    return width;
}

std::expected<Rect, std::string> draw_menu_panel(Canvas& canvas, const LayoutContext& layout,
                                                 std::int32_t design_width, std::int32_t design_height,
                                                 std::int32_t min_width) {
    const std::int32_t w = std::max(layout.scale_x(design_width), min_width);
    const std::int32_t h = layout.scale_y(design_height);
    // Centring uses the final width, so a panel widened by its text grows equally to both sides. A
    // 260 by 96 panel at 640x480 lands at x 190, y 192. A width beyond the screen gives a negative
    // x.
    const Rect panel{(layout(SCREEN_WIDTH) - w) / 2, (layout(SCREEN_HEIGHT) - h) / 2, w, h};
    if (auto r = fill_and_outline(canvas, panel, panel_fill, colors::amber); !r) return std::unexpected(r.error());
    return panel;
}

std::string keep_or_revert_message(std::string_view new_label, std::string_view previous_label,
                                   std::uint64_t seconds_left) {
    // A 64-bit count has at most 20 digits, so 32 bytes hold it with the terminator.
    char seconds[32];
    // Padding to two places keeps the message the same length when the count falls from 10 to 9,
    // as in "IN  9S". The cast makes the argument match %llu where uint64_t is another type.
    std::snprintf(seconds, sizeof seconds, "%2llu", static_cast<unsigned long long>(seconds_left));
    return std::string(new_label) + "  REVERTS TO " + std::string(previous_label) + " IN " + seconds + "S";
}

Result draw_game_menu_overlay(Canvas& canvas, const LayoutContext& layout, const game_menu::GameMenuOverlay& overlay) {
    MenuPainter painter(canvas, layout);
    return std::visit(painter, overlay);
}

}  // namespace zorv_client::hud
