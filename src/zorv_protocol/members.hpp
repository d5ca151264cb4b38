// Session members, their scores, and the combat and lifecycle summaries of
// aircraft, as the update lane carries them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_json/describe.hpp"
#include "zorv_json/kept_list.hpp"
#include "zorv_protocol/list_bounds.hpp"

namespace zorv_protocol {

// One member of a session. In the array form `aircraft_id` must be present
// (null for none); the three ids after it may be left off the end.
struct SessionMemberSnapshot {
    std::string player_id;
    std::optional<std::uint64_t> account_id;
    std::string callsign;
    std::optional<std::string> aircraft_id;
    std::optional<std::string> side_id;
    std::optional<std::string> selected_spawn_field_id;
    friend bool operator==(const SessionMemberSnapshot&, const SessionMemberSnapshot&) = default;
};
constexpr auto describe(json::Type<SessionMemberSnapshot>) {
    using M = SessionMemberSnapshot;
    using json::defaulted;
    using json::field;
    return json::record("SessionMemberSnapshot", field("player_id", &M::player_id),
                        field("account_id", &M::account_id, defaulted), field("callsign", &M::callsign),
                        field("aircraft_id", &M::aircraft_id), field("side_id", &M::side_id, defaulted),
                        field("selected_spawn_field_id", &M::selected_spawn_field_id, defaulted));
}

// The most members the client keeps of a session, the player's own among
// them (kMaxSessionMembers).
inline constexpr std::size_t most_kept_members = 4'096;

// Of a snapshot's members, the client keeps the player's own member and the
// first others whose ids fit, a player's last record replacing an earlier
// one: the list holds those of the first most_kept_members players, so
// that whoever the player is, it holds every one kept but the player's own
// past them, which it finds by its id (KeptList::last_fitting).
struct KeepSnapshotMembers {
    static constexpr std::size_t most = most_kept_members;
    static std::string_view key(const SessionMemberSnapshot& member) { return member.player_id; }
    static bool fits(const SessionMemberSnapshot& member) {
        return id_fits(member.player_id) && optional_id_fits(member.aircraft_id) &&
               optional_id_fits(member.side_id) && optional_id_fits(member.selected_spawn_field_id);
    }
};
using SnapshotMemberList = json::KeptList<SessionMemberSnapshot, KeepSnapshotMembers>;

// One member's score.
struct SessionMemberStatsSnapshot {
    std::string player_id;
    std::uint32_t kills = 0;
    std::uint32_t deaths = 0;
    friend bool operator==(const SessionMemberStatsSnapshot&, const SessionMemberStatsSnapshot&) = default;
};
constexpr auto describe(json::Type<SessionMemberStatsSnapshot>) {
    using S = SessionMemberStatsSnapshot;
    return json::record("SessionMemberStatsSnapshot", json::field("player_id", &S::player_id),
                        json::field("kills", &S::kills, json::defaulted),
                        json::field("deaths", &S::deaths, json::defaulted));
}

// One aircraft's weapon counters.
struct AircraftCombatSnapshot {
    std::string aircraft_id;
    std::string pilot_id;
    std::uint32_t primary_fire_count = 0;
    std::uint32_t secondary_release_count = 0;
    bool trigger_active = false;
    friend bool operator==(const AircraftCombatSnapshot&, const AircraftCombatSnapshot&) = default;
};
constexpr auto describe(json::Type<AircraftCombatSnapshot>) {
    using C = AircraftCombatSnapshot;
    return json::record("AircraftCombatSnapshot", json::field("aircraft_id", &C::aircraft_id),
                        json::field("pilot_id", &C::pilot_id),
                        json::field("primary_fire_count", &C::primary_fire_count),
                        json::field("secondary_release_count", &C::secondary_release_count),
                        json::field("trigger_active", &C::trigger_active));
}

// One aircraft's lifecycle flags.
struct AircraftLifecycleSnapshot {
    std::string aircraft_id;
    std::string pilot_id;
    bool is_spawned = false;
    bool fatal = false;
    bool crashed = false;
    friend bool operator==(const AircraftLifecycleSnapshot&, const AircraftLifecycleSnapshot&) = default;
};
constexpr auto describe(json::Type<AircraftLifecycleSnapshot>) {
    using L = AircraftLifecycleSnapshot;
    return json::record("AircraftLifecycleSnapshot", json::field("aircraft_id", &L::aircraft_id),
                        json::field("pilot_id", &L::pilot_id), json::field("is_spawned", &L::is_spawned),
                        json::field("fatal", &L::fatal), json::field("crashed", &L::crashed));
}

}  // namespace zorv_protocol
