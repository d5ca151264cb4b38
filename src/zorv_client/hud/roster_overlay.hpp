// The session roster: a centred panel with one column per side listing
// every pilot with kills and deaths, humans first and bots under their own
// heading, each list ordered by score, the player's own row marked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/hud/widgets.hpp"
#include "zorv_protocol/members.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_client::hud {

struct RosterOverlayRow {
    std::string callsign;
    std::optional<std::string> side_id;
    std::uint32_t kills = 0;
    std::uint32_t deaths = 0;
    bool is_local = false;
    bool is_bot = false;
};

// The rows kept of each list (a side's humans, its bots): the panel shows
// at most 11 rows at every render target, so the best 64 of a list are
// all it can ever draw. The pilots past them are only counted, for the
// "+N MORE" line; a session of thousands of members then costs one walk
// of the roster with a small heap, not copies and a sort of every member.
inline constexpr std::size_t max_roster_rows_kept = 64;
// A kept row's callsign is its first 256 characters: a column shows about
// twenty at any render target.
inline constexpr std::size_t max_roster_callsign_characters = 256;

struct RosterOverlaySideGroup {
    std::string side_id;  // "side_a" or "side_b"
    std::string title;
    std::vector<RosterOverlayRow> humans;  // the best first
    std::vector<RosterOverlayRow> bots;
    // The pilots of each list past the rows kept.
    std::size_t humans_left_out = 0;
    std::size_t bots_left_out = 0;
};

struct RosterColumnLayout {
    std::int32_t max_rows = 1;
    std::int32_t x = 0;
    std::int32_t title_y = 0;
    std::int32_t header_y = 0;
    std::int32_t first_row_y = 0;
    std::int32_t row_pitch = 0;
    std::int32_t column_width = 0;
};

using RosterMembers = std::map<std::string, zorv_protocol::SessionMemberSnapshot, std::less<>>;
using RosterStats = std::map<std::string, zorv_protocol::SessionMemberStatsSnapshot, std::less<>>;

// An account id of 9,000,000,000 or more, or a callsign starting "bot_" in
// any case.
bool is_bot_member(const zorv_protocol::SessionMemberSnapshot& member);

// The "side_a" and "side_b" groups; a member of any other side, or of none,
// is listed with "side_a". Each list holds its best `max_roster_rows_kept`
// rows in order (kills down, deaths up, callsign bytes up, then roster
// order) and counts the others.
std::array<RosterOverlaySideGroup, 2> build_roster_groups(
    const RosterMembers& members, const RosterStats& stats,
    std::span<const zorv_protocol::WorldRuntimeSideSnapshot> sides, std::optional<std::string_view> local_player_id);

Result draw_roster_overlay_column(Canvas& canvas, const LayoutContext& layout, const RosterOverlaySideGroup& group,
                                  const RosterColumnLayout& column);

Result draw_roster_overlay(Canvas& canvas, const LayoutContext& layout,
                           const std::array<RosterOverlaySideGroup, 2>& groups);

}  // namespace zorv_client::hud
