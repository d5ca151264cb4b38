#include "zorv_client/map/tactical_class.hpp"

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

TacticalAircraftClass tactical_aircraft_class(const state::ClientState& client,
                                              const zorv_protocol::AircraftSnapshot& record,
                                              std::optional<std::string_view> own_id) {
    if (record.status.fatal) return TacticalAircraftClass::Fatal;
    if (own_id && *own_id == record.aircraft_id) return TacticalAircraftClass::Own;
    const std::string* mine = local_side_id(client);
    const std::string* theirs = client.side_id_for_aircraft_id(record.aircraft_id);
    if (mine == nullptr || theirs == nullptr) return TacticalAircraftClass::Unaligned;
    return *mine == *theirs ? TacticalAircraftClass::Friendly : TacticalAircraftClass::Hostile;
}

void tactical_marker_order(const state::ClientState& client, std::optional<std::string_view> own_id,
                           std::vector<TacticalOrderEntry>& out) {
    out.clear();
    for (const auto& [id, record] : client.aircraft)
        out.push_back({&record, tactical_aircraft_class(client, record, own_id)});
    // A stable insertion sort: it needs no scratch memory, and the lists
    // are a few dozen aircraft long, mostly of few classes.
    for (std::size_t i = 1; i < out.size(); ++i) {
        const TacticalOrderEntry entry = out[i];
        const std::uint8_t priority = tactical_marker_priority(entry.aircraft_class);
        std::size_t j = i;
        for (; j > 0 && tactical_marker_priority(out[j - 1].aircraft_class) > priority; --j) out[j] = out[j - 1];
        out[j] = entry;
    }
}

}  // namespace zorv_client::map
