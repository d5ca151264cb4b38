/*
 * Writes debug damage requests as text commands and reads from the environment whether the debug
 * keys are armed.
 */
#include "zorv_client/input/debug_damage.hpp"

#include <array>

namespace zorv_client::input {

namespace {

// Indexed by the value of DamagePart, so the order must match the enumerators: Elevator is 2 and
// gives "elevator".
constexpr std::array<std::string_view, damage_part_count> part_names = {
    "right_wing", "left_wing", "elevator", "rudder", "engine", "lower_front"};

constexpr std::array<std::string_view, 5> arming_words = {"1", "on", "ON", "true", "TRUE"};

}  // namespace

std::string_view damage_part_name(DamagePart part) {
    auto i = static_cast<std::size_t>(part);
    // A value outside the enum, possible through a cast, gives "right_wing" instead of reading
    // past the table.
    return i < part_names.size() ? part_names[i] : part_names[0];
}

std::string DebugDamageRequest::as_text_command() const {
    if (kind == Kind::Heal) return "debug_heal";
    std::string command = "debug_damage ";
    command += damage_part_name(part);
    command += ' ';
    command += std::to_string(amount);
    return command;
}

bool debug_damage_enabled_from_env(const Environment& env) {
    std::optional<std::string> value = env.raw("ZORV_ALLOW_DEBUG_DAMAGE");
    if (!value) return false;
    for (std::string_view word : arming_words) {
        // Compared whole and with case, so "On" does not arm the keys.
        if (*value == word) return true;
    }
    return false;
}

}  // namespace zorv_client::input
