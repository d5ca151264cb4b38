// The leaderboard, rows kept in the order the server sent them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zorv_json/describe.hpp"
#include "zorv_json/kept_list.hpp"

namespace zorv_protocol {

// The rank is a field of its own, not derived from the row's place in the list, so code must not
// assume that row 0 has rank 1.
struct LeaderboardRow {
    std::uint32_t rank = 0;
    std::uint64_t account_id = 0;
    std::string callsign;
    std::uint64_t kills = 0;
    std::uint64_t deaths = 0;
    friend bool operator==(const LeaderboardRow&, const LeaderboardRow&) = default;
};
constexpr auto describe(json::Type<LeaderboardRow>) {
    return json::record("LeaderboardRow", json::field("rank", &LeaderboardRow::rank),
                        json::field("account_id", &LeaderboardRow::account_id),
                        json::field("callsign", &LeaderboardRow::callsign),
                        json::field("kills", &LeaderboardRow::kills), json::field("deaths", &LeaderboardRow::deaths));
}

// The leaderboard rows the client keeps, the first ones sent
// (kMaxLeaderboardRows); it counts every row.
inline constexpr std::size_t most_kept_leaderboard_rows = 1'024;

// A policy given to KeptList as a template argument; it has no state, only static members.
struct KeepLeaderboardRows {
    static constexpr std::size_t most = most_kept_leaderboard_rows;
    // No row is refused for its contents, such as a long callsign, so `most` is the only limit set
    // here.
    static bool fits(const LeaderboardRow&) { return true; }
};
using LeaderboardRowList = json::KeptList<LeaderboardRow, KeepLeaderboardRows>;

// Compares through its list, whose element order is the server's, not one sorted by rank.
struct LeaderboardSnapshot {
    LeaderboardRowList rows;
    friend bool operator==(const LeaderboardSnapshot&, const LeaderboardSnapshot&) = default;
};
constexpr auto describe(json::Type<LeaderboardSnapshot>) {
    return json::record("LeaderboardSnapshot", json::field("rows", &LeaderboardSnapshot::rows));
}

}  // namespace zorv_protocol
