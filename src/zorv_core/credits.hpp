// Damage credits: who damaged whom and when, and the kills and assists
// attributed from them when an aircraft crashes.
#pragma once

#include <cstdint>
#include <vector>

#include "zorv_core/description.hpp"
#include "zorv_core/events.hpp"

namespace zorv_core {

class CoreState;

struct DamageCredit {
    std::uint64_t attacker_aircraft_id = 0;
    std::uint64_t victim_aircraft_id = 0;
    std::uint64_t tick = 0;
    friend bool operator==(const DamageCredit&, const DamageCredit&) = default;
};

// Credits last this many ticks (30 s).
inline constexpr std::uint64_t kDamageCreditWindowTicks = 1'800;

// A credit made at credit_tick still counts at tick.
bool damage_credit_current(std::uint64_t credit_tick, std::uint64_t tick);

// Fatal, or the front at 7 or more, or a wing or tail section at 18 or more.
bool heavily_damaged(const CoreAircraftState& aircraft);

// Removes every credit that names the aircraft, as attacker or as victim.
void remove_damage_credits_naming(std::vector<DamageCredit>& credits, std::uint64_t aircraft_id);

// Rebuilds the tick's event list with the kills and assists in front of each
// crash, applying the team-kill penalty.
void attribute_crashes(CoreState& state, std::vector<CoreEvent>& events);

// Drops the credits that are no longer current.
void expire_damage_credits(CoreState& state);

// ------------------------------------------------------------ descriptions

constexpr auto describe(json::Type<DamageCredit>) {
    using R = DamageCredit;
    return json::record("DamageCredit", json::field("attacker_aircraft_id", &R::attacker_aircraft_id),
                        json::field("victim_aircraft_id", &R::victim_aircraft_id), json::field("tick", &R::tick));
}

}  // namespace zorv_core
