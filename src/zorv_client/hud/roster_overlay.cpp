#include "zorv_client/hud/roster_overlay.hpp"

#include <algorithm>

#include "zorv_client/hud/hud_colors.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/text_fit.hpp"

namespace zorv_client::hud {
namespace {

using enum layout::Metric;

constexpr std::uint64_t bot_account_ids_from = 9'000'000'000ull;

Color row_color(const RosterOverlayRow& row) {
    if (row.side_id) return colors::side(*row.side_id);
    return row.is_local ? colors::amber : colors::value;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

void sort_by_score(std::vector<RosterOverlayRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const RosterOverlayRow& a, const RosterOverlayRow& b) {
        if (a.kills != b.kills) return a.kills > b.kills;
        if (a.deaths != b.deaths) return a.deaths < b.deaths;
        return a.callsign < b.callsign;  // byte order
    });
}

}  // namespace

bool is_bot_member(const zorv_protocol::SessionMemberSnapshot& member) {
    return (member.account_id && *member.account_id >= bot_account_ids_from) ||
           starts_with_ignoring_ascii_case(member.callsign, "bot_");
}

std::array<RosterOverlaySideGroup, 2> build_roster_groups(
    const RosterMembers& members, const RosterStats& stats,
    std::span<const zorv_protocol::WorldRuntimeSideSnapshot> sides, std::optional<std::string_view> local_player_id) {
    std::array<RosterOverlaySideGroup, 2> groups;
    groups[0].side_id = "side_a";
    groups[1].side_id = "side_b";
    for (auto& group : groups) {
        std::string_view name = group.side_id;
        for (const auto& side : sides)
            if (side.side_id == group.side_id) {
                name = side.display_name;
                break;
            }
        group.title = truncate_uppercase(name, 8);
    }
    for (const auto& [player_id, member] : members) {
        RosterOverlayRow row;
        row.callsign = member.callsign;
        row.side_id = member.side_id;
        if (auto found = stats.find(player_id); found != stats.end()) {
            row.kills = found->second.kills;
            row.deaths = found->second.deaths;
        }
        row.is_local = local_player_id && member.player_id == *local_player_id;
        row.is_bot = is_bot_member(member);
        auto& group = groups[member.side_id == "side_b" ? 1 : 0];
        (row.is_bot ? group.bots : group.humans).push_back(std::move(row));
    }
    for (auto& group : groups) {
        sort_by_score(group.humans);
        sort_by_score(group.bots);
    }
    return groups;
}

Result draw_roster_overlay_column(Canvas& canvas, const LayoutContext& m, const RosterOverlaySideGroup& group,
                                  const RosterColumnLayout& c) {
    const std::int32_t large = m.text_scale_large();
    const std::int32_t kills_x = c.x + c.column_width + m(OFFSET_MINUS_62);
    const std::int32_t deaths_x = c.x + c.column_width + m(OFFSET_MINUS_28);
    if (auto r = text_at(canvas, c.x, c.title_y, group.title, colors::side(group.side_id), large); !r) return r;
    if (auto r = text_at(canvas, c.x, c.header_y, "PLT", colors::label, large); !r) return r;
    if (auto r = text_at(canvas, kills_x, c.header_y, "K", colors::label, large); !r) return r;
    if (auto r = text_at(canvas, deaths_x, c.header_y, "D", colors::label, large); !r) return r;

    // Entries: the humans, then a "BOTS" heading and the bots.
    const std::size_t pilots = group.humans.size() + group.bots.size();
    const std::size_t entries = pilots + (group.bots.empty() ? 0 : 1);
    const auto max_rows = static_cast<std::size_t>(std::max(c.max_rows, 1));
    const std::size_t drawn = entries <= max_rows ? entries : max_rows - 1;
    const std::int32_t callsign_width = c.column_width + m(OFFSET_MINUS_62) + m(OFFSET_MINUS_8) - (6 * large - large);
    std::size_t pilots_drawn = 0;
    for (std::size_t i = 0; i < drawn; ++i) {
        const std::int32_t y = c.first_row_y + static_cast<std::int32_t>(i) * c.row_pitch;
        const RosterOverlayRow* row = nullptr;
        if (i < group.humans.size()) {
            row = &group.humans[i];
        } else if (i > group.humans.size()) {
            row = &group.bots[i - group.humans.size() - 1];
        }
        if (row == nullptr) {
            if (auto r = text_at(canvas, c.x, y, "BOTS", colors::label, large); !r) return r;
            continue;
        }
        ++pilots_drawn;
        const Color color = row_color(*row);
        const std::string shown =
            std::string(row->is_local ? ">" : " ") + truncate_to_width_uppercase(row->callsign, callsign_width, large);
        if (auto r = text_at(canvas, c.x, y, shown, color, large); !r) return r;
        if (auto r = text_at(canvas, kills_x, y, std::to_string(row->kills), color, large); !r) return r;
        if (auto r = text_at(canvas, deaths_x, y, std::to_string(row->deaths), color, large); !r) return r;
    }
    if (pilots_drawn < pilots) {
        const std::int32_t y = c.first_row_y + static_cast<std::int32_t>(drawn) * c.row_pitch;
        return text_at(canvas, c.x, y, "+" + std::to_string(pilots - pilots_drawn) + " MORE", colors::label, large);
    }
    return {};
}

Result draw_roster_overlay(Canvas& canvas, const LayoutContext& m, const std::array<RosterOverlaySideGroup, 2>& groups) {
    const std::int32_t large = m.text_scale_large();
    const std::int32_t width = m(ROSTER_PANEL_WIDTH);
    const std::int32_t height = m(HALF_SCREEN_WIDTH);
    const std::int32_t px = (m(SCREEN_WIDTH) - width) / 2;
    const std::int32_t py = m(SPACE_34);
    if (auto r = fill_and_outline(canvas, Rect{px, py, width, height}, Color::argb(0xEE080C18), colors::light_blue); !r)
        return r;
    if (auto r = text_at(canvas, px + m(SPACE_14), py + m(SPACE_12), "SESSION ROSTER", colors::light_blue, large); !r)
        return r;
    if (auto r = text_at(canvas, px + width + m(OFFSET_MINUS_14) + m(OFFSET_MINUS_82), py + m(SPACE_18), "M CLOSE",
                         colors::label, large);
        !r)
        return r;

    RosterColumnLayout column;
    column.column_width = (width - m(SPACE_20) + m(OFFSET_MINUS_32)) / 2;
    column.x = px + m(SPACE_16);
    column.title_y = py + m(SPACE_46);
    column.header_y = column.title_y + m(SPACE_20);
    column.first_row_y = column.header_y + m(SPACE_20);
    column.row_pitch = m(SPACE_14_NARROW) + m(SPACE_6);
    const std::int32_t bottom = py + height + m(OFFSET_MINUS_14);
    column.max_rows = std::max(1, (bottom - column.first_row_y) / column.row_pitch);

    const std::int32_t divider_x = column.x + column.column_width + m(SPACE_20) / 2;
    if (auto r = line(canvas, {divider_x, column.title_y + m(OFFSET_MINUS_4)}, {divider_x, bottom},
                      Color::argb(0x5048B2DA));
        !r)
        return r;
    if (auto r = draw_roster_overlay_column(canvas, m, groups[0], column); !r) return r;
    column.x += column.column_width + m(SPACE_20);
    return draw_roster_overlay_column(canvas, m, groups[1], column);
}

}  // namespace zorv_client::hud
