// Combat feedback: sound cues, the cockpit damage readouts with the kill
// window, the hit flash, structural contact keys, event distances and the
// ground-contact cue.
#include "zorv_client/state/combat_feedback.hpp"
#include "zorv_client/state/text_join.hpp"


#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

// The inner call gives the ticks since the feedback's last tick and the outer one takes the hold
// off that age, so the display limit counts from the end of the hold and includes its last tick.
bool damage_feedback_visible(const DamageFeedback& feedback, std::uint32_t tick) {
    return tick_age(tick_age(tick, feedback.last_tick), feedback.hold_ticks) <= kDamageFeedbackDisplayTicks;
}

// Gives repeated strikes between the same two bodies one key; terrain has none, nor has an
// aircraft strike that names no other aircraft.
std::optional<std::string> structural_collision_contact_key(const zorv_protocol::StructuralStrikeEvent& strike) {
    using Kind = zorv_protocol::StructuralStrikeKind;
    switch (strike.kind) {
        case Kind::terrain: return std::nullopt;
        case Kind::static_object:
            // Objects without an id share the key ending in "unknown" for that aircraft.
            return cat("static:", strike.aircraft_id, ":", strike.object_id ? std::string_view(*strike.object_id) : "unknown");
        case Kind::aircraft: {
            if (!strike.other_aircraft_id) return std::nullopt;
            const std::string& a = strike.aircraft_id;
            const std::string& b = *strike.other_aircraft_id;
            // Ordering the ids makes both reports of one collision agree: b2 striking a1 and a1
            // striking b2 both give "aircraft:a1:b2".
            return b < a ? cat("aircraft:", b, ":", a) : cat("aircraft:", a, ":", b);
        }
    }
    return std::nullopt;
}

void ClientState::apply_damage_applied_feedback(const zorv_protocol::DamageAppliedEvent&,
                                                const std::optional<std::string>&, TickCueFlags&, std::string_view) {}

void ClientState::process_local_ground_contact_audio() {}

std::optional<std::uint32_t> ClientState::audio_distance_from_local_aircraft_to_aircraft(std::string_view) const {
    return std::nullopt;
}

}  // namespace zorv_client::state
