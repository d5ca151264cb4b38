/*
 * Builds and bounds the queued presentation events of remote aircraft: crashes, projectile
 * verdicts and structural strikes. The three factory functions check id sizes before copying
 * anything and return none if an id doesn't fit, while bound_remote_event applies the same limits
 * in place to an event that already exists. An oversized id rejects the whole event, whereas a
 * long section list is only shortened.
 */
#include "zorv_client/state/presentation/remote_presentation.hpp"

#include <algorithm>

#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/bounds/state_limits.hpp"

namespace zorv_client::state {

// The view points into the event held by the variant, so it goes stale once the event is changed
// or destroyed.
std::string_view PendingRemotePresentationEvent::aircraft_id() const {
    return std::visit(
        [](const auto& e) -> std::string_view {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ProjectileResolved>) return e.signal.aircraft_id;
            else if constexpr (std::is_same_v<T, StructuralStrike>) return e.strike.aircraft_id;
            else return e.aircraft_id;
        },
        value);
}

std::uint32_t PendingRemotePresentationEvent::tick() const {
    return std::visit([](const auto& e) { return e.tick; }, value);
}

// A false result means the event must not be kept. It is returned before any section is dropped,
// so a refused event is left unchanged.
bool bound_remote_event(PendingRemotePresentationEvent& event) {
    using Event = PendingRemotePresentationEvent;
    if (!id_fits(event.aircraft_id())) return false;
    auto* strike = std::get_if<Event::StructuralStrike>(&event.value);
    if (strike == nullptr) return true;
    zorv_protocol::StructuralStrikeEvent& s = strike->strike;
    if (!optional_id_fits(s.other_aircraft_id) || !optional_id_fits(s.object_id)) return false;
    // The predicate accepts every section, so only the count limits what is kept.
    keep_first(s.sections, kMaxQueuedStrikeSections, [](zorv_protocol::StructuralSection) { return true; });
    return true;
}

std::optional<PendingRemotePresentationEvent> remote_crash_event(std::string_view aircraft_id, std::uint32_t tick) {
    if (!id_fits(aircraft_id)) return std::nullopt;
    return PendingRemotePresentationEvent{PendingRemotePresentationEvent::Crash{std::string(aircraft_id), tick}};
}

std::optional<PendingRemotePresentationEvent> remote_verdict_event(const zorv_protocol::ProjectileResolvedSignal& signal,
                                                                   std::uint32_t tick) {
    if (!id_fits(signal.aircraft_id)) return std::nullopt;
    return PendingRemotePresentationEvent{PendingRemotePresentationEvent::ProjectileResolved{signal, tick}};
}

std::optional<PendingRemotePresentationEvent> remote_strike_event(const zorv_protocol::StructuralStrikeEvent& strike,
                                                                  std::uint32_t tick) {
    if (!id_fits(strike.aircraft_id) || !optional_id_fits(strike.other_aircraft_id) ||
        !optional_id_fits(strike.object_id))
        return std::nullopt;
    // Built field by field so that no more than the permitted sections are ever copied. A field
    // added to the strike event must be added here too, or it keeps its default in the queue.
    zorv_protocol::StructuralStrikeEvent kept;
    kept.aircraft_id = strike.aircraft_id;
    kept.kind = strike.kind;
    const std::size_t sections = std::min(strike.sections.size(), kMaxQueuedStrikeSections);
    kept.sections.assign(strike.sections.begin(), strike.sections.begin() + static_cast<std::ptrdiff_t>(sections));
    kept.fatal = strike.fatal;
    kept.other_aircraft_id = strike.other_aircraft_id;
    kept.object_id = strike.object_id;
    kept.impact_point = strike.impact_point;
    return PendingRemotePresentationEvent{PendingRemotePresentationEvent::StructuralStrike{std::move(kept), tick}};
}

}  // namespace zorv_client::state
