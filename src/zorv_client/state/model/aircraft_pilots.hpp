// The members of the roster flying each aircraft, found by the aircraft's id
// with one search instead of a walk of every member: what a frame's
// application asks for each aircraft its records name (who flies it, the
// name its feed lines give it, whose bindings its removal clears).
#pragma once

#include <cstdint>
#include <forward_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/state/basics/id_maps.hpp"
#include "zorv_protocol/members.hpp"

namespace zorv_client::state {

class AircraftPilots {
public:
    // The members as they are now; they must outlive the look-up, and while
    // it lives no member may be added, removed or replaced, nor any
    // aircraft binding changed other than through `unbind`.
    explicit AircraftPilots(IdMap<zorv_protocol::SessionMemberSnapshot>& members);

    // One member flying an aircraft, under its key in the roster.
    struct Pilot {
        const std::string* player_id;
        zorv_protocol::SessionMemberSnapshot* member;
    };

    // The members flying the aircraft, in member order (by key).
    std::span<const Pilot> flying(std::string_view aircraft_id) const;

    // The first member (by key) flying the aircraft, else none.
    const Pilot* first_flying(std::string_view aircraft_id) const;

    // The trimmed callsign of the first member (by key) flying the aircraft
    // whose callsign is not blank; the aircraft's id when none is.
    std::string_view display_name(std::string_view aircraft_id);

    // Clears the aircraft binding of every member flying the aircraft, in
    // member order, calling `before(pilot)` ahead of each.
    template <class Before>
    void unbind(std::string_view aircraft_id, Before&& before) {
        Group* group = find(aircraft_id);
        if (group == nullptr || group->first == group->end) return;
        const std::uint32_t first = group->first, end = group->end;
        forget(*group);
        for (std::uint32_t i = first; i < end; ++i) {
            before(pilots_[i]);
            pilots_[i].member->aircraft_id.reset();
        }
    }

private:
    // The pilots of one aircraft: pilots_[first, end).
    struct Group {
        std::string_view aircraft_id;  // into a member's binding, or into `unbound_ids_`
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        bool name_known = false;
        std::string_view name;  // into a member's callsign; empty: the aircraft's id
    };

    Group* find(std::string_view aircraft_id);
    const Group* find(std::string_view aircraft_id) const;
    // Empties the group, keeping its id readable for the searches that
    // follow although the bindings it pointed into are gone.
    void forget(Group& group);

    std::vector<Pilot> pilots_;
    std::vector<Group> groups_;  // sorted by aircraft id, one per aircraft
    std::forward_list<std::string> unbound_ids_;  // where each stays put
};

}  // namespace zorv_client::state
