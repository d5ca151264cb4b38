#include "zorv_client/state/model/aircraft_sides.hpp"

#include <algorithm>

namespace zorv_client::state {

void AircraftSides::rebuild(const IdMap<zorv_protocol::SessionMemberSnapshot>& members) {
    entries_.clear();
    std::uint32_t order = 0;
    for (const auto& [player_id, member] : members) {
        if (member.aircraft_id)
            entries_.push_back({*member.aircraft_id, order, member.side_id ? &*member.side_id : nullptr});
        ++order;
    }
    // Of the members flying one aircraft, the first in id order comes first
    // (a sort that needs no scratch memory, unlike a stable one), and the
    // others are dropped.
    std::ranges::sort(entries_, [](const Entry& a, const Entry& b) {
        return a.aircraft_id != b.aircraft_id ? a.aircraft_id < b.aircraft_id : a.member_order < b.member_order;
    });
    const auto repeated = std::ranges::unique(entries_, {}, &Entry::aircraft_id);
    entries_.erase(repeated.begin(), repeated.end());
}

const std::string* AircraftSides::side_of(std::string_view aircraft_id) const {
    const auto at = std::ranges::lower_bound(entries_, aircraft_id, {}, &Entry::aircraft_id);
    if (at == entries_.end() || at->aircraft_id != aircraft_id) return nullptr;
    return at->side_id;
}

}  // namespace zorv_client::state
