// The side of every aircraft at once, for the views that ask it of each
// aircraft they draw: built from the roster in one pass and a sort, then
// one search per aircraft instead of a walk of the roster for each. An
// aircraft's side is that of the first member (in id order) that flies it,
// none when that member has no side or no member flies it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/state/basics/id_maps.hpp"
#include "zorv_protocol/members.hpp"

namespace zorv_client::state {

class AircraftSides {
public:
    // Reads the roster as it is now. The answers borrow from it: no member
    // may change until the next rebuild. The storage is kept from one
    // rebuild to the next, so a view that rebuilds it every frame allocates
    // only when the roster grows.
    void rebuild(const IdMap<zorv_protocol::SessionMemberSnapshot>& members);

    // The side of the first member (in id order) flying the aircraft.
    const std::string* side_of(std::string_view aircraft_id) const;

private:
    struct Entry {
        std::string_view aircraft_id;
        std::uint32_t member_order;  // the member's place in id order
        const std::string* side_id;  // none: the member has no side
    };
    std::vector<Entry> entries_;  // by aircraft id, each aircraft's first member only
};

}  // namespace zorv_client::state
