#include "zorv_client/map/tactical_class.hpp"

#include <cstddef>
#include <iterator>

namespace zorv_client::map {

namespace {

// The class of the record for a player whose side is `mine` (none: unknown).
TacticalAircraftClass class_for_side(const std::string* mine, const state::AircraftSides& sides,
                                     const zorv_protocol::AircraftSnapshot& record,
                                     std::optional<std::string_view> own_id) {
    if (record.status.fatal) return TacticalAircraftClass::Fatal;
    if (own_id && *own_id == record.aircraft_id) return TacticalAircraftClass::Own;
    if (mine == nullptr) return TacticalAircraftClass::Unaligned;
    const std::string* theirs = sides.side_of(record.aircraft_id);
    if (theirs == nullptr) return TacticalAircraftClass::Unaligned;
    return *mine == *theirs ? TacticalAircraftClass::Friendly : TacticalAircraftClass::Hostile;
}

}  // namespace

const std::string* local_side_id(const state::ClientState& client) {
    if (!client.local_player_id) return nullptr;
    const auto member = client.members.find(*client.local_player_id);
    if (member == client.members.end() || !member->second.side_id) return nullptr;
    return &*member->second.side_id;
}

std::optional<std::string_view> own_aircraft_id(const state::ClientState& client) {
    if (const std::string* id = client.my_aircraft_id()) return std::string_view(*id);
    return std::nullopt;
}

TacticalAircraftClass tactical_aircraft_class(const state::ClientState& client, const state::AircraftSides& sides,
                                              const zorv_protocol::AircraftSnapshot& record,
                                              std::optional<std::string_view> own_id) {
    return class_for_side(local_side_id(client), sides, record, own_id);
}

void tactical_marker_order(const state::ClientState& client, const state::AircraftSides& sides,
                           std::optional<std::string_view> own_id, std::vector<TacticalOrderEntry>& out) {
    out.clear();
    // Every record with its class, worked out once, in the map's id order.
    const std::string* mine = local_side_id(client);
    for (const auto& [id, record] : client.aircraft)
        out.push_back({&record, class_for_side(mine, sides, record, own_id)});
    // Then one walk of those per priority, lowest first, appending each
    // match behind them, and the first copies dropped: id order is kept
    // among equals, with no more work than a few walks however the classes
    // interleave and no allocation once the list has held twice the records.
    const std::size_t count = out.size();
    out.reserve(2 * count);
    constexpr std::uint8_t priorities = std::size(TACTICAL_MARKER_PRIORITY);
    for (std::uint8_t priority = 0; priority < priorities; ++priority) {
        for (std::size_t i = 0; i < count; ++i)
            if (tactical_marker_priority(out[i].aircraft_class) == priority) out.push_back(out[i]);
    }
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace zorv_client::map
