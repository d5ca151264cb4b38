/*
 * Derives pilot, type and profile of aircraft from the roster and writes them over the matching
 * fields of aircraft records. The roster is first turned into a map by aircraft id; a resumable
 * walk then applies that map to the records and carries the result on to the presentation. The map
 * holds views, so the members must stay unchanged until the walk has finished.
 */
#include "zorv_client/state/model/static_identity.hpp"

#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

std::optional<StaticIdentity> identity_given_by(const zorv_protocol::SessionMemberSnapshot& member) {
    // static_identities dereferences aircraft_id whenever an identity comes back, and relies on
    // this check.
    if (!member.aircraft_id || !member.side_id) return std::nullopt;
    if (*member.side_id == "side_a") return StaticIdentity{member.player_id, "aircraft/type_a"};
    if (*member.side_id == "side_b") return StaticIdentity{member.player_id, "aircraft/type_b"};
    return std::nullopt;
}

IdMap<StaticIdentity> static_identities(const IdMap<zorv_protocol::SessionMemberSnapshot>& members) {
    IdMap<StaticIdentity> identities;
    for (const auto& [player_id, member] : members) {
        if (auto identity = identity_given_by(member)) identities.insert_or_assign(*member.aircraft_id, *identity);
    }
    return identities;
}

void apply_static_aircraft_identity(zorv_protocol::AircraftSnapshot& record, std::string_view pilot_id,
                                    zorv_protocol::AircraftType type, std::string_view profile_id) {
    record.pilot_id.assign(pilot_id);
    record.aircraft_type = type;
    record.aircraft_profile_id.assign(profile_id);
}

void apply_static_aircraft_identity(zorv_protocol::AircraftSnapshot& record, const StaticIdentity& identity) {
    // Both sides get the same type; only the profile tells them apart.
    apply_static_aircraft_identity(record, identity.pilot_id, zorv_protocol::AircraftType::launch, identity.profile_id);
}

bool ClientState::walk_reconciling_static_identity(AircraftMap& map, const IdMap<StaticIdentity>& identities,
                                                   IdWalk& walk, SliceBudget& budget) {
    return walk_ids(map, walk, budget, [&](const std::string& id, zorv_protocol::AircraftSnapshot& record) {
        const auto it = identities.find(id);
        // An aircraft the roster does not identify keeps the fields it has.
        if (it == identities.end()) return;
        apply_static_aircraft_identity(record, it->second);
        // Must follow the line above, so that the presentation is handed the new identity.
        presentation.reconcile_aircraft_static_identity(record);
        if (const auto presented = remote_presented_aircraft.find(id); presented != remote_presented_aircraft.end()) {
            // Only the three identity fields are copied; the presented record keeps its own pose,
            // which may belong to another moment than `record`.
            presented->second.pilot_id = record.pilot_id;
            presented->second.aircraft_type = record.aircraft_type;
            presented->second.aircraft_profile_id = record.aircraft_profile_id;
        }
    });
}

}  // namespace zorv_client::state
