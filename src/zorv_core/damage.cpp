/*
 * Turns a damage section into its diagnostic text, with a fallback for values that match no
 * enumerator.
 */
#include "zorv_core/damage.hpp"

namespace zorv_core {

std::string_view damage_section_name(DamageSection section) {
    switch (section) {
        case DamageSection::Front: return "Front";
        case DamageSection::CatastrophicFront: return "CatastrophicFront";
        case DamageSection::LowerFront: return "LowerFront";
        case DamageSection::ForwardGuns: return "ForwardGuns";
        case DamageSection::RightWing: return "RightWing";
        case DamageSection::LeftWing: return "LeftWing";
        case DamageSection::Rudder: return "Rudder";
        case DamageSection::Elevator: return "Elevator";
    }
    // Reached only when the value is outside 0 to 7, for example after a cast from a raw byte.
    return "Unknown";
}

}  // namespace zorv_core
