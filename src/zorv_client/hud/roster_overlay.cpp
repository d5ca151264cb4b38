/*
 * Ranks the session's members by score into two side groups and draws them as a two-column panel.
 * Building walks members and statistics together once, offers each member to one of four bounded
 * lists (humans and bots for each side), then copies the kept rows out in order. Drawing needs
 * only those groups: the panel routine works out one column layout and has the column routine draw
 * it twice, shifted right for the second side. Pilots not kept or not fitting end up in a closing
 * count, and a failed draw call ends the drawing with its error.
 */
#include "zorv_client/hud/roster_overlay.hpp"

#include <algorithm>

#include "zorv_client/hud/hud_colors.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/text_fit.hpp"

namespace zorv_client::hud {
namespace {

using enum layout::Metric;

constexpr std::uint64_t bot_account_ids_from = 9'000'000'000ull;

// The side colour wins over the local mark: amber reaches the player's own row only when that
// member has no side. The ">" before the callsign marks the row in either case.
Color row_color(const RosterOverlayRow& row) {
    if (row.side_id) return colors::side(*row.side_id);
    return row.is_local ? colors::amber : colors::value;
}

// Only `text` is folded, so `prefix` must be given in lower case: a capital in it could match
// nothing. "BOT_7" and "bot_7" both start with "bot_".
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// A member ranked for its list; `order` is its place in the roster, so
// that equals keep roster order as a stable sort would.
struct Ranked {
    // Points into the roster map, which must stay alive and unchanged until rows() has copied the
    // member's fields.
    const zorv_protocol::SessionMemberSnapshot* member = nullptr;
    std::uint32_t kills = 0;
    std::uint32_t deaths = 0;
    std::size_t order = 0;
};

// Serves as the less-than of both the heap and the final sort, so it must stay a strict order.
// `order` differs for each member offered, so no two tie: at 5 kills each, 2 deaths rank before 3.
bool ranks_before(const Ranked& a, const Ranked& b) {
    if (a.kills != b.kills) return a.kills > b.kills;
    if (a.deaths != b.deaths) return a.deaths < b.deaths;
    if (const int c = a.member->callsign.compare(b.member->callsign); c != 0) return c < 0;  // byte order
    return a.order < b.order;
}

// The best `max_roster_rows_kept` of a list, kept as a heap whose top is
// the worst of them, and the count of those that fell out.
class BestRows {
public:
    void offer(const Ranked& candidate) {
        if (heap_.size() < max_roster_rows_kept) {
            heap_.push_back(candidate);
            std::push_heap(heap_.begin(), heap_.end(), ranks_before);
            return;
        }
        // With the list full, either the candidate or the present worst row falls out, so the
        // count rises whichever it is: 70 offers leave 64 kept and 6 counted.
        ++left_out_;
        // The front is the worst row kept; a candidate that does not beat it beats none of the
        // others either.
        if (!ranks_before(candidate, heap_.front())) return;
        // pop_heap moves the worst row to the back, where the candidate overwrites it; push_heap
        // then restores the heap order.
        std::pop_heap(heap_.begin(), heap_.end(), ranks_before);
        heap_.back() = candidate;
        std::push_heap(heap_.begin(), heap_.end(), ranks_before);
    }
    // The rows, the best first.
    std::vector<RosterOverlayRow> rows(std::optional<std::string_view> local_player_id) {
        // Sorting by ranks_before puts the best first but ends the heap order, so every offer must
        // come before this call.
        std::sort_heap(heap_.begin(), heap_.end(), ranks_before);
        std::vector<RosterOverlayRow> out;
        out.reserve(heap_.size());
        for (const Ranked& r : heap_) {
            RosterOverlayRow row;
            // Cut before the copy, so a very long callsign costs no more than its kept characters.
            row.callsign = prefix_of_characters(r.member->callsign, max_roster_callsign_characters);
            row.side_id = r.member->side_id;
            row.kills = r.kills;
            row.deaths = r.deaths;
            // Without a local player id no row is marked.
            row.is_local = local_player_id && r.member->player_id == *local_player_id;
            row.is_bot = is_bot_member(*r.member);
            out.push_back(std::move(row));
        }
        return out;
    }
    std::size_t left_out() const { return left_out_; }

private:
    std::vector<Ranked> heap_;
    std::size_t left_out_ = 0;
};

}  // namespace

// Either test is enough: a member without an account id is judged by callsign alone, and one
// called "Bot_Ann" counts as a bot whatever its id.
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
        // The side id stands in as the title when `sides` has no entry for it; otherwise the first
        // matching entry names the group.
        std::string_view name = group.side_id;
        for (const auto& side : sides)
            if (side.side_id == group.side_id) {
                name = side.display_name;
                break;
            }
        group.title = truncate_uppercase(name, 8);
    }
    // [group][0: humans, 1: bots]
    std::array<std::array<BestRows, 2>, 2> best;
    // Both maps are in player id order: their walks go side by side, one
    // step of the statistics for each member and each statistic.
    std::size_t order = 0;
    // Never moves back, which works only while both maps sort their keys alike. With members a, c
    // and statistics b, c: at a the walk waits on b and a keeps zeros; at c it skips b and takes
    // c's figures.
    auto stat = stats.begin();
    for (const auto& [player_id, member] : members) {
        Ranked ranked{&member, 0, 0, order++};
        while (stat != stats.end() && stats.key_comp()(stat->first, player_id)) ++stat;
        if (stat != stats.end() && stat->first == player_id) {
            ranked.kills = stat->second.kills;
            ranked.deaths = stat->second.deaths;
        }
        best[member.side_id == "side_b" ? 1 : 0][is_bot_member(member) ? 1 : 0].offer(ranked);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        groups[g].humans = best[g][0].rows(local_player_id);
        groups[g].humans_left_out = best[g][0].left_out();
        groups[g].bots = best[g][1].rows(local_player_id);
        groups[g].bots_left_out = best[g][1].left_out();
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

    // Entries: the humans, then a "BOTS" heading and the bots; the rows
    // kept of each list are more than the column shows.
    const std::size_t humans = group.humans.size() + group.humans_left_out;
    const std::size_t bots = group.bots.size() + group.bots_left_out;
    const std::size_t pilots = humans + bots;
    const std::size_t entries = pilots + (bots == 0 ? 0 : 1);
    // At least 1, since `max_rows - 1` below is unsigned and would wrap round from 0.
    const auto max_rows = static_cast<std::size_t>(std::max(c.max_rows, 1));
    // When not everything fits, the last row is given up for the "MORE" line. With 8 humans, 4
    // bots and 11 rows there are 13 entries, so 10 are drawn: 8 humans, the heading and 1 bot,
    // then "+3 MORE".
    const std::size_t drawn = entries <= max_rows ? entries : max_rows - 1;
    // The room from the column's left edge to the kills figure, less a margin and the width of the
    // one-character marker, 5 * large.
    const std::int32_t callsign_width = c.column_width + m(OFFSET_MINUS_62) + m(OFFSET_MINUS_8) - (6 * large - large);
    std::size_t pilots_drawn = 0;
    for (std::size_t i = 0; i < drawn; ++i) {
        const std::int32_t y = c.first_row_y + static_cast<std::int32_t>(i) * c.row_pitch;
        // Reached only when there are bots: without them `entries` equals `humans` and the loop
        // ends first.
        if (i == humans) {
            if (auto r = text_at(canvas, c.x, y, "BOTS", colors::label, large); !r) return r;
            continue;
        }
        // The extra 1 skips the heading's row: with 8 humans, row 9 is bot 0.
        const std::size_t index = i < humans ? i : i - humans - 1;
        const auto& list = i < humans ? group.humans : group.bots;
        if (index >= list.size()) break;  // past the rows kept
        const RosterOverlayRow* row = &list[index];
        ++pilots_drawn;
        const Color color = row_color(*row);
        const std::string shown =
            std::string(row->is_local ? ">" : " ") + truncate_to_width_uppercase(row->callsign, callsign_width, large);
        if (auto r = text_at(canvas, c.x, y, shown, color, large); !r) return r;
        if (auto r = text_at(canvas, kills_x, y, std::to_string(row->kills), color, large); !r) return r;
        if (auto r = text_at(canvas, deaths_x, y, std::to_string(row->deaths), color, large); !r) return r;
    }
    // Compares pilots, not entries, so the heading is not counted as a pilot.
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
    // The panel goes first because the texts and the divider are drawn over it.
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
    // Whole rows only; a panel too low for even one still gets one, which the column may use for
    // its "MORE" line.
    column.max_rows = std::max(1, (bottom - column.first_row_y) / column.row_pitch);

    // Halfway across the gap between the columns, the same gap the second column is shifted by
    // below.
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
