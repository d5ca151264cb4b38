// The flight model: aerodynamic force and moment on the airframe, and the
// integration of one aircraft over one tick (position, fuel, engine, rates,
// velocity, speed limit), then its rotation and attitude.
#pragma once

#include <cstdint>

#include "zorv_core/aircraft.hpp"
#include "zorv_core/tuning.hpp"

namespace zorv_core {

// Forces along the body axes and moments about them.
struct BodyForceAndMoment {
    std::int64_t force_right = 0;
    std::int64_t force_forward = 0;
    std::int64_t force_up = 0;
    std::int64_t moment_pitch = 0;
    std::int64_t moment_yaw = 0;
    std::int64_t moment_roll = 0;
    friend bool operator==(const BodyForceAndMoment&, const BodyForceAndMoment&) = default;
};

// body_velocity holds the components along right, forward and up; the fire
// and ignition flags take no part in the airflow.
BodyForceAndMoment aerodynamic_body_force_and_moment(const Vec3& body_velocity, const AngularVelocity& rates,
                                                     std::int32_t engine_power, const CoreControls& controls,
                                                     bool fire_primary, bool fire_secondary, bool toggle_ignition,
                                                     std::uint8_t bombs_remaining,
                                                     std::uint8_t ground_contact_probe_mask,
                                                     const FlightTuning& tuning);

// The aircraft's mass in grams: airframe, bombs and fuel.
std::int64_t aircraft_mass_grams(const FlightTuning& tuning, std::uint8_t bombs_remaining,
                                 std::int32_t fuel_remaining);

// The acceleration a world force gives the mass: (force x 12,000,000 / mass)
// / 384, clamped to i32.
std::int32_t force_acceleration(std::int64_t force, std::int64_t mass_grams);

// Scales an over-fast velocity down to the tuning's speed limit (field 4).
Vec3 limit_speed(const Vec3& velocity, std::int32_t speed_limit);

// One tick of flight for an aircraft that is alive and not crashed: position,
// airflow, staged kick, fuel, engine, rates, thrust, velocity, speed limit.
// Returns the live tuning that the ground stage goes on with.
FlightTuning step_aircraft_flight(CoreAircraftState& aircraft, std::uint8_t flight_tuning_mode);

// Rotates the basis by the stored rates (about the unrotated axes), repairs it
// and reads the attitude back.
void rotate_aircraft(CoreAircraftState& aircraft);

}  // namespace zorv_core
