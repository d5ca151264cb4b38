/*
 * Picks the feed lines to show, works out their fading and draws them in a box with the chat line
 * being typed. feed_window gives the index range for the entries, and draw_chat_box receives the
 * entries themselves. Drawing first decides whether there is a box at all, then measures the text,
 * and then paints the background, the feed lines from top to bottom and the typed line last.
 * Typing keeps the box visible and opaque whatever the feed's age.
 */
#include "zorv_client/hud/chat_box.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "zorv_client/hud/hud_colors.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/text_fit.hpp"

namespace zorv_client::hud {
namespace {

using enum layout::Metric;

// Indexed by ChatEntry::tone, so the order here must follow the tone numbers.
constexpr std::array<std::uint32_t, 6> tone_colors = {0xFFE2E8DC, 0xFFEED25C, 0xFF8EC07C,
                                                      0xFFEA6962, 0xFF6B7D87, 0xFF8E9AA0};

// A tone past the table takes the last colour: tone 9 reads index 5.
Color tone_color(std::uint8_t tone, std::uint8_t alpha) {
    return colors::with_alpha(Color::argb(tone_colors[std::min<std::size_t>(tone, tone_colors.size() - 1)]), alpha);
}

Result draw_unfolded(Canvas& canvas, std::int32_t x, std::int32_t y, std::string_view s, Color color,
                     std::int32_t scale) {
    return text::draw_text_with_case(canvas, x, y, s, color, scale, false);
}

}  // namespace

FeedWindow feed_window(std::size_t count, std::size_t scroll_offset, bool expanded) {
    const std::size_t lines = expanded ? max_shown_feed_lines : 5;
    // Scrolling past the oldest entry gives an empty window instead of wrapping below zero. With
    // 20 entries and an offset of 3, end is 17, so begin is 12 for 5 lines or 5 for the expanded
    // 12; with 4 entries and no offset the window is [0, 4).
    const std::size_t end = scroll_offset > count ? 0 : count - scroll_offset;
    return FeedWindow{end > lines ? end - lines : 0, end};
}

std::uint8_t feed_alpha(std::uint32_t age) {
    if (age <= 300) return 255;
    if (age >= 420) return 0;
    // Falls in a straight line from 255 at age 300 to 0 at age 420. Age 360 gives 0.5 * 255 =
    // 127.5, rounded to 128.
    const float alpha = (static_cast<float>(age - 300) / -120.0f + 1.0f) * 255.0f;
    return static_cast<std::uint8_t>(std::min<std::int64_t>(round_half_away(alpha), 255));
}

Result draw_chat_box(Canvas& canvas, const LayoutContext& m, const ChatBoxView& view) {
    const bool typing = view.typed.has_value();
    if (!typing && view.feed_hidden) return {};
    if (!typing && view.shown.empty()) return {};
    std::uint8_t alpha = 255;
    if (!typing && !view.feed_expanded) {
        // A newest entry that is not older than the current tick counts as age 0; the plain
        // unsigned difference would wrap and hide the box.
        const std::uint32_t age =
            view.current_tick > view.newest_entry_tick ? view.current_tick - view.newest_entry_tick : 0;
        alpha = feed_alpha(age);
        if (alpha == 0) return {};
    }

    const std::int32_t large = m.text_scale_large();
    const std::int32_t pitch = m(SPACE_14_NARROW) + m(SPACE_3);
    const std::int32_t x0 = view.in_ready_room ? m(READY_PANEL_WIDTH) + m(SPACE_8) : m(SPACE_8);
    const std::int32_t room = std::max(1, m(SCREEN_WIDTH) - x0 + m(RAIL_OFFSET_X) + m(OFFSET_MINUS_8));
    std::string typed_line;
    if (typing) typed_line = std::string(view.typed_to_team ? "team" : "global") + ": " + std::string(*view.typed) + "_";

    // A line wider than the room only makes the box as wide as the room, so
    // no line is measured further than that.
    const std::int32_t widest_that_matters = room - m(SPACE_8_NARROW);
    std::int32_t widest = 0;
    for (const auto& entry : view.shown)
        widest = std::max(widest, text::text_width_up_to(entry.text, large, widest_that_matters));
    if (typing) widest = std::max(widest, text::text_width_up_to(typed_line, large, widest_that_matters));
    // Fits the widest line plus its margin but never exceeds the room, and stays at least 1 wide.
    const std::int32_t box_w = std::max(1, std::min(room, m(SPACE_8_NARROW) + widest));
    const auto lines = static_cast<std::int32_t>(view.shown.size()) + (typing ? 1 : 0);
    const std::int32_t box_h = lines * pitch + m(SPACE_8_NARROW) + m(OFFSET_MINUS_3);
    const std::int32_t bottom = view.in_ready_room ? m(SCREEN_HEIGHT) + m(OFFSET_MINUS_28) + m(OFFSET_MINUS_6)
                                                   : m(SCREEN_HEIGHT) + m(OFFSET_MINUS_14) + m(OFFSET_MINUS_6);
    // The bottom edge is fixed and the box grows upwards, so the last line keeps its place when
    // more lines show.
    const std::int32_t top = bottom - box_h;
    const std::int32_t limit = std::max(0, box_w + m(OFFSET_MINUS_8_NARROW));
    const std::int32_t text_x = x0 + m(SPACE_4);

    // The fading background keeps 150/255 of the text's alpha: 150 at full alpha, and 75 when the
    // text is at 128.
    const Color box_color = typing || view.feed_expanded
                                ? Color::argb(0xD0030608)
                                : Color{3, 6, 8, static_cast<std::uint8_t>(alpha * 150 / 255)};
    if (auto r = fill(canvas, Rect{x0, top, box_w, box_h}, box_color); !r) return r;

    std::int32_t y = top + m(SPACE_4);
    // The shadow stays 24 below the text's alpha, 104 for 128. Below 24 the difference is
    // negative, and without the floor of 0 the cast would wrap it to a nearly opaque value.
    const Color shadow{0, 0, 0, static_cast<std::uint8_t>(std::max(0, alpha - 24))};
    for (const auto& entry : view.shown) {
        const std::string cut = truncate_to_width_preserve_case(entry.text, limit, large);
        // The shadow goes first, one unit right and down, so that the text lies on top of it.
        if (auto r = draw_unfolded(canvas, text_x + 1, y + 1, cut, shadow, large); !r) return r;
        if (auto r = draw_unfolded(canvas, text_x, y, cut, tone_color(entry.tone, alpha), large); !r) return r;
        y += pitch;
    }
    if (typing) {
        const std::string cut = truncate_to_width_preserve_case(typed_line, limit, large);
        if (auto r = draw_unfolded(canvas, text_x + 1, y + 1, cut, Color::argb(0xE8000000), large); !r) return r;
        // The same two colours as tone 1 (team) and tone 0 (global), so the typed line looks like
        // the entry it will become.
        const Color typed_color = Color::argb(view.typed_to_team ? 0xFFEED25C : 0xFFE2E8DC);
        if (auto r = draw_unfolded(canvas, text_x, y, cut, typed_color, large); !r) return r;
    }
    return {};
}

}  // namespace zorv_client::hud
