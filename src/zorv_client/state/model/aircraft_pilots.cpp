/*
 * Groups the roster's pilots by aircraft so that later questions about an aircraft take one binary
 * search. The constructor sorts pointers to the bound members and cuts them into ranges, which the
 * searches, the name look-up and unbinding then share. Names and ids are views into the members
 * until a group is forgotten.
 */
#include "zorv_client/state/model/aircraft_pilots.hpp"

#include <algorithm>

#include "zorv_client/common/text_util.hpp"

namespace zorv_client::state {

namespace {

std::string_view binding(const AircraftPilots::Pilot& pilot) { return *pilot.member->aircraft_id; }

}  // namespace

AircraftPilots::AircraftPilots(IdMap<zorv_protocol::SessionMemberSnapshot>& members) {
    pilots_.reserve(members.size());
    for (auto& [player_id, member] : members)
        if (member.aircraft_id) pilots_.push_back({&player_id, &member});
    // Stable: the pilots of one aircraft stay in member order.
    std::ranges::stable_sort(pilots_, {}, binding);
    // Each run of equal bindings becomes one group: bindings a, a, b give [0, 2) for a and [2, 3)
    // for b. The groups come out sorted by id, as find needs.
    for (std::uint32_t i = 0; i < pilots_.size();) {
        const std::string_view id = binding(pilots_[i]);
        std::uint32_t end = i + 1;
        while (end < pilots_.size() && binding(pilots_[end]) == id) ++end;
        groups_.push_back({id, i, end, false, {}});
        i = end;
    }
}

AircraftPilots::Group* AircraftPilots::find(std::string_view aircraft_id) {
    return const_cast<Group*>(std::as_const(*this).find(aircraft_id));
}

const AircraftPilots::Group* AircraftPilots::find(std::string_view aircraft_id) const {
    const auto it = std::ranges::lower_bound(groups_, aircraft_id, {}, &Group::aircraft_id);
    return it != groups_.end() && it->aircraft_id == aircraft_id ? &*it : nullptr;
}

std::span<const AircraftPilots::Pilot> AircraftPilots::flying(std::string_view aircraft_id) const {
    const Group* group = find(aircraft_id);
    if (group == nullptr) return {};
    return std::span(pilots_).subspan(group->first, group->end - group->first);
}

const AircraftPilots::Pilot* AircraftPilots::first_flying(std::string_view aircraft_id) const {
    const auto pilots = flying(aircraft_id);
    return pilots.empty() ? nullptr : &pilots.front();
}

std::string_view AircraftPilots::display_name(std::string_view aircraft_id) {
    Group* group = find(aircraft_id);
    if (group == nullptr) return aircraft_id;
    if (!group->name_known) {
        // Worked out once: a frame may name one aircraft in many lines.
        for (std::uint32_t i = group->first; i < group->end && group->name.empty(); ++i)
            group->name = trim_whitespace(pilots_[i].member->callsign);
        // Set even when every callsign is blank, so the empty result is not worked out again.
        group->name_known = true;
    }
    return group->name.empty() ? aircraft_id : group->name;
}

void AircraftPilots::forget(Group& group) {
    // The id is copied before unbind resets the binding it views. List nodes never move, so the
    // new view stays valid and the groups keep their order.
    group.aircraft_id = unbound_ids_.emplace_front(group.aircraft_id);
    group.first = group.end = 0;
    // Known but empty makes display_name fall back to the aircraft id.
    group.name_known = true;
    group.name = {};
}

}  // namespace zorv_client::state
