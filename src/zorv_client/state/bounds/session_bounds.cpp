#include "zorv_client/state/bounds/session_bounds.hpp"

#include <algorithm>
#include <iterator>

#include "zorv_client/common/text_util.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

// The record sizes and counts that the memory figures of state_limits.hpp
// assume.
static_assert(sizeof(zorv_protocol::SessionMemberSnapshot) <= kMemberRecordBytes);
static_assert(sizeof(zorv_protocol::SessionMemberStatsSnapshot) <= kMemberStatsRecordBytes);
static_assert(sizeof(zorv_protocol::LeaderboardRow) <= kLeaderboardRowBytes);
static_assert(sizeof(zorv_protocol::WorldRuntimeSideSnapshot) <= kWorldSideRecordBytes);
static_assert(sizeof(zorv_protocol::WorldRuntimeFieldSnapshot) <= kWorldFieldRecordBytes);
static_assert(sizeof(zorv_protocol::WorldRuntimeSpawnSlotSnapshot) <= kWorldSlotRecordBytes);
static_assert(sizeof(zorv_protocol::WorldRuntimeServiceSlotSnapshot) <= kWorldSlotRecordBytes);
static_assert(sizeof(zorv_protocol::AircraftSnapshot) <= kAircraftRecordBytes);
static_assert(sizeof(presentation::AircraftHistory) <= kHistoryRecordBytes);
static_assert(sizeof(presentation::AircraftPresentationSample) <= kHistorySampleBytes);
static_assert(sizeof(MessageFeedEntry) <= kFeedEntryBytes);
static_assert(sizeof(PendingRemotePresentationEvent) <= kRemoteEventBytes);
static_assert(sizeof(PendingRemoteProjectileSpawn) <= kRemoteSpawnBytes);
static_assert(sizeof(LocalProjectile) <= kProjectileBytes);
static_assert(sizeof(UnconfirmedBombImpact) <= kBombImpactBytes);
static_assert(sizeof(CrashPlume) <= kCrashPlumeBytes);
static_assert(sizeof(GroundContactAudioState) <= 8 && sizeof(RemoteFireCounts) <= 8 && sizeof(std::uint32_t) <= 8);
static_assert(kHeldHistorySamples == presentation::kHistoryCapacity);
static_assert(kHeldTrailPoints == kTrailLength && sizeof(zorv_protocol::FixedVec3) <= 12);
static_assert(kHeldProjectiles == kMaxLocalProjectiles);
static_assert(kHeldBombImpacts == kMaxUnconfirmedBombImpacts);

namespace {

bool optional_id_fits(const std::optional<std::string>& id) { return !id || id_fits(*id); }

// Keeps the first `most` items that `fit`, in their order, in a list with
// room for at most `most`: a list read from a frame may have room for as
// many as the frame held, which erasing leaves it.
template <class Item, class Fits>
void keep_first(std::vector<Item>& items, std::size_t most, Fits fits) {
    std::erase_if(items, [&](const Item& item) { return !fits(item); });
    if (items.size() > most) items.erase(items.begin() + static_cast<std::ptrdiff_t>(most), items.end());
    if (items.capacity() > most)
        items = std::vector<Item>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

void keep_optional_id(std::optional<std::string>& id) {
    if (!optional_id_fits(id)) id.reset();
}

}  // namespace

std::optional<std::string> kept_id(std::optional<std::string> id) {
    keep_optional_id(id);
    return id;
}

bool ids_fit(const zorv_protocol::SessionMemberSnapshot& member) {
    return id_fits(member.player_id) && optional_id_fits(member.aircraft_id) && optional_id_fits(member.side_id) &&
           optional_id_fits(member.selected_spawn_field_id);
}

bool ids_fit(const zorv_protocol::AircraftSnapshot& record) {
    return id_fits(record.aircraft_id) && id_fits(record.pilot_id) && id_fits(record.aircraft_profile_id);
}

bool keep_member(IdMap<zorv_protocol::SessionMemberSnapshot>& roster, zorv_protocol::SessionMemberSnapshot member,
                 const std::optional<std::string>& local_player_id) {
    if (!ids_fit(member) || !roster_takes(roster, member.player_id, local_player_id)) return false;
    cut_utf8(member.callsign, kMaxNameBytes);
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
    own_record_ = static_cast<std::size_t>(records.rend() - last_own) - 1;
    put_aircraft(aircraft, *last_own);
}

void AircraftInstall::put(AircraftMap& aircraft, std::vector<zorv_protocol::AircraftSnapshot>& records,
                          std::size_t index) const {
    zorv_protocol::AircraftSnapshot& record = records[index];
    if (index == own_record_ || is_own(record, own_aircraft_id_ ? &*own_aircraft_id_ : nullptr)) return;
    put_aircraft(aircraft, record);
}

void bound_world(zorv_protocol::WorldRuntimeSnapshot& world) {
    keep_optional_id(world.world_id);
    keep_optional_id(world.default_spawn_field_id);
    keep_first(world.sides, kMaxWorldSides,
               [](const zorv_protocol::WorldRuntimeSideSnapshot& side) { return id_fits(side.side_id); });
    for (auto& side : world.sides) cut_utf8(side.display_name, kMaxNameBytes);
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

void keep_session_id(std::optional<std::string>& kept, std::string session_id) {
    kept = std::move(session_id);
    cut_utf8(*kept, kMaxIdBytes);
}

void keep_leaderboard(std::vector<zorv_protocol::LeaderboardRow>& kept,
                      std::vector<zorv_protocol::LeaderboardRow> rows) {
    keep_first(rows, kMaxLeaderboardRows, [](const zorv_protocol::LeaderboardRow&) { return true; });
    for (auto& row : rows) cut_utf8(row.callsign, kMaxNameBytes);
    kept = std::move(rows);
}

bool note_structural_contact(IdSet& this_tick, const IdSet& last_tick, std::string key) {
    if (key.size() > kMaxContactKeyBytes || this_tick.contains(key)) return false;
    if (this_tick.size() >= kMaxStructuralContactKeys) return false;
    const bool new_contact = !last_tick.contains(key);
    this_tick.insert(std::move(key));
    return new_contact;
}

bool bound_remote_event(PendingRemotePresentationEvent& event) {
    using Event = PendingRemotePresentationEvent;
    if (!id_fits(event.aircraft_id())) return false;
    auto* strike = std::get_if<Event::StructuralStrike>(&event.value);
    if (strike == nullptr) return true;
    zorv_protocol::StructuralStrikeEvent& s = strike->strike;
    if (!optional_id_fits(s.other_aircraft_id) || !optional_id_fits(s.object_id)) return false;
    keep_first(s.sections, kMaxQueuedStrikeSections, [](zorv_protocol::StructuralSection) { return true; });
    return true;
}

}  // namespace zorv_client::state
