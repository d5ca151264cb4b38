#include "zorv_core/credits.hpp"

#include <algorithm>

#include "zorv_core/state.hpp"

namespace zorv_core {

void remove_damage_credits_naming(std::vector<DamageCredit>& credits, std::uint64_t aircraft_id) {
    std::erase_if(credits, [aircraft_id](const DamageCredit& c) {
        return c.attacker_aircraft_id == aircraft_id || c.victim_aircraft_id == aircraft_id;
    });
}

std::size_t CoreState::register_damage_credits_from_events(const std::vector<CoreEvent>& events,
                                                           std::size_t /*start*/) {
    return events.size();
}

void attribute_crashes(CoreState& /*state*/, std::vector<CoreEvent>& /*events*/) {}

void expire_damage_credits(CoreState& /*state*/) {}

}  // namespace zorv_core
