/*
 * Filters the server's records on their way into containers that the callers own. Ids and room are
 * checked before a roster or the aircraft map is changed for a record, so a refused one leaves
 * what is held untouched. Aircraft take two stages: the AircraftInstall constructor empties the
 * map and places the player's own aircraft, then put must be called with the same map and records
 * for each index in ascending order.
 */
#include "zorv_client/state/bounds/session_bounds.hpp"

#include <algorithm>
#include <iterator>

#include "zorv_client/common/text_util.hpp"

namespace zorv_client::state {

namespace {

void keep_optional_id(std::optional<std::string>& id) {
    if (!optional_id_fits(id)) id.reset();
}

}  // namespace

std::optional<std::string> kept_id(std::optional<std::string> id) {
    keep_optional_id(id);
    return id;
}

// One id that is too long refuses the whole member; an absent optional id passes.
bool ids_fit(const zorv_protocol::SessionMemberSnapshot& member) {
    return id_fits(member.player_id) && optional_id_fits(member.aircraft_id) && optional_id_fits(member.side_id) &&
           optional_id_fits(member.selected_spawn_field_id);
}

bool ids_fit(const zorv_protocol::AircraftSnapshot& record) {
    return id_fits(record.aircraft_id) && id_fits(record.pilot_id) && id_fits(record.aircraft_profile_id);
}

bool keep_member(IdMap<zorv_protocol::SessionMemberSnapshot>& roster, zorv_protocol::SessionMemberSnapshot&& member,
                 const std::optional<std::string>& local_player_id) {
    // Until the player's own member has joined, or while the local id is none, another new member
    // needs size + 1 below kMaxSessionMembers, so the last place stays free.
    if (!ids_fit(member) || !roster_takes(roster, member.player_id, local_player_id)) return false;
    cut_utf8(member.callsign, kMaxNameBytes);
    // Copied before the move, as the id is needed both as the key and inside the stored record.
    std::string key = member.player_id;
    roster.insert_or_assign(std::move(key), std::move(member));
    return true;
}

bool keep_member(IdMap<zorv_protocol::SessionMemberSnapshot>& roster, const zorv_protocol::SessionMemberSnapshot& member,
                 const std::optional<std::string>& local_player_id) {
    if (!ids_fit(member) || !roster_takes(roster, member.player_id, local_player_id)) return false;
    // The fields are listed by position, so a change to the members of SessionMemberSnapshot has
    // to be matched here.
    roster.insert_or_assign(member.player_id,
                            zorv_protocol::SessionMemberSnapshot{member.player_id, member.account_id,
                                                                 std::string(utf8_prefix(member.callsign, kMaxNameBytes)),
                                                                 member.aircraft_id, member.side_id,
                                                                 member.selected_spawn_field_id});
    return true;
}

bool keep_member_stats(IdMap<zorv_protocol::SessionMemberStatsSnapshot>& roster,
                       zorv_protocol::SessionMemberStatsSnapshot stats,
                       const std::optional<std::string>& local_player_id) {
    // Room is judged by the score roster alone; whether the player is held as a member plays no
    // part.
    if (!id_fits(stats.player_id) || !roster_takes(roster, stats.player_id, local_player_id)) return false;
    std::string key = stats.player_id;
    roster.insert_or_assign(std::move(key), std::move(stats));
    return true;
}

namespace {

void put_aircraft(AircraftMap& aircraft, zorv_protocol::AircraftSnapshot& record) {
    if (!ids_fit(record)) return;
    // An aircraft already held is replaced even when the map is full; the limit stops only new
    // ids.
    if (const auto it = aircraft.find(record.aircraft_id); it != aircraft.end()) {
        it->second = std::move(record);
    } else if (aircraft.size() < kMaxSessionAircraft) {
        std::string key = record.aircraft_id;
        aircraft.emplace(std::move(key), std::move(record));
    }
}

bool is_own(const zorv_protocol::AircraftSnapshot& record, const std::string* own_aircraft_id) {
    return own_aircraft_id != nullptr && record.aircraft_id == *own_aircraft_id;
}

}  // namespace

AircraftInstall::AircraftInstall(AircraftMap& aircraft, std::vector<zorv_protocol::AircraftSnapshot>& records,
                                 std::optional<std::string> own_aircraft_id)
    : own_aircraft_id_(std::move(own_aircraft_id)) {
    aircraft.clear();
    // The own aircraft's last record goes in first; its earlier ones, which
    // it would replace, are passed over.
    const std::string* own = own_aircraft_id_ ? &*own_aircraft_id_ : nullptr;
    const auto last_own =
        std::ranges::find_if(records.rbegin(), records.rend(), [&](const auto& record) { return is_own(record, own); });
    if (last_own == records.rend()) {
        own_record_ = records.size();
        return;
    }
    // Turns the reverse iterator into a forward index: with five records and the own aircraft at 1
    // and 3, the search stops at 3, the distance to rend is 4, and the index is 3.
    own_record_ = static_cast<std::size_t>(records.rend() - last_own) - 1;
    // Going in while the map is empty, it cannot be refused for lack of room, however late it
    // stands in the list.
    put_aircraft(aircraft, *last_own);
}

void AircraftInstall::put(AircraftMap& aircraft, std::vector<zorv_protocol::AircraftSnapshot>& records,
                          std::size_t index) const {
    zorv_protocol::AircraftSnapshot& record = records[index];
    // The index is tested as well as the id because the constructor may have moved that record's
    // contents out, and its id can then no longer be relied on to match.
    if (index == own_record_ || is_own(record, own_aircraft_id_ ? &*own_aircraft_id_ : nullptr)) return;
    put_aircraft(aircraft, record);
}

void bound_world(zorv_protocol::WorldRuntimeSnapshot& world) {
    keep_optional_id(world.world_id);
    keep_optional_id(world.default_spawn_field_id);
    keep_first(world.sides, kMaxWorldSides,
               [](const zorv_protocol::WorldRuntimeSideSnapshot& side) { return id_fits(side.side_id); });
    for (auto& side : world.sides) cut_utf8(side.display_name, kMaxNameBytes);
    // An airfield whose side id is too long is dropped whole, whereas an overlong world id or
    // default airfield id above is only cleared.
    keep_first(world.fields, kMaxWorldFields, [](const zorv_protocol::WorldRuntimeFieldSnapshot& field) {
        return id_fits(field.field_id) && optional_id_fits(field.side_id);
    });
    for (auto& field : world.fields) {
        cut_utf8(field.display_name, kMaxNameBytes);
        keep_first(field.spawn_slots, kMaxFieldSpawnSlots,
                   [](const zorv_protocol::WorldRuntimeSpawnSlotSnapshot& slot) { return id_fits(slot.slot_id); });
        keep_first(field.service_slots, kMaxFieldServiceSlots,
                   [](const zorv_protocol::WorldRuntimeServiceSlotSnapshot& slot) { return id_fits(slot.slot_id); });
    }
}

// The results are views into the caller's text and must not outlive it.
std::string_view shown_part(std::string_view text) { return utf8_prefix(text, kMaxShownTextBytes); }
std::string_view key_part(std::string_view text) { return utf8_prefix(text, kMaxFeedKeyBytes); }

void keep_session_id(std::optional<std::string>& kept, std::string session_id) {
    kept = std::move(session_id);
    cut_utf8(*kept, kMaxIdBytes);
}

void keep_leaderboard(std::vector<zorv_protocol::LeaderboardRow>& kept,
                      std::vector<zorv_protocol::LeaderboardRow> rows) {
    // Every row is accepted, so only the number of rows and the room of the list are bounded.
    keep_first(rows, kMaxLeaderboardRows, [](const zorv_protocol::LeaderboardRow&) { return true; });
    for (auto& row : rows) cut_utf8(row.callsign, kMaxNameBytes);
    kept = std::move(rows);
}

bool note_structural_contact(IdSet& this_tick, const IdSet& last_tick, std::string key) {
    if (key.size() > kMaxContactKeyBytes || this_tick.contains(key)) return false;
    if (this_tick.size() >= kMaxStructuralContactKeys) return false;
    // Looked up before the key is moved away. The key is remembered even when it is not new: a
    // contact held over three ticks gives true, false, false, whereas skipping the insert on the
    // second tick would make the third count as new.
    const bool new_contact = !last_tick.contains(key);
    this_tick.insert(std::move(key));
    return new_contact;
}

}  // namespace zorv_client::state
