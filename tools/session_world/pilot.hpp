// Scripted flying for the session tools' aircraft: level flight to spawn
// in, and sticks that hold a heading and an altitude.
#pragma once

#include <cstdint>

#include "zorv_core/aircraft.hpp"
#include "zorv_core/commands.hpp"

namespace session_world {

// Level flight along the heading at the speed.
zorv_core::CoreSpawnState level_flight(zorv_core::Vec3 position, std::int32_t heading_mdeg, std::int32_t speed_mm_s);

// Sticks towards a heading and an altitude: the heading error asks for a
// bank, the altitude error for a climb rate and with it a pitch; the sticks
// follow the attitude errors, damped by the body rates. Integers throughout.
zorv_core::CoreCommand::Control hold_course(const zorv_core::CoreAircraftState& a, std::int32_t heading_mdeg,
                                            std::int32_t altitude_mm, std::uint16_t throttle);

}  // namespace session_world
