#include "zorv_client/state/presentation/remote_presentation.hpp"

#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/bounds/state_limits.hpp"

namespace zorv_client::state {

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

bool bound_remote_event(PendingRemotePresentationEvent& event) {
    using Event = PendingRemotePresentationEvent;
    if (!id_fits(event.aircraft_id())) return false;
    auto* strike = std::get_if<Event::StructuralStrike>(&event.value);
    if (strike == nullptr) return true;
    zorv_protocol::StructuralStrikeEvent& s = strike->strike;
    if (!optional_id_fits(s.other_aircraft_id) || !optional_id_fits(s.object_id)) return false;
    keep_first(s.sections, kMaxQueuedStrikeSections, [](zorv_protocol::StructuralSection) { return true; });
    return true;
}

}  // namespace zorv_client::state
