/*
 * Builds a spawn state that moves along its own nose, and computes stick positions from the
 * aircraft's present state alone. hold_course keeps nothing between calls, so it has to be called
 * again as the state changes.
 */
#include "tools/session_world/pilot.hpp"

#include <algorithm>

#include "zorv_core/basis.hpp"
#include "zorv_core/fixed_math.hpp"

namespace session_world {

namespace {

std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::clamp(v, lo, hi); }

}  // namespace

zorv_core::CoreSpawnState level_flight(zorv_core::Vec3 position, std::int32_t heading_mdeg, std::int32_t speed_mm_s) {
    const zorv_core::Attitude attitude{0, 0, heading_mdeg};
    const zorv_core::Vec3 forward = zorv_core::AircraftBasis::from_attitude(attitude).forward;
    return {position, attitude,
            {zorv_core::mul_unit(forward.x, speed_mm_s), zorv_core::mul_unit(forward.y, speed_mm_s),
             zorv_core::mul_unit(forward.z, speed_mm_s)}};
}

zorv_core::CoreCommand::Control hold_course(const zorv_core::CoreAircraftState& a, std::int32_t heading_mdeg,
                                            std::int32_t altitude_mm, std::uint16_t throttle) {
    const std::int64_t heading_error = zorv_core::normalize_mdeg(heading_mdeg - a.attitude.yaw);
    // A right bank (positive roll) turns towards lower headings.
    const std::int64_t bank = clamp64(-heading_error / 3, -30'000, 30'000);
    // An aircraft 9'000 mm too low asks for a climb of 3'000 mm/s; from 12'000 mm on, the limit of
    // 4'000 holds.
    const std::int64_t climb = clamp64((altitude_mm - a.position.z) / 3, -4'000, 4'000);
    // Pitch starts from 4'000 mdeg: with that 3'000 climb wanted and no vertical speed yet, it
    // becomes 4'000 + 9'000 = 13'000.
    const std::int64_t pitch = clamp64(4'000 + (climb - a.velocity.z) * 3, -10'000, 20'000);
    zorv_core::CoreCommand::Control c;
    c.aircraft_id = a.aircraft_id;
    c.roll = static_cast<std::int16_t>(clamp64((bank - a.attitude.roll) / 1'200 - a.angular_velocity.roll / 1'500, -25, 25));
    c.pitch =
        static_cast<std::int16_t>(clamp64((pitch - a.attitude.pitch) / 800 - a.angular_velocity.pitch / 2'000, -25, 25));
    c.throttle = throttle;
    return c;
}

}  // namespace session_world
