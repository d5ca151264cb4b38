/*
 * Builds the texts for choosing a side and a spawn field and draws them as a corner panel and a
 * bottom band. The text functions turn server snapshots into short lines and know nothing of the
 * canvas; the two draw functions place those lines by layout metrics. Field names and the score
 * are first bounded by a character count, and the panel then cuts its rows to a pixel width, so a
 * huge name costs little. Nothing is kept between calls, and the first failed draw ends a call
 * with its error.
 */
#include "zorv_client/hud/ready_room.hpp"

#include "zorv_assets/utf8_text.hpp"
#include "zorv_client/hud/hud_colors.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/text_fit.hpp"

namespace zorv_client::hud {
namespace {

using enum layout::Metric;

constexpr Color ready_panel_fill = Color::argb(0xDE080C18);
constexpr Color field_row = Color::argb(0xFFEDF3E8);
// The colour of field_row at alpha 0x12, so the highlight behind the selected field is a faint
// tint of its own text and outline.
constexpr Color field_row_fill = Color::argb(0x12EDF3E8);
constexpr Color activity = Color::argb(0xFFFF8F80);
constexpr Color band_fill = Color::argb(0xEE080C18);

// The line's text, a-z turned to A-Z.
std::string uppercase_text(BoundedLine& line) {
    std::string text = line.take();
    uppercase_ascii(text);
    return text;
}

// Blank: white space only, judged by the first characters of the name (see
// side_name_blank_check_characters).
bool blank_name(std::string_view name) {
    return zorv_assets::trim_unicode_white_space(prefix_of_characters(name, side_name_blank_check_characters))
        .empty();
}

}  // namespace

std::string selected_field_label(const WorldRuntimeFieldSnapshot* selected, std::size_t max_characters) {
    BoundedLine label(max_characters);
    if (selected == nullptr) {
        label += "NONE";
    } else {
        label += selected->display_name;
        // The suffix goes into the same bounded line after the name, so a name that fills the
        // bound leaves no room for it.
        if (!selected->is_operational) label += " DOWN";
    }
    return uppercase_text(label);
}

// The order of the checks matters: a field out of service says so whatever its slots are, and a
// capacity of 0 has no count to show and reads OPEN. With 3 of 8 slots available the text is
// "SLOTS 3/8 OPEN", with 0 of 8 it is "SLOTS 0/8 FULL".
std::string ready_room_field_status_line(const WorldRuntimeFieldSnapshot* selected) {
    if (selected == nullptr) return "NO FIELD";
    if (!selected->is_operational) return "RUNWAY DOWN";
    if (selected->spawn_slot_capacity == 0) return "OPEN";
    return "SLOTS " + std::to_string(selected->available_spawn_slot_count) + "/" +
           std::to_string(selected->spawn_slot_capacity) +
           (selected->available_spawn_slot_count == 0 ? " FULL" : " OPEN");
}

bool field_is_active_enemy(std::optional<std::string_view> local_side_id, const WorldRuntimeFieldSnapshot& field) {
    // Both ids must be present before they are compared, so a field without a side, or a player
    // without one, yields no enemy.
    return field.active_aircraft_count > 0 && local_side_id && field.side_id && *field.side_id != *local_side_id;
}

std::optional<std::string> ready_room_activity_line(const ReadyRoomView& view, std::size_t max_characters) {
    const WorldRuntimeFieldSnapshot* best = nullptr;
    // The >= lets a later field replace an equal one: counts of 2, 5 and 5 pick the third. The
    // pointer refers into the view's own snapshots, so no field is copied.
    for (const auto& field : view.fields)
        if (field_is_active_enemy(view.local_side_id, field) &&
            (best == nullptr || field.active_aircraft_count >= best->active_aircraft_count))
            best = &field;
    if (best == nullptr) return std::nullopt;
    BoundedLine line(max_characters);
    line += best->display_name;
    line += " " + std::to_string(best->active_aircraft_count) + " ON FIELD";
    return uppercase_text(line);
}

std::optional<std::string> session_score_line(std::span<const WorldRuntimeSideSnapshot> sides,
                                              std::size_t max_characters) {
    if (sides.empty()) return std::nullopt;
    BoundedLine line(max_characters);
    for (std::size_t i = 0; i < sides.size() && !line.cut(); ++i) {
        const auto& side = sides[i];
        if (i > 0) line += "  ";
        // A blank name gives way to the side's id, and the cut to 7 characters applies to
        // whichever is used.
        line += truncate_uppercase(blank_name(side.display_name) ? side.side_id : side.display_name, 7);
        line += " " + std::to_string(side.session_kill_count);
    }
    return line.take();
}

bool selected_field_is_full(const WorldRuntimeFieldSnapshot* selected) {
    // These are the cases in which ready_room_field_status_line ends in FULL. Keep the two in
    // step, or the panel and the hint band will contradict each other.
    return selected != nullptr && selected->is_operational && selected->spawn_slot_capacity > 0 &&
           selected->available_spawn_slot_count == 0;
}

Result draw_ready_room_panel(Canvas& canvas, const LayoutContext& m, const ReadyRoomView& view) {
    const std::int32_t top = m(SPACE_16);
    const std::int32_t x = m(SPACE_8);
    const std::int32_t limit = m(READY_PANEL_WIDTH) + m(OFFSET_MINUS_16);
    const std::int32_t scale = m.text_scale();
    const std::int32_t large = m.text_scale_large();
    auto highlight = [&](std::int32_t y) {
        return Rect{x + m(OFFSET_MINUS_2), y + m(OFFSET_MINUS_2), limit + m(SPACE_4), m(SPACE_14_NARROW) + m(SPACE_4)};
    };
    auto fitted = [&](std::int32_t y, std::string_view s, Color color, std::int32_t text_scale) {
        return text_at(canvas, x, y, truncate_to_width_uppercase(s, limit, text_scale), color, text_scale);
    };
    // No row shows more characters than start inside the limit.
    const std::size_t row_characters = characters_starting_within(limit, 1);

    if (auto r = fill_and_outline(canvas, Rect{0, top, m(READY_PANEL_WIDTH), m(READY_PANEL_HEIGHT)}, ready_panel_fill,
                                  colors::rule);
        !r)
        return r;
    if (auto r = text_at(canvas, x, top + m(SPACE_8), "READY ROOM", colors::value, large); !r) return r;
    if (auto r = text_at(canvas, x, top + m(SPACE_30), "SIDE", colors::label, scale); !r) return r;

    // Rows designed for 480 lines, scaled to the screen height.
    const std::int32_t row_design[] = {43, 58};
    // On a 768-line screen the design rows 43 and 58 become 69 and 93 (68.8 and 92.8 rounded).
    // Only the first two sides get a row here, while the score line is not held to two.
    for (std::size_t i = 0; i < 2 && i < view.sides.size(); ++i) {
        const auto& side = view.sides[i];
        const std::int32_t y = top + m.scale_y(row_design[i]);
        const bool own = view.local_side_id && *view.local_side_id == side.side_id;
        const Color color = colors::side(side.side_id);
        // The highlight is drawn before the row's text so that the text lies on top of it.
        if (own) {
            if (auto r = fill_and_outline(canvas, highlight(y), colors::with_alpha(color, 0x24), color); !r) return r;
        }
        const std::string row = std::string(own ? ">" : " ") + " " + truncate_uppercase(side.display_name, 12);
        if (auto r = fitted(y, row, own ? color : colors::label, large); !r) return r;
    }

    if (auto r = text_at(canvas, x, top + m(READY_ROW_1_Y), "FIELD", colors::label, scale); !r) return r;
    const std::int32_t field_y = top + m(READY_ROW_2_Y);
    if (auto r = fill_and_outline(canvas, highlight(field_y), field_row_fill, field_row); !r) return r;
    // The closing arrow is the last part of the text, so a name too wide for the row loses the
    // arrow before any of its own characters.
    if (auto r = fitted(field_y, "< " + selected_field_label(view.selected_field, row_characters) + " >", field_row,
                        large);
        !r)
        return r;
    if (auto r = fitted(top + m(READY_ROW_3_Y), ready_room_field_status_line(view.selected_field), colors::label,
                        scale);
        !r)
        return r;
    // This row and the score row have fixed places: without an enemy field the row stays empty and
    // the score does not move up.
    if (auto line = ready_room_activity_line(view, row_characters)) {
        if (auto r = fitted(top + m(READY_ROW_4_Y), *line, activity, scale); !r) return r;
    }
    if (auto line = session_score_line(view.sides, row_characters)) {
        if (auto r = fitted(top + m(READY_ROW_5_Y), *line, colors::label, scale); !r) return r;
    }
    return {};
}

Result draw_ready_room_hint_band(Canvas& canvas, const LayoutContext& m, const WorldRuntimeFieldSnapshot* selected,
                                 std::uint8_t map_zoom_level) {
    const std::int32_t width = m(SCREEN_WIDTH);
    const std::int32_t top = m(SCREEN_HEIGHT) - m(SPACE_28);
    if (auto r = fill(canvas, Rect{0, top, width, m(SPACE_28)}, band_fill); !r) return r;
    if (auto r = line(canvas, {0, top}, {width, top}, colors::rule); !r) return r;

    const bool full = selected_field_is_full(selected);
    // The deploy text up to the screen's right edge at the smallest scale
    // it takes, and one character more: a cut text is then too wide for
    // every larger scale, as the whole one is.
    const std::int32_t deploy_x = m(SPACE_8);
    const std::size_t deploy_characters = characters_starting_within(std::int64_t{width} - deploy_x, 1) + 1;
    BoundedLine deploy_line(deploy_characters);
    if (full) {
        deploy_line += "FIELD FULL - SELECT ANOTHER";
    } else {
        deploy_line += "R/ENTER DEPLOY ";
        deploy_line += selected_field_label(selected, deploy_characters);
    }
    const std::string deploy = deploy_line.take();
    const std::string hint =
        "UP/DN SIDE   LT/RT FIELD   Z/C ZOOM   LVL " + std::to_string(static_cast<unsigned>(map_zoom_level));
    const std::int32_t scale = m.text_scale();
    const std::int32_t hint_w = text::text_width(hint, scale);
    // Both offsets are negative, so this is the screen width less the hint and some margin. It can
    // come out negative when the hint is very wide; the loop below still stops at scale 1.
    const std::int32_t room = width + m(OFFSET_MINUS_12) + m(OFFSET_MINUS_16) - hint_w;
    // Starts at the title scale and steps down until the text fits, possibly below the body scale:
    // from 4 it may go through 3 and 2 to 1. At 1 the text is drawn whether it fits or not.
    std::int32_t deploy_scale = m.text_scale_large();
    while (deploy_scale > 1 && text::text_width(deploy, deploy_scale) > room) --deploy_scale;
    if (auto r = text_at(canvas, deploy_x, top + m(SPACE_8), deploy, full ? colors::red : colors::value,
                         deploy_scale);
        !r)
        return r;
    return text_at(canvas, width + m(OFFSET_MINUS_8) - hint_w, top + m(SPACE_8), hint, colors::label, scale);
}

}  // namespace zorv_client::hud
