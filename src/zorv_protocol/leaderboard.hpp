// The leaderboard, rows kept in the order the server sent them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zorv_json/describe.hpp"

namespace zorv_protocol {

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

struct LeaderboardSnapshot {
    std::vector<LeaderboardRow> rows;
    friend bool operator==(const LeaderboardSnapshot&, const LeaderboardSnapshot&) = default;
};
constexpr auto describe(json::Type<LeaderboardSnapshot>) {
    return json::record("LeaderboardSnapshot", json::field("rows", &LeaderboardSnapshot::rows));
}

}  // namespace zorv_protocol
