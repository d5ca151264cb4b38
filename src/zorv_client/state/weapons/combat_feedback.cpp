// Combat feedback: how long a cockpit damage readout stays shown, and the
// key under which a structural contact is remembered.
#include "zorv_client/state/weapons/combat_feedback.hpp"

#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_client/state/basics/text_join.hpp"

namespace zorv_client::state {

// The inner call gives the age of the last hit and the outer one takes the hold off it: with
// last_tick 100 and hold_ticks 30, tick 150 compares 20 with the display time.
bool damage_feedback_visible(const DamageFeedback& feedback, std::uint32_t tick) {
    return tick_age(tick_age(tick, feedback.last_tick), feedback.hold_ticks) <= kDamageFeedbackDisplayTicks;
}

std::optional<std::string> structural_collision_contact_key(const zorv_protocol::StructuralStrikeEvent& strike) {
    using Kind = zorv_protocol::StructuralStrikeKind;
    switch (strike.kind) {
        case Kind::terrain: return std::nullopt;
        case Kind::static_object:
            // Strikes by one aircraft on objects without an id share one key.
            return cat("static:", strike.aircraft_id, ":",
                       strike.object_id ? std::string_view(*strike.object_id) : "unknown");
        case Kind::aircraft: {
            if (!strike.other_aircraft_id) return std::nullopt;
            const std::string& a = strike.aircraft_id;
            const std::string& b = *strike.other_aircraft_id;
            // The smaller id goes first, so both sides of a contact give the same key: "b2"
            // hitting "a7" and "a7" hitting "b2" both make "aircraft:a7:b2".
            return b < a ? cat("aircraft:", b, ":", a) : cat("aircraft:", a, ":", b);
        }
    }
    return std::nullopt;
}

}  // namespace zorv_client::state
