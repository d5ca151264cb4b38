#include "zorv_client/map/tactical_class.hpp"

#include <iterator>

namespace zorv_client::map {

namespace {

const std::string* local_side_id(const state::ClientState& client) {
    if (!client.local_player_id) return nullptr;
    const auto member = client.members.find(*client.local_player_id);
    if (member == client.members.end() || !member->second.side_id) return nullptr;
    return &*member->second.side_id;
}

}  // namespace

std::optional<std::string_view> own_aircraft_id(const state::ClientState& client) {
    if (const std::string* id = client.my_aircraft_id()) return std::string_view(*id);
    return std::nullopt;
}

TacticalAircraftClass tactical_aircraft_class(const state::ClientState& client, const state::AircraftSides& sides,
                                              const zorv_protocol::AircraftSnapshot& record,
                                              std::optional<std::string_view> own_id) {
    if (record.status.fatal) return TacticalAircraftClass::Fatal;
    if (own_id && *own_id == record.aircraft_id) return TacticalAircraftClass::Own;
    const std::string* mine = local_side_id(client);
    const std::string* theirs = sides.side_of(record.aircraft_id);
    if (mine == nullptr || theirs == nullptr) return TacticalAircraftClass::Unaligned;
    return *mine == *theirs ? TacticalAircraftClass::Friendly : TacticalAircraftClass::Hostile;
}

void tactical_marker_order(const state::ClientState& client, const state::AircraftSides& sides,
                           std::optional<std::string_view> own_id, std::vector<TacticalOrderEntry>& out) {
    out.clear();
    // One walk of the aircraft map per priority, lowest first: the map's id
    // order is kept among equals, with no scratch memory and no more work
    // than a few walks however the classes interleave.
    constexpr std::uint8_t priorities = std::size(TACTICAL_MARKER_PRIORITY);
    for (std::uint8_t priority = 0; priority < priorities; ++priority) {
        for (const auto& [id, record] : client.aircraft) {
            const TacticalAircraftClass c = tactical_aircraft_class(client, sides, record, own_id);
            if (tactical_marker_priority(c) == priority) out.push_back({&record, c});
        }
    }
}

}  // namespace zorv_client::map
