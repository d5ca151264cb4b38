// The debug damage keys: a request to damage one part of the player's own
// aircraft, or to heal it, which the frame loop sends to the server as a text
// command. The keys are armed only by ZORV_ALLOW_DEBUG_DAMAGE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zorv_client/common/environment.hpp"

namespace zorv_client::input {

enum class DamagePart : std::uint8_t { RightWing, LeftWing, Elevator, Rudder, Engine, LowerFront };
inline constexpr int damage_part_count = 6;

// "right_wing", "left_wing", "elevator", "rudder", "engine", "lower_front".
std::string_view damage_part_name(DamagePart part);

struct DebugDamageRequest {
    enum class Kind : std::uint8_t { Damage, Heal };

    Kind kind = Kind::Heal;
    DamagePart part = DamagePart::RightWing;  // damage only
    std::int32_t amount = 0;                  // damage only

    static DebugDamageRequest damage(DamagePart part, std::int32_t amount) { return {Kind::Damage, part, amount}; }
    static DebugDamageRequest heal() { return {}; }

    // "debug_damage elevator 100" or "debug_heal".
    std::string as_text_command() const;

    friend bool operator==(const DebugDamageRequest&, const DebugDamageRequest&) = default;
};

// True only when ZORV_ALLOW_DEBUG_DAMAGE is exactly "1", "on", "ON", "true"
// or "TRUE".
bool debug_damage_enabled_from_env(const Environment& env);

}  // namespace zorv_client::input
