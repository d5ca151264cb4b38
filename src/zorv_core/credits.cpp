/*
 * Turns damage into kills and assists. Damage events whose victim is heavily damaged become
 * credits, appended to state.damage_credits as they arrive; when a crash event turns up, the
 * newest current credit earns the kill and other attackers can earn assists. Registration has to
 * run before attribution for hits of the same tick to count, and both take state.tick as the
 * present. The oldest-to-newest order of the list carries meaning, so code that edits it must keep
 * that order.
 */
#include "zorv_core/credits.hpp"

#include <algorithm>

#include "zorv_core/state.hpp"

namespace zorv_core {

namespace {

// Both aircraft must exist and have a side, so two aircraft without one are not team-mates. A true
// result also proves both pointers non-null.
bool same_side(const CoreAircraftState* a, const CoreAircraftState* b) {
    return a != nullptr && b != nullptr && a->side && b->side && *a->side == *b->side;
}

}  // namespace

bool damage_credit_current(std::uint64_t credit_tick, std::uint64_t tick) {
    // The sum saturates so that a late tick cannot wrap to a small number. The last tick counts: a
    // credit from tick 100 holds through 1,900 and is gone at 1,901.
    const std::uint64_t until =
        credit_tick > UINT64_MAX - kDamageCreditWindowTicks ? UINT64_MAX : credit_tick + kDamageCreditWindowTicks;
    return until >= tick;
}

bool heavily_damaged(const CoreAircraftState& a) {
    if (a.fatal) return true;
    if (damage_level(a.damage, DamageSection::Front) >= 7) return true;
    for (DamageSection s :
         {DamageSection::RightWing, DamageSection::LeftWing, DamageSection::Rudder, DamageSection::Elevator}) {
        if (damage_level(a.damage, s) >= 18) return true;
    }
    return false;
}

void remove_damage_credits_naming(std::vector<DamageCredit>& credits, std::uint64_t aircraft_id) {
    std::erase_if(credits, [aircraft_id](const DamageCredit& c) {
        return c.attacker_aircraft_id == aircraft_id || c.victim_aircraft_id == aircraft_id;
    });
}

std::size_t CoreState::register_damage_credits_from_events(const std::vector<CoreEvent>& events, std::size_t start) {
    for (std::size_t i = start; i < events.size(); ++i) {
        const auto* damage = events[i].get_if<CoreEvent::DamageApplied>();
        if (damage == nullptr || damage->source_aircraft_id == 0 ||
            damage->source_aircraft_id == damage->target_aircraft_id || damage->amount == 0) {
            continue;
        }
        const CoreAircraftState* victim = find_aircraft(damage->target_aircraft_id);
        if (victim == nullptr || !victim->alive || victim->crashed) continue;
        if (!heavily_damaged(*victim)) continue;
        // An aircraft that began the tick fatal yields no new credits, so shooting at a doomed
        // aircraft does not take the kill from whoever brought it down.
        if (std::find(fatal_at_tick_start.begin(), fatal_at_tick_start.end(), victim->aircraft_id) !=
            fatal_at_tick_start.end()) {
            continue;
        }
        // Repeated hits add repeated entries; attribute_crashes merges them by attacker.
        damage_credits.push_back({damage->source_aircraft_id, damage->target_aircraft_id, tick});
    }
    expire_damage_credits(*this);
    return events.size();
}

void attribute_crashes(CoreState& state, std::vector<CoreEvent>& events) {
    const bool any_crash = std::any_of(events.begin(), events.end(), [](const CoreEvent& e) {
        return e.get_if<CoreEvent::AircraftCrashed>() != nullptr;
    });
    if (!any_crash) return;

    std::vector<CoreEvent> rebuilt;
    rebuilt.reserve(events.size() + 4);
    std::vector<std::uint64_t> creditors;
    for (CoreEvent& event : events) {
        const auto* crashed = event.get_if<CoreEvent::AircraftCrashed>();
        if (crashed == nullptr) {
            rebuilt.push_back(std::move(event));
            continue;
        }
        const std::uint64_t victim_id = crashed->aircraft_id;
        creditors.clear();
        // Newest first, each attacker once: credits made by 3, then 5, then 3 again give creditors
        // 3, 5, so 3 gets the kill and 5 is considered for the assist.
        for (auto it = state.damage_credits.rbegin(); it != state.damage_credits.rend(); ++it) {
            if (it->victim_aircraft_id != victim_id || it->attacker_aircraft_id == victim_id) continue;
            if (!damage_credit_current(it->tick, state.tick)) continue;
            if (std::find(creditors.begin(), creditors.end(), it->attacker_aircraft_id) == creditors.end()) {
                creditors.push_back(it->attacker_aircraft_id);
            }
        }
        if (!creditors.empty()) {
            const std::uint64_t killer_id = creditors.front();
            rebuilt.push_back(CoreEvent::KillConfirmed{killer_id, victim_id});
            for (std::size_t i = 1; i < creditors.size(); ++i) {
                if (!same_side(state.find_aircraft(creditors[i]), state.find_aircraft(victim_id))) {
                    rebuilt.push_back(CoreEvent::AssistCredited{creditors[i], victim_id});
                }
            }
            if (state.team_kill_penalty) {
                CoreAircraftState* killer = state.find_aircraft(killer_id);
                // same_side has to come first, because it rules out a null killer before usable()
                // is called.
                if (same_side(killer, state.find_aircraft(victim_id)) && killer->usable()) {
                    killer->fatal = true;
                    killer->smoke_milli = 1'000;
                    silence_aircraft(*killer);
                    rebuilt.push_back(CoreEvent::KillConfirmed{std::nullopt, killer_id});
                    // With these credits gone, the penalised aircraft's own crash is not awarded
                    // to someone who hit it earlier.
                    remove_damage_credits_naming(state.damage_credits, killer_id);
                }
            }
        }
        // This also drops credits the victim held as attacker. If 3 and 5 damaged each other and
        // both crash this tick, only the crash listed first yields a kill between them.
        remove_damage_credits_naming(state.damage_credits, victim_id);
        rebuilt.push_back(std::move(event));
    }
    events = std::move(rebuilt);
}

void expire_damage_credits(CoreState& state) {
    std::erase_if(state.damage_credits,
                  [&state](const DamageCredit& c) { return !damage_credit_current(c.tick, state.tick); });
}

}  // namespace zorv_core
