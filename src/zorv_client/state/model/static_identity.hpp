// The static identity the roster gives an aircraft: who flies it, of which
// type and with which profile. A member with an aircraft on side "side_a"
// or "side_b" gives it.
#pragma once

#include <optional>
#include <string_view>

#include "zorv_client/state/basics/id_maps.hpp"
#include "zorv_protocol/aircraft.hpp"
#include "zorv_protocol/members.hpp"

namespace zorv_client::state {

// Views into the member that gives it, which outlives its use.
struct StaticIdentity {
    std::string_view pilot_id;
    std::string_view profile_id;
};

// The identity the member gives the aircraft it flies, if any.
std::optional<StaticIdentity> identity_given_by(const zorv_protocol::SessionMemberSnapshot& member);

// The identity each aircraft of the roster takes: that of its last member
// (by player id) to give one.
IdMap<StaticIdentity> static_identities(const IdMap<zorv_protocol::SessionMemberSnapshot>& members);

void apply_static_aircraft_identity(zorv_protocol::AircraftSnapshot& record, std::string_view pilot_id,
                                    zorv_protocol::AircraftType type, std::string_view profile_id);
void apply_static_aircraft_identity(zorv_protocol::AircraftSnapshot& record, const StaticIdentity& identity);

}  // namespace zorv_client::state
