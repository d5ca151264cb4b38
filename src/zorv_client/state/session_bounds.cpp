/*
 * Holds what the server sends to fixed limits before it enters the session model: rosters, the
 * aircraft map and the world. A record with an oversized id is refused whole, since cutting could
 * make two different ids equal, while names are only cut. Aircraft go in through AircraftInstall,
 * whose constructor must run first: it clears the map and gives the player's own aircraft a place
 * before the others compete for the rest. The records are moved from on the way, so the caller's
 * vector is spent afterwards.
 */
#include "zorv_client/state/session_bounds.hpp"

#include <algorithm>

#include "zorv_client/state/bounded_text.hpp"
#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

namespace {

// A missing id fits; only one that is present is measured.
bool optional_id_fits(const std::optional<std::string>& id) { return !id || id_fits(*id); }

// Keeps the first `most` items that `fit`, in their order.
template <class Item, class Fits>
void keep_first(std::vector<Item>& items, std::size_t most, Fits fits) {
    // Filtering comes before the cut, so that refused items use up no places: with `most` 2, a
    // refused item followed by A, B and C leaves A and B.
    std::erase_if(items, [&](const Item& item) { return !fits(item); });
    if (items.size() > most) items.erase(items.begin() + static_cast<std::ptrdiff_t>(most), items.end());
}

}  // namespace

bool ids_fit(const zorv_protocol::SessionMemberSnapshot& member) {
    return id_fits(member.player_id) && optional_id_fits(member.aircraft_id) && optional_id_fits(member.side_id) &&
           optional_id_fits(member.selected_spawn_field_id);
}

bool ids_fit(const zorv_protocol::AircraftSnapshot& record) {
    return id_fits(record.aircraft_id) && id_fits(record.pilot_id) && id_fits(record.aircraft_profile_id);
}

bool keep_member(IdMap<zorv_protocol::SessionMemberSnapshot>& roster, zorv_protocol::SessionMemberSnapshot member,
                 const std::optional<std::string>& local_player_id) {
    // On false the roster is unchanged, so a refused update to a kept member leaves the older
    // entry in place.
    if (!ids_fit(member) || !roster_takes(roster, member.player_id, local_player_id)) return false;
    cut_utf8(member.callsign, kMaxNameBytes);
    // The key is a copy of its own because the member that holds the id is moved into the map in
    // the same call.
    std::string key = member.player_id;
    roster.insert_or_assign(std::move(key), std::move(member));
    return true;
}

bool keep_member_stats(IdMap<zorv_protocol::SessionMemberStatsSnapshot>& roster,
                       zorv_protocol::SessionMemberStatsSnapshot stats,
                       const std::optional<std::string>& local_player_id) {
    if (!id_fits(stats.player_id) || !roster_takes(roster, stats.player_id, local_player_id)) return false;
    std::string key = stats.player_id;
    roster.insert_or_assign(std::move(key), std::move(stats));
    return true;
}

namespace {

void put_aircraft(AircraftMap& aircraft, zorv_protocol::AircraftSnapshot& record) {
    if (!ids_fit(record)) return;
    // An aircraft already in the map is replaced even when the map is full; only a new one needs a
    // free place. Of several records with one id, the last one put wins.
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
    // Searching from the back finds the newest record of the own aircraft. With no own id the test
    // fails for each record and the search ends at rend().
    const auto last_own =
        std::ranges::find_if(records.rbegin(), records.rend(), [&](const auto& record) { return is_own(record, own); });
    if (last_own == records.rend()) {
        // One past the last index, so no index given to put() can equal it.
        own_record_ = records.size();
        return;
    }
    // Turns the reverse iterator into a forward index: with five records and the match at index 3,
    // rend() is 4 steps away, and 4 - 1 = 3.
    own_record_ = static_cast<std::size_t>(records.rend() - last_own) - 1;
    put_aircraft(aircraft, *last_own);
}

void AircraftInstall::put(AircraftMap& aircraft, std::vector<zorv_protocol::AircraftSnapshot>& records,
                          std::size_t index) const {
    zorv_protocol::AircraftSnapshot& record = records[index];
    // The index test is needed besides the id test, because the constructor may have moved the id
    // out of that record. The id test passes over the earlier own records, which would otherwise
    // overwrite the newest.
    if (index == own_record_ || is_own(record, own_aircraft_id_ ? &*own_aircraft_id_ : nullptr)) return;
    put_aircraft(aircraft, record);
}

void install_aircraft(AircraftMap& aircraft, std::vector<zorv_protocol::AircraftSnapshot>& records,
                      const std::string* own_aircraft_id) {
    AircraftInstall install(aircraft, records,
                            own_aircraft_id ? std::optional<std::string>(*own_aircraft_id) : std::nullopt);
    for (std::size_t i = 0; i < records.size(); ++i) install.put(aircraft, records, i);
}

void bound_world(zorv_protocol::WorldRuntimeSnapshot& world) {
    keep_first(world.sides, kMaxWorldSides,
               [](const zorv_protocol::WorldRuntimeSideSnapshot& side) { return id_fits(side.side_id); });
    for (auto& side : world.sides) cut_utf8(side.display_name, kMaxNameBytes);
    keep_first(world.fields, kMaxWorldFields, [](const zorv_protocol::WorldRuntimeFieldSnapshot& field) {
        return id_fits(field.field_id) && optional_id_fits(field.side_id);
    });
    // The fields are already cut to their limit here, so the slot lists of dropped fields are not
    // walked.
    for (auto& field : world.fields) {
        cut_utf8(field.display_name, kMaxNameBytes);
        keep_first(field.spawn_slots, kMaxFieldSpawnSlots,
                   [](const zorv_protocol::WorldRuntimeSpawnSlotSnapshot& slot) { return id_fits(slot.slot_id); });
        keep_first(field.service_slots, kMaxFieldServiceSlots,
                   [](const zorv_protocol::WorldRuntimeServiceSlotSnapshot& slot) { return id_fits(slot.slot_id); });
    }
}

}  // namespace zorv_client::state
